// The protocol trace of a connection end, built one line at a time. Every finished line goes to
// the host log under the connection's log name; subclasses add a prefix and another destination.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "shared/gen_alloc.h"

class STPSpecClass;

class STPLog {
public:
    STPLog();
    STPLog(const STPLog&) = delete;
    STPLog& operator=(const STPLog&) = delete;
    virtual ~STPLog() = default;

    // False when nothing would receive a line, so that nobody need build one.
    virtual bool isReceived() const { return true; }

    // A log that is not growable cuts long lines.
    void setGrowable(bool growable) { growable_ = growable; }
    // Nothing more fits into this line: a loop over many elements can stop.
    bool isFull() const { return !growable_ && room() == 0; }

    // The originator may be null.
    void logStart(const STPSpecClass* originator);
    void logEnd(const STPSpecClass* originator);

    // A null text is ignored.
    void append(const char* text);
    void appendN(const char* text, size_t size);
    void appendf(const char* format, ...);
    void vappendf(const char* format, va_list arguments);
    // "0x" and the digits, then ", " when asked.
    void appendHex(uint32_t value, bool comma) { appendHex64(value, comma); }
    void appendHex64(uint64_t value, bool comma);

    static HookText newTimestamp();

protected:
    virtual void writePrefix(const STPSpecClass* /*originator*/) {}
    // The line as it was built, with its newline if it had one.
    virtual void emitLine(const char* /*line*/) {}

private:
    size_t room() const { return line_.size() - 1 - length_; }
    void makeRoom(size_t size);

    bool growable_ = false;
    std::vector<char> line_;
    size_t length_ = 0;
};

// Also writes each line to a file, if it has one. A line that lacks a newline gets one.
class STPFileLog : public STPLog {
public:
    STPFileLog(FILE* file, bool ownsFile) : file_(file), ownsFile_(ownsFile) {}
    ~STPFileLog() override;

protected:
    void emitLine(const char* line) override;

private:
    FILE* file_ = nullptr;
    bool ownsFile_ = false;
};

class TimestampedSTPFileLog : public STPFileLog {
public:
    using STPFileLog::STPFileLog;

protected:
    void writePrefix(const STPSpecClass* originator) override;
};

class TimestampedSTPStdErrLog : public TimestampedSTPFileLog {
public:
    TimestampedSTPStdErrLog() : TimestampedSTPFileLog(stderr, false) {}

protected:
    void emitLine(const char* line) override;
};

// The local time of day to the microsecond, as in 13:05:09.000250.
int formatTimestamp(char* buffer, size_t size, const char* suffix);
HookText newTimestampString();
// Valid until the next call.
const char* staticTimestampString();
