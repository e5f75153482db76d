#include "shared/qvxlog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/export.h"
#include "platform/thread_state.h"
#include "shared/gen_format.h"

// The host's compiler lays these out; both sides must agree to the byte.
static_assert(offsetof(QVXLogHookTable, version) == 0);
static_assert(offsetof(QVXLogHookTable, acquire) == 8);
static_assert(offsetof(QVXLogHookTable, register_thread_slot) == 16);
static_assert(offsetof(QVXLogHookTable, function_traced) == 24);
static_assert(offsetof(QVXLogHookTable, free) == 32);
static_assert(offsetof(QVXLogHookTable, allocate_zeroed) == 40);
static_assert(offsetof(QVXLogHookTable, write_record) == 56);
static_assert(sizeof(QVXLogHookTable) == 64);
static_assert(offsetof(QVXLogBuffer, write_position) == 0);
static_assert(offsetof(QVXLogBuffer, busy) == 8);
static_assert(offsetof(QVXLogBuffer, ring_start) == 16);
static_assert(offsetof(QVXLogBuffer, wrap_threshold) == 24);
static_assert(offsetof(QVXLogBuffer, time_stamp_high) == 32);
static_assert(offsetof(QVXLogBuffer, end_of_data) == 40);
static_assert(sizeof(QVXLogBuffer) == 48);
static_assert(sizeof(QVXLogBox) == 16);

constinit QVXLogScope qvxlog_stack_scope = {"Stack"};
constinit bool qvxlog_enabled = false;

namespace {

constexpr int kLoggingVersion = 4;
constexpr uint8_t kFirstVersionWithRecordWriter = 3;
constexpr size_t kLongestName = 255;
constexpr size_t kLongestText = 16383;
constexpr size_t kWordBytes = sizeof(uint32_t);

// A scope record is the largest: two strings and four words, after a two-word time-stamp record.
static_assert(QVXLOG_MAX_RECORD_BYTES == (kLongestName + 1) + (kLongestText + 1) + 6 * kWordBytes);

struct ThreadSlot {
    bool registered = false;
    const uint32_t* index = nullptr;
    QVXLogBuffer* (*getter)(uint32_t index) = nullptr;
};

constinit QVXLogHookTable hooks = {};
constinit ThreadSlot thread_slot;

struct HostFree {
    void operator()(void* block) const {
        if (hooks.free) hooks.free(block);
    }
};

template <typename T>
std::unique_ptr<T, HostFree> host_allocate(size_t count) {
    void* block = hooks.allocate_zeroed ? hooks.allocate_zeroed(count, sizeof(T)) : nullptr;
    return std::unique_ptr<T, HostFree>(static_cast<T*>(block));
}

QVXLogBuffer* buffer_in_thread_slot() {
    if (!thread_slot.registered || !thread_slot.index) return nullptr;
    if (thread_slot.getter) return thread_slot.getter(*thread_slot.index);
    return static_cast<QVXLogBuffer*>(platform::thread_slot_value(*thread_slot.index));
}

QVXLogBuffer* acquire_buffer() {
    QVXLogBuffer* buffer = hooks.acquire ? hooks.acquire() : nullptr;
    if (!buffer) return nullptr;
    if (!thread_slot.registered && hooks.register_thread_slot) {
        hooks.register_thread_slot(&thread_slot.index, &thread_slot.getter);
        thread_slot.registered = true;
    }
    buffer->busy = 0;
    return buffer;
}

class RecordWriter {
public:
    explicit RecordWriter(uint32_t* position) : position_(position) {}

    uint32_t* position() const { return position_; }

    void putWord(uint32_t word) { putBytes(&word, sizeof word); }

    void putBytes(const void* bytes, size_t size) {
        std::memcpy(position_, bytes, size);
        position_ += size / kWordBytes;
    }

