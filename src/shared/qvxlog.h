// The diagnostic log: binary records written into a buffer that the host keeps for each thread.
// No call fails, blocks, or changes errno or the last error; a record that cannot be written is
// dropped. Names are cut to 255 characters and texts to 16383. Formats are those of gen_format.h.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "jedecflash.h"

// The last word of each record. The types of one family differ only in their number.
enum class QVXLogType : uint32_t {
    FunctionEntry = 1,
    FunctionExit = 2,
    TimeStampHigh = 3,
    Text = 4,
    TextType5 = 5,
    U32Type6 = 6,
    U32Type7 = 7,
    U32Type8 = 8,
    U32Type9 = 9,
    F32Type10 = 10,
    F32Type11 = 11,
    U64Type12 = 12,
    U64Type13 = 13,
    U64Type14 = 14,
    U64Type15 = 15,
    F64Type16 = 16,
    F64Type17 = 17,
    ScopeBegin = 18,
    ScopeEnd = 19,
    FlagSet = 20,
    FlagClear = 21,
};

struct QVXLogScope {
    const char* name = nullptr;
    uint32_t depth = 0;
};

// The scope "Stack", in which sends, dispatches and the event loop nest their records.
extern constinit QVXLogScope qvxlog_stack_scope;

// False until the host has registered its hooks. Ask before building a text only for the log.
extern constinit bool qvxlog_enabled;

// `value` points to the number or the text that the type calls for.
void qvxlog_write_record(const char* name, const void* value, QVXLogType type, uint32_t depth);
void qvxlog_vformat(const char* name, QVXLogType type, const char* format, va_list arguments,
                    uint32_t depth);

// One entry point for each type of named record.
template <typename Value, QVXLogType type>
struct QVXLogValueWriter {
    void operator()(const char* name, Value value) const {
        if (qvxlog_enabled) qvxlog_write_record(name, &value, type, 0);
    }
};

inline constexpr QVXLogValueWriter<uint32_t, QVXLogType::U32Type6> QVXLog_U32Type6;
inline constexpr QVXLogValueWriter<uint32_t, QVXLogType::U32Type7> QVXLog_U32Type7;
inline constexpr QVXLogValueWriter<uint32_t, QVXLogType::U32Type8> QVXLog_U32Type8;
inline constexpr QVXLogValueWriter<uint32_t, QVXLogType::U32Type9> QVXLog_U32Type9;
inline constexpr QVXLogValueWriter<float, QVXLogType::F32Type10> QVXLog_F32Type10;
inline constexpr QVXLogValueWriter<float, QVXLogType::F32Type11> QVXLog_F32Type11;
inline constexpr QVXLogValueWriter<uint64_t, QVXLogType::U64Type12> QVXLog_U64Type12;
inline constexpr QVXLogValueWriter<uint64_t, QVXLogType::U64Type13> QVXLog_U64Type13;
inline constexpr QVXLogValueWriter<uint64_t, QVXLogType::U64Type14> QVXLog_U64Type14;
inline constexpr QVXLogValueWriter<uint64_t, QVXLogType::U64Type15> QVXLog_U64Type15;
inline constexpr QVXLogValueWriter<double, QVXLogType::F64Type16> QVXLog_F64Type16;
inline constexpr QVXLogValueWriter<double, QVXLogType::F64Type17> QVXLog_F64Type17;

inline void QVXLog_Message(const char* category, const char* text) {
    if (qvxlog_enabled) qvxlog_write_record(category, text, QVXLogType::Text, 0);
}

inline void QVXLog_MessageType5(const char* category, const char* text) {
    if (qvxlog_enabled) qvxlog_write_record(category, text, QVXLogType::TextType5, 0);
}

inline void QVXLog_Flag(uint32_t value, bool flag) {
    if (!qvxlog_enabled) return;
    qvxlog_write_record(nullptr, &value, flag ? QVXLogType::FlagSet : QVXLogType::FlagClear, 0);
}

void QVXLog_Printf(const char* category, const char* format, ...);
void QVXLog_VPrintf(const char* category, const char* format, va_list arguments);
void QVXLog_PrintfType5(const char* category, const char* format, ...);
void QVXLog_VPrintfType5(const char* category, const char* format, va_list arguments);

// A null scope is ignored, and so is an end without a begin.
void QVXLog_ScopeBegin(QVXLogScope* scope, const char* label);
void QVXLog_ScopeBeginPrintf(QVXLogScope* scope, const char* format, ...);
void QVXLog_ScopeBeginVPrintf(QVXLogScope* scope, const char* format, va_list arguments);
void QVXLog_ScopeEnd(QVXLogScope* scope);
void QVXLog_ScopeEndText(QVXLogScope* scope, const char* text);
void QVXLog_ScopeEndPrintf(QVXLogScope* scope, const char* format, ...);
void QVXLog_ScopeEndVPrintf(QVXLogScope* scope, const char* format, va_list arguments);

// Brackets the rest of a block with a begin and an end record of the scope "Stack".
class [[nodiscard]] ScopedStackRecord {
public:
    explicit ScopedStackRecord(const char* label) : begun_(qvxlog_enabled) {
        if (begun_) QVXLog_ScopeBegin(&qvxlog_stack_scope, label);
    }
    ScopedStackRecord(const ScopedStackRecord&) = delete;
    ScopedStackRecord& operator=(const ScopedStackRecord&) = delete;
    ~ScopedStackRecord() {
        if (begun_) QVXLog_ScopeEnd(&qvxlog_stack_scope);
    }

private:
    bool begun_ = false;
};

// The calling thread's buffer, acquired from the host when it has none yet; null without one.
QVXLogBuffer* qvxlog_thread_buffer();
QVXLogBuffer* QVXLog_GetThreadBuffer();

// The older registration, which knows only these two hooks.
void QVXLog_SetHooksV1(decltype(QVXLogHookTable::acquire) acquire,
                       decltype(QVXLogHookTable::register_thread_slot) register_thread_slot);

inline void QVXLog_Nop() {}

// The first two record the address to which they return.
void qvxlog_function_entry();
void qvxlog_function_exit();
void qvxlog_address_record(uint32_t address);

// A copy of a text in the host's memory.
struct QVXLogBox {
    char* text = nullptr;
    void* reserved = nullptr;
};

// Null when the host gives no memory.
QVXLogBox* qvxlog_box_string(const char* text);
void qvxlog_free_box(QVXLogBox* box);
