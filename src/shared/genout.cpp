#include "shared/genout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "shared/gen_exit.h"
#include "shared/gen_format.h"
#include "shared/program_name.h"
#include "shared/qvxlog.h"

constinit GenMessageHooks gen_message_hooks = {gen_domessage, gen_domessage, gen_stderr_vprintf};
constinit bool use_brevon_prefixes = false;
constinit std::array<uint32_t, kMessageCodeCount> gen_error_count = {};
constinit uint32_t gen_total_error_count = 0;

namespace {

constexpr const char* prefixes[kMessageCodeCount] = {nullptr,   "disaster", "fatal", "error",
                                                     "warning", "info",     nullptr};
constexpr const char* brevon_prefixes[kMessageCodeCount] = {
    "ERROR", "ERROR: DISASTER", "ERROR: FATAL", "ERROR", "WARNING", "INFO", nullptr};

// Writes a message to standard error and keeps as much of it as the host log takes.
class MessageLine {
public:
    void write(const char* text) {
        gen_fprintf(stderr, "%s", text);
        gen_append_bounded(kLogLimit, log_copy_, &length_, text);
    }

    void writeFormatted(const char* format, va_list arguments) {
        gen_vfprintf(stderr, format, arguments);
        gen_append_vformat_bounded(kLogLimit, log_copy_, &length_, format, arguments);
    }

    void log(const char* category) {
        if (length_ > 0 && log_copy_[length_ - 1] == '\n') --length_;
        log_copy_[length_] = '\0';
        QVXLog_Message(category, log_copy_);
    }

private:
    static constexpr size_t kLogLimit = 4095;

    char log_copy_[kLogLimit + 1] = {};
    size_t length_ = 0;
};

struct StreamSink {
    FILE* stream = nullptr;
    int accepted = 0;

    static void put(char character, void* context) {
        auto* sink = static_cast<StreamSink*>(context);
        if (std::fputc(character, sink->stream) != EOF) ++sink->accepted;
    }
};

}  // namespace

void gen_domessage(uint32_t code, const char* format, va_list arguments) {
    const int error_number = errno;
    const bool with_errno = code > kMessageWithErrno;
    if (with_errno) code -= kMessageWithErrno;

    const char* prefix = nullptr;
    if (code < kMessageCodeCount) {
        prefix = (use_brevon_prefixes ? brevon_prefixes : prefixes)[code];
        ++gen_error_count[code];
        if (code <= kMessageError) ++gen_total_error_count;
    }

    std::fflush(stdout);
    MessageLine line;
    for (const char* label : {code == kMessageRaw ? nullptr : gen_getprogname(), prefix}) {
        if (!label || !*label) continue;
        line.write(label);
        line.write(": ");
    }
    if (format) line.writeFormatted(format, arguments);
    if (with_errno && error_number != 0) {
        line.write(": ");
        line.write(std::strerror(error_number));
        std::fputc('\n', stderr);
        errno = 0;
    } else if (format && !std::string_view(format).ends_with('\n')) {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    line.log(prefix ? prefix : "DOMESSAGE Unknown Code");
}

void gen_stderr_vprintf(const char* format, va_list arguments) {
    gen_vfprintf(stderr, format, arguments);
    std::fflush(stderr);
}

void gen_error(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageError, format, arguments);
}

void gen_warning(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageWarning, format, arguments);
}

void gen_info(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageInfo, format, arguments);
}

void gen_message(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageRaw, format, arguments);
}

void gen_fatal_errno(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageFatal + kMessageWithErrno, format, arguments);
}

void gen_raw_message(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.raw_message(kMessageRaw, format, arguments);
}

void gen_printf_stderr(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.print(format, arguments);
}

int gen_fprintf(FILE* stream, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    return gen_vfprintf(stream, format, arguments);
}

int gen_vfprintf(FILE* stream, const char* format, va_list arguments) {
    if (!stream || !format) return -1;
    StreamSink sink{stream};
    gen_vcprintf(&sink, StreamSink::put, format, arguments);
    return sink.accepted;
}

HookText gen_strprintf(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    return gen_vstrprintf(format, arguments);
}

HookText gen_vstrprintf(const char* format, va_list arguments) {
    const int length = gen_vsnprintf(nullptr, 0, format, arguments);
    const size_t size = static_cast<size_t>(std::max(length, 0)) + 1;
    HookText text(static_cast<char*>(std::malloc(size)));
    if (!text) gen_out_of_memory(size);
    gen_vsnprintf(text.get(), size, format, arguments);
    return text;
}

char* gen_str64(char* buffer, int64_t value, char letter) {
    if (!buffer) gen_error_exit(kExitFatal, "gen_str64(): Buffer to fill is NULL");
    if (letter != 'x' && letter != 'd') {
        gen_error_exit(kExitFatal, "gen_str64(): Unrecognized format character");
    }
    gen_snprintf(buffer, kStr64Size, letter == 'x' ? "%I64x" : "%I64d", value);
    return buffer;
}

void gen_append_bounded(size_t limit, char* buffer, size_t* length, const char* text) {
    while (*length < limit && *text) buffer[(*length)++] = *text++;
}

int gen_append_vformat_bounded(size_t limit, char* buffer, size_t* length, const char* format,
                               va_list arguments) {
    const size_t room = limit - std::min(*length, limit);
    const int needed = gen_vsnprintf(buffer + *length, room, format, arguments);
    if (needed > 0) *length += std::min(static_cast<size_t>(needed), room);
    return needed;
}