    // Terminates and pads the text with zeros, and gives the bytes it took.
    uint32_t putString(const char* text, size_t longest) {
        if (!text) return 0;
        size_t length = 0;
        while (length < longest && text[length]) ++length;
        const size_t words = length / kWordBytes + 1;
        position_[words - 1] = 0;
        std::memcpy(position_, text, length);
        position_ += words;
        return words * kWordBytes;
    }

private:
    uint32_t* position_ = nullptr;
};

RecordWriter qvxlog_begin_record(QVXLogBuffer& buffer) {
    if (buffer.write_position > buffer.wrap_threshold) {
        buffer.end_of_data = buffer.write_position;
        buffer.write_position = buffer.ring_start;
    }
    RecordWriter record(buffer.write_position);
    const uint64_t now = platform::time_stamp_counter();
    if (const auto high = static_cast<uint32_t>(now >> 32); high != buffer.time_stamp_high) {
        record.putWord(buffer.time_stamp_high);
        record.putWord(static_cast<uint32_t>(QVXLogType::TimeStampHigh));
        buffer.time_stamp_high = high;
    }
    record.putWord(static_cast<uint32_t>(now));
    return record;
}

// Frames what put_payload writes with the time stamp and the type.
template <typename PutPayload>
void append_record(QVXLogType type, PutPayload put_payload) {
    QVXLogBuffer* buffer = qvxlog_thread_buffer();
    if (!buffer || buffer->busy) return;
    buffer->busy = 1;
    RecordWriter record = qvxlog_begin_record(*buffer);
    put_payload(record);
    record.putWord(static_cast<uint32_t>(type));
    buffer->write_position = record.position();
    buffer->busy = 0;
}

void qvxlog_encode_record(RecordWriter& record, const char* name, const void* value,
                          QVXLogType type, uint32_t depth) {
    if (type == QVXLogType::FlagSet || type == QVXLogType::FlagClear) {
        record.putBytes(value, sizeof(uint32_t));
        return;
    }
    const uint32_t name_bytes = record.putString(name, kLongestName);
    if (type >= QVXLogType::U32Type6 && type <= QVXLogType::F64Type17) {
        record.putBytes(value, type < QVXLogType::U64Type12 ? sizeof(uint32_t) : sizeof(uint64_t));
        record.putWord(name_bytes);
        return;
    }
    const uint32_t text_bytes = record.putString(static_cast<const char*>(value), kLongestText);
    record.putWord(text_bytes << 16 | name_bytes);
    if (type == QVXLogType::ScopeBegin || type == QVXLogType::ScopeEnd) record.putWord(depth);
}

void append_address(QVXLogType type, uint64_t address) {
    append_record(type, [&](RecordWriter& record) { record.putBytes(&address, sizeof address); });
}

void trace_function(QVXLogType type, const void* return_address) {
    if (!qvxlog_enabled) return;
    if (hooks.function_traced) *hooks.function_traced = 1;
    append_address(type, reinterpret_cast<uintptr_t>(return_address));
}

const char* first_text_argument(va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    return text;
}

}  // namespace

PLATFORM_EXPORT void VARNO_SharedLibraryRegistrationCallbackV2(const QVXLogHookTable* table) {
    if (!table) return;
    hooks.function_traced = table->function_traced;
    hooks.free = table->free;
    hooks.allocate_zeroed = table->allocate_zeroed;
    if (table->version >= kFirstVersionWithRecordWriter) hooks.write_record = table->write_record;
    QVXLog_SetHooksV1(table->acquire, table->register_thread_slot);
}

PLATFORM_EXPORT int VARNO_GetSharedLibraryLoggingVersion() {
    return kLoggingVersion;
}

void QVXLog_SetHooksV1(decltype(QVXLogHookTable::acquire) acquire,
                       decltype(QVXLogHookTable::register_thread_slot) register_thread_slot) {
    hooks.acquire = acquire;
    hooks.register_thread_slot = register_thread_slot;
    qvxlog_enabled = hooks.acquire || hooks.write_record;
}

QVXLogBuffer* qvxlog_thread_buffer() {
    if (!qvxlog_enabled) return nullptr;
    const platform::PreservedErrors errors;
    QVXLogBuffer* buffer = buffer_in_thread_slot();
    return buffer ? buffer : acquire_buffer();
}

QVXLogBuffer* QVXLog_GetThreadBuffer() {
    return qvxlog_thread_buffer();
}

void qvxlog_write_record(const char* name, const void* value, QVXLogType type, uint32_t depth) {
    if (!qvxlog_enabled) return;
    if (hooks.write_record) {
        const platform::PreservedErrors errors;
        hooks.write_record(name, value, static_cast<uint32_t>(type), depth);
        return;
    }
    append_record(type, [&](RecordWriter& record) {
        qvxlog_encode_record(record, name, value, type, depth);
    });
}

