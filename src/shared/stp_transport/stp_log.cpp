#include "shared/stp_transport/stp_log.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "platform/clock.h"
#include "shared/gen_format.h"
#include "shared/qvxlog.h"
#include "shared/scoped.h"
#include "shared/stp_transport/stp_specclass.h"

namespace {

constexpr size_t kLineCapacity = 16384;
constexpr size_t kLargestCapacityKept = 65536;
constexpr size_t kTimestampSize = sizeof "23:59:59.999999";

const char* category_of(const STPSpecClass* originator) {
    return originator ? originator->getLogName() : "NULL originator";
}

}  // namespace

STPLog::STPLog() : line_(kLineCapacity) {}

void STPLog::makeRoom(size_t size) {
    if (growable_ && size > room()) line_.resize(std::bit_ceil(length_ + size + 1));
}

void STPLog::append(const char* text) {
    if (text && !isFull()) appendN(text, std::strlen(text));
}

void STPLog::appendN(const char* text, size_t size) {
    makeRoom(size);
    size = std::min(size, room());
    *std::copy_n(text, size, &line_[length_]) = '\0';
    length_ += size;
}

void STPLog::appendf(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    vappendf(format, arguments);
}

void STPLog::vappendf(const char* format, va_list arguments) {
    if (isFull()) return;
    const int size = gen_vsnprintf(&line_[length_], room() + 1, format, arguments);
    if (size > 0) {
        if (growable_ && static_cast<size_t>(size) > room()) {
            makeRoom(size);
            gen_vsnprintf(&line_[length_], room() + 1, format, arguments);
        }
        length_ += std::min<size_t>(size, room());
    }
    line_[length_] = '\0';
}

void STPLog::appendHex64(uint64_t value, bool comma) {
    if (isFull()) return;
    char text[sizeof "0xffffffffffffffff, "] = "0x";
    char* end = std::to_chars(text + 2, std::end(text), value, 16).ptr;
    if (comma) end = std::copy_n(", ", 2, end);
    appendN(text, static_cast<size_t>(end - text));
}

void STPLog::logStart(const STPSpecClass* originator) {
    if (length_ > 0) {
        for (const char* category : {category_of(originator), "STPLogError"}) {
            QVXLog_Message(category, "logStart called but still have log data");
        }
        length_ = 0;
    }
    writePrefix(originator);
}

void STPLog::logEnd(const STPSpecClass* originator) {
    line_[length_] = '\0';
    {
        const bool hasNewline = length_ > 0 && line_[length_ - 1] == '\n';
        const ScopedValue withoutNewline(line_[hasNewline ? length_ - 1 : length_], '\0');
        QVXLog_Message(category_of(originator), line_.data());
    }
    emitLine(line_.data());
    length_ = 0;
    if (line_.size() > kLargestCapacityKept) line_ = std::vector<char>(kLineCapacity);
}

HookText STPLog::newTimestamp() {
    return newTimestampString();
}

STPFileLog::~STPFileLog() {
    if (file_ && ownsFile_) std::fclose(file_);
}

void STPFileLog::emitLine(const char* line) {
    if (!file_) return;
    std::fputs(line, file_);
    if (!std::string_view(line).ends_with('\n')) std::fputc('\n', file_);
}

void TimestampedSTPFileLog::writePrefix(const STPSpecClass* /*originator*/) {
    char prefix[kTimestampSize + sizeof ": "];
    formatTimestamp(prefix, sizeof prefix, ": ");
    append(prefix);
}

void TimestampedSTPStdErrLog::emitLine(const char* line) {
    TimestampedSTPFileLog::emitLine(line);
    std::fflush(stderr);
}

int formatTimestamp(char* buffer, size_t size, const char* suffix) {
    const platform::TimeOfDay now = platform::local_time_of_day();
    return gen_snprintf(buffer, size, "%02d:%02d:%02d.%06d%s", now.hour, now.minute, now.second,
                        now.microsecond, suffix);
}

HookText newTimestampString() {
    HookText text = hook_allocate<char>(kTimestampSize);
    formatTimestamp(text.get(), kTimestampSize, "");
    return text;
}

const char* staticTimestampString() {
    static constinit std::array<char, kTimestampSize> text{};
    formatTimestamp(text.data(), text.size(), "");
    return text.data();
}
