// One packet in memory, with the writers and readers of both body encodings.
//
// A reader never fails: whatever is missing or malformed reads as 0, null or empty.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "shared/gen_alloc.h"
#include "shared/stp_transport/marshal_buffer.h"
#include "shared/stp_transport/stp_packet.h"

// Where the search for fields stood in the enclosing level of an ascii body.
using STPAsciiScope = size_t;

// The part of a binary body in which fields are searched.
struct STPTagRegion {
    size_t scan = 0;
    size_t end = 0;
    // No unread field with the id last searched for stands before `resume`. This keeps reading
    // a long list linear even when the scan position is stuck before it.
    int32_t lastId = -1;
    size_t resume = 0;
};

class STPMessage : public MarshalBuffer {
public:
    // An outgoing message with an empty body.
    STPMessage(RN source, RN destination, STPPacketType type, int32_t id, int32_t replyTo,
               uint32_t flags, uint32_t stamp, uint32_t counter);
    // A copy of a received packet, ready for reading.
    STPMessage(const char* packet, uint32_t headerLength, uint32_t bodyLength);
    // An outgoing message with an all-zero header, whose body starts with the name.
    static STPMessage named(const char* messageName);
    // A bare text without header, ready for the ascii readers.
    static STPMessage fromText(std::string_view text);

    STPPacketHeader header;
    // Set on a received message whose delivery has been put off.
    bool delayed = false;

    // Closes the body with its zero word and stores the header in front of it. A message sent
    // again as it stands is closed only once, so that each copy carries the same body.
    void writeHeaderWithSeq(int32_t sequence);
    void writeHeader();
    std::string_view getPacket() const { return {data(), header.headerLength + header.bodyLength}; }
    const char* getBody() const { return data() + header.headerLength; }
    const char* getCursor() const { return data() + readOffset(); }

    // Ascii writers. Texts may be null.

    void printWord(const char* word);
    void printNamedWord(std::string_view name, const char* word);
    void printHex(uint32_t value);
    // printHex for each element of an array of uint8_t, uint16_t or uint32_t.
    template <class T>
    void printHexElements(std::span<const T> elements);
    void printLnum(uint64_t value);
    void printNamedNum(std::string_view name, uint32_t value);
    void printNamedLnum(std::string_view name, uint64_t value);
    void printQuotedString(const char* text);
    void printNamedString(std::string_view name, const char* text);
    // Between quotes but not escaped: only for texts that cannot hold a double quote.
    void printRawString(const char* text);
    void printNamedRawString(std::string_view name, const char* text);
    void printStructStart();
    void printNamedStructStart(std::string_view name);
    void printStructEnd();
    // A negative count is left out.
    void printArrayStart(int32_t count);
    void printNamedArrayStart(std::string_view name, int32_t count);
    void printArrayEnd();
    void printText(const char* text);
    void printBytes(const char* bytes, size_t size);

    // Ascii readers. Unnamed forms read at the cursor. Named forms search the current structure
    // from the scan position on; the scan position passes a field that is read in its
    // turn, so such a field is not found a second time. Views point into the message.

    // The field's value, where the cursor then stands; null when absent.
    const char* findField(std::string_view name);
    uint32_t parseNum();
    // parseNum into each element (uint8_t, uint16_t or uint32_t) for as long as there are numbers.
    // Returns how many there were; the other elements are zeroed.
    template <class T>
    size_t parseNumElements(std::span<T> elements);
    uint32_t parseNamedNum(std::string_view name);
    uint64_t parseLnum();
    uint64_t parseNamedLnum(std::string_view name);
    HookText parseString();
    HookText parseNamedString(std::string_view name);
    std::string_view parseWord();
    std::string_view parseNamedWord(std::string_view name);
    std::string_view parseRawString();
    std::string_view parseNamedRawString(std::string_view name);
    // Leaves the cursor, but moves the scan position past the word.
    std::string_view peekWord();