void qvxlog_vformat(const char* name, QVXLogType type, const char* format, va_list arguments,
                    uint32_t depth) {
    if (!qvxlog_enabled) return;
    if (format && std::string_view(format) == "%s") {
        qvxlog_write_record(name, first_text_argument(arguments), type, depth);
        return;
    }
    const platform::PreservedErrors errors;
    char short_text[128];
    const int length = gen_vsnprintf(short_text, sizeof short_text, format, arguments);
    if (length >= std::ssize(short_text)) {
        const size_t size = std::min<size_t>(length, kLongestText + 1) + 1;
        if (const auto text = host_allocate<char>(size)) {
            gen_vsnprintf(text.get(), size, format, arguments);
            qvxlog_write_record(name, text.get(), type, depth);
            return;
        }
    }
    qvxlog_write_record(name, short_text, type, depth);
}

void QVXLog_Printf(const char* category, const char* format, ...) {
    if (!qvxlog_enabled) return;
    GEN_VARARGS(arguments, format);
    QVXLog_VPrintf(category, format, arguments);
}

void QVXLog_VPrintf(const char* category, const char* format, va_list arguments) {
    qvxlog_vformat(category, QVXLogType::Text, format, arguments, 0);
}

void QVXLog_PrintfType5(const char* category, const char* format, ...) {
    if (!qvxlog_enabled) return;
    GEN_VARARGS(arguments, format);
    QVXLog_VPrintfType5(category, format, arguments);
}

void QVXLog_VPrintfType5(const char* category, const char* format, va_list arguments) {
    qvxlog_vformat(category, QVXLogType::TextType5, format, arguments, 0);
}

void QVXLog_ScopeBegin(QVXLogScope* scope, const char* label) {
    if (scope) qvxlog_write_record(scope->name, label, QVXLogType::ScopeBegin, ++scope->depth);
}

void QVXLog_ScopeBeginPrintf(QVXLogScope* scope, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    QVXLog_ScopeBeginVPrintf(scope, format, arguments);
}

void QVXLog_ScopeBeginVPrintf(QVXLogScope* scope, const char* format, va_list arguments) {
    if (!scope) return;
    qvxlog_vformat(scope->name, QVXLogType::ScopeBegin, format, arguments, ++scope->depth);
}

void QVXLog_ScopeEnd(QVXLogScope* scope) {
    QVXLog_ScopeEndText(scope, "");
}

void QVXLog_ScopeEndText(QVXLogScope* scope, const char* text) {
    if (!scope || scope->depth == 0) return;
    qvxlog_write_record(scope->name, text, QVXLogType::ScopeEnd, scope->depth--);
}

void QVXLog_ScopeEndPrintf(QVXLogScope* scope, const char* format, ...) {
    GEN_VARARGS(arguments, format);
    QVXLog_ScopeEndVPrintf(scope, format, arguments);
}

void QVXLog_ScopeEndVPrintf(QVXLogScope* scope, const char* format, va_list arguments) {
    if (!scope || scope->depth == 0) return;
    qvxlog_vformat(scope->name, QVXLogType::ScopeEnd, format, arguments, scope->depth--);
}

[[gnu::noinline]] void qvxlog_function_entry() {
    trace_function(QVXLogType::FunctionEntry, __builtin_return_address(0));
}

[[gnu::noinline]] void qvxlog_function_exit() {
    trace_function(QVXLogType::FunctionExit, __builtin_return_address(0));
}

void qvxlog_address_record(uint32_t address) {
    append_address(QVXLogType::FunctionExit, address);
}

QVXLogBox* qvxlog_box_string(const char* text) {
    auto box = host_allocate<QVXLogBox>(1);
    if (box && text) {
        const size_t size = std::strlen(text) + 1;
        box->text = host_allocate<char>(size).release();
        if (!box->text) return nullptr;
        std::memcpy(box->text, text, size);
    }
    return box.release();
}

void qvxlog_free_box(QVXLogBox* box) {
    if (!box) return;
    if (box->text) HostFree{}(box->text);
    HostFree{}(box);
}
