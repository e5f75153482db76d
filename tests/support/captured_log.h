// The host's side of the log: hooks, one buffer, and a decoder for the records in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jedecflash.h"

namespace test {

struct LogRecord {
    uint32_t type = 0;
    std::string name;
    std::string text;
    uint64_t value = 0;  // a number's bits, an address, or a scope's depth

    bool operator==(const LogRecord&) const = default;
};

class CapturedLog {
public:
    using Registration = void (*)(const QVXLogHookTable*);

    // Registers with the code linked into this program, or through a loaded library's export.
    explicit CapturedLog(Registration registration = VARNO_SharedLibraryRegistrationCallbackV2);
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    ~CapturedLog();

    // Since the last call of either, oldest first: the records (but for those of the time stamp's
    // high word), or only the texts under one name.
    std::vector<LogRecord> take();
    std::vector<std::string> takeTexts(std::string_view name);

    QVXLogBuffer& buffer() { return buffer_; }
    const QVXLogHookTable& hooks() const { return hooks_; }

private:
    Registration registration_ = nullptr;
    std::vector<uint32_t> words_;
    QVXLogBuffer buffer_ = {};
    QVXLogHookTable hooks_ = {};
};

}  // namespace test