    // Every start needs its end, also a failed one. After a failed start nothing is found inside.
    bool parseStructStart(STPAsciiScope& saved);
    bool parseNamedStructStart(STPAsciiScope& saved, std::string_view name);
    void parseStructEnd(STPAsciiScope saved);
    // The count the peer announced, but never more than the bytes left in the message.
    int32_t parseArrayStart(STPAsciiScope& saved);
    int32_t parseNamedArrayStart(STPAsciiScope& saved, std::string_view name);
    void parseArrayEnd(STPAsciiScope saved);

    // Step through the current level; null at its end.
    const char* nextNamedValue(std::string_view& name);
    const char* nextValue();
    void enterAsciiStruct();

    // Binary writers. `position` carries a begin over to its end.

    void putTagString(int32_t id, const char* text);
    void putTagU8(int32_t id, uint8_t value);
    void putTagU16(int32_t id, uint16_t value);
    void putTagU32(int32_t id, uint32_t value);
    void putTagU64(int32_t id, uint64_t value);
    void putTagF32(int32_t id, float value);
    void putTagF64(int32_t id, double value);
    void beginTagStruct(int32_t id, size_t& position);
    void beginTagStructAnonymous(size_t& position) { beginTagStruct(kAnonymous, position); }
    void endTagStruct(size_t position);
    void beginTagArray(int32_t id, size_t& position);
    void beginTagArrayAnonymous(size_t& position) { beginTagArray(kAnonymous, position); }
    void endTagArray(size_t position) { endTagStruct(position); }
    void putTagArray(int32_t id, const void* elements, size_t count, size_t elementSize);
    void putTagCountedArray(int32_t id, const void* elements, size_t count, size_t elementSize);

    // Binary readers. Reading marks a field as consumed, so the next search for the same id finds
    // the next such field. A negative id is never found.

    // The field's tag word, with the readable content narrowed to the field; 0 when absent.
    uint32_t findTag(int32_t id);
    // Leaves the field to be read.
    bool hasTag(int32_t id);
    HookText getTagString(int32_t id);
    const char* getTagStringRef(int32_t id);
    uint8_t getTagU8(int32_t id);
    uint16_t getTagU16(int32_t id);
    uint32_t getTagU32(int32_t id);
    uint64_t getTagU64(int32_t id);
    float getTagF32(int32_t id) { return std::bit_cast<float>(getTagU32(id)); }
    double getTagF64(int32_t id) { return std::bit_cast<double>(getTagU64(id)); }
    void getTagArray(int32_t id, void* elements, size_t count, size_t elementSize);
    template <class T>
    HookPtr<T> getTagCountedArray(int32_t id, size_t& count) {
        STPTagRegion outer;
        enterTagArray(id, outer);
        HookPtr<T> elements = getCountedArray<T>(count);
        leaveTagArray(outer);
        return elements;
    }
    // Every enter needs its leave. An absent field is entered as an empty one; remaining() then
    // gives the size of the field, which bounds any count read from inside it.
    void enterTagStruct(int32_t id, STPTagRegion& saved);
    void enterTagStructElement(STPTagRegion& saved) { enterTagStruct(kAnonymous, saved); }
    void leaveTagStruct(const STPTagRegion& saved);
    void enterTagArray(int32_t id, STPTagRegion& saved) { enterTagStruct(id, saved); }
    void enterTagArrayElement(STPTagRegion& saved) { enterTagStruct(kAnonymous, saved); }
    void leaveTagArray(const STPTagRegion& saved) { leaveTagStruct(saved); }

private:
    static constexpr int32_t kAnonymous = 0;

    explicit STPMessage(int32_t capacity) : MarshalBuffer(capacity) {}

    void printName(std::string_view name);
    const char* scanPosition() const { return data() + asciiScan_; }
    void setCursor(const char* position);
    void setScanPosition(const char* position);
    void setCursorAndScanPosition(const char* position);
    void abandonAsciiLevel();
    int32_t enterArrayAt(const char* value, STPAsciiScope& saved);
    bool enterStructAt(const char* value, STPAsciiScope& saved);

    size_t asciiScan_ = 0;
    STPTagRegion tags_;
    // The size with the closing zero word, once it is written.
    size_t closedSize_ = 0;
};

using STPMessagePtr = std::unique_ptr<STPMessage>;
