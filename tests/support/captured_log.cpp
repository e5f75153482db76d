/*
 * Acts as the log's host: the constructor registers hooks that hand out one buffer, and take()
 * decodes what was written there. A record has its type and sizes at its end, so decoding runs
 * from the write position back to the start and the result is then reversed. The buffer is reached
 * through one global pointer, so one CapturedLog at a time can serve the hooks.
 */
#include "support/captured_log.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace test {
namespace {

constexpr size_t kRingWords = 1 << 20;
constexpr uint32_t kUnwritten = 0xEEEEEEEE;

// The acquire hook is a plain function pointer without captures, so it finds the buffer through
// this.
QVXLogBuffer* current_buffer = nullptr;

class BackwardReader {
public:
    explicit BackwardReader(const QVXLogBuffer& buffer)
        : start_(buffer.ring_start), position_(buffer.write_position) {}

    bool done() const { return position_ == start_; }
    uint32_t word() { return *back(4); }

    uint64_t doubleWord() {
        // The high half lies last in memory and so comes first when reading backwards. The words
        // 2, 1 give 0x0000000100000002.
        const uint64_t high = word();
        return high << 32 | word();
    }

    std::string string(uint32_t bytes) {
        const auto* text = reinterpret_cast<const char*>(back(bytes));
        // The size includes padding, so the text ends at the first NUL, or at the full size if
        // there is none.
        return {text, std::find(text, text + bytes, '\0')};
    }

private:
    const uint32_t* back(uint32_t bytes) {
        // Checked before the position moves, so a bad length throws instead of reading from before
        // the start of the buffer.
        if (bytes % 4 != 0 || position_ - start_ < bytes / 4) {
            throw std::runtime_error("malformed log record");
        }
        return position_ -= bytes / 4;
    }

    const uint32_t* start_ = nullptr;
    const uint32_t* position_ = nullptr;
};

LogRecord read_record(BackwardReader& reader) {
    LogRecord record{.type = reader.word()};
    // This type is a single word with no time stamp, so it must return before the read of the
    // stamp at the end.
    if (record.type == 3) {
        record.value = reader.word();
        return record;
    }
    if (record.type <= 2) {
        record.value = reader.doubleWord();
    } else if (record.type >= 20) {
        record.value = reader.word();
    } else if (record.type >= 6 && record.type <= 17) {
        const uint32_t name_bytes = reader.word();
        // Types 6 to 11 have a one-word value, 12 to 17 a two-word one.
        record.value = record.type >= 12 ? reader.doubleWord() : reader.word();
        record.name = reader.string(name_bytes);
    } else {
        // Types 4, 5, 18 and 19 get here, and the last two have a value besides their text.
        if (record.type >= 18) record.value = reader.word();
        const uint32_t lengths = reader.word();
        // Lengths of 0x000C0008 mean 12 bytes of text, then 8 of name.
        record.text = reader.string(lengths >> 16);
        record.name = reader.string(lengths & 0xFFFF);
    }
    reader.word();  // the time stamp
    return record;
}

}  // namespace

// The room past the threshold holds one more record of the largest size.
CapturedLog::CapturedLog(Registration registration)
    : registration_(registration), words_(kRingWords + QVXLOG_MAX_RECORD_BYTES / 4, kUnwritten) {
    buffer_.write_position = buffer_.ring_start = words_.data();
    buffer_.wrap_threshold = words_.data() + kRingWords;
    current_buffer = &buffer_;
    hooks_.version = 4;
    hooks_.acquire = [] { return current_buffer; };
    hooks_.free = std::free;
    hooks_.allocate_zeroed = std::calloc;
    // Comes last, because the hooks may be used as soon as they are registered.
    registration_(&hooks_);
}

CapturedLog::~CapturedLog() {
    const QVXLogHookTable none = {.version = 4};
    // The hooks are withdrawn before the pointer is cleared, so that they do not hand out null.
    registration_(&none);
    current_buffer = nullptr;
}

std::vector<LogRecord> CapturedLog::take() {
    std::vector<LogRecord> records;
    for (BackwardReader reader(buffer_); !reader.done();) {
        if (LogRecord record = read_record(reader); record.type != 3) records.push_back(record);
    }
    std::reverse(records.begin(), records.end());
    buffer_.write_position = buffer_.ring_start;
    return records;
}

std::vector<std::string> CapturedLog::takeTexts(std::string_view name) {
    std::vector<std::string> texts;
    // This empties the buffer, so records under other names are dropped too.
    for (const LogRecord& record : take()) {
        if (record.name == name) texts.push_back(record.text);
    }
    return texts;
}

}  // namespace test
