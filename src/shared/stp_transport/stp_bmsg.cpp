// Binary tagged fields. A tag word holds the field's id in its upper 24 bits, its kind in the next
// four and its size in the lowest four; size 0 means that a length word follows.
#include "shared/stp_transport/stp_message.h"

#include <algorithm>

#include "shared/gen_switch.h"
#include "shared/genout.h"

namespace {

enum class TagType : uint8_t {
    String = 0x10,
    U8 = 0x21,
    U16 = 0x22,
    U32 = 0x24,
    U64 = 0x28,
    F32 = 0x34,
    F64 = 0x38,
    Struct = 0x40,
    Array = 0x50,
};

constexpr int kIdShift = 8;
constexpr uint32_t kSizeBits = 0xF;
constexpr uint32_t kConsumed = 0xFFFFFF00;
constexpr size_t kWord = MarshalBuffer::kWordSize;

void put_tag(MarshalBuffer& buffer, int32_t id, TagType type) {
    buffer.putU32(static_cast<uint32_t>(id) << kIdShift | static_cast<uint32_t>(type));
}

size_t begin_sized_field(MarshalBuffer& buffer, int32_t id, TagType type) {
    put_tag(buffer, id, type);
    buffer.putU32(0);
    return buffer.size();
}

struct FieldHead {
    uint32_t tag = 0;  // 0 at the end of the fields
    size_t tag_offset = 0;
    int32_t length = 0;

    int32_t id() const { return static_cast<int32_t>(tag) >> kIdShift; }
    bool isString() const { return static_cast<TagType>(tag) == TagType::String; }
};

FieldHead read_field_head(MarshalBuffer& buffer) {
    buffer.seekRead(MarshalBuffer::wordAligned(buffer.readOffset()));
    if (buffer.remaining() < kWord) return {};
    FieldHead head{.tag_offset = buffer.readOffset()};
    head.tag = buffer.getU32();
    head.length = static_cast<int32_t>(head.tag & kSizeBits);
    if (head.tag == 0 || head.length != 0) return head;
    if (buffer.remaining() < kWord) return {};
    head.length = static_cast<int32_t>(buffer.getU32());
    return head;
}

}  // namespace

void STPMessage::putTagString(int32_t id, const char* text) {
    put_tag(*this, id, TagType::String);
    putString(text);
}

void STPMessage::putTagU8(int32_t id, uint8_t value) {
    put_tag(*this, id, TagType::U8);
    putU8(value);
}

void STPMessage::putTagU16(int32_t id, uint16_t value) {
    put_tag(*this, id, TagType::U16);
    putU16(value);
}

void STPMessage::putTagU32(int32_t id, uint32_t value) {
    put_tag(*this, id, TagType::U32);
    putU32(value);
}

void STPMessage::putTagU64(int32_t id, uint64_t value) {
    put_tag(*this, id, TagType::U64);
    putU64(value);
}

void STPMessage::putTagF32(int32_t id, float value) {
    put_tag(*this, id, TagType::F32);
    putF32(value);
}

void STPMessage::putTagF64(int32_t id, double value) {
    put_tag(*this, id, TagType::F64);
    putF64(value);
}

void STPMessage::beginTagStruct(int32_t id, size_t& position) {
    position = begin_sized_field(*this, id, TagType::Struct);
}

void STPMessage::beginTagArray(int32_t id, size_t& position) {
    position = begin_sized_field(*this, id, TagType::Array);
}

void STPMessage::endTagStruct(size_t position) {
    size_t lengthWord = position - kWord;
    patchU32(lengthWord, static_cast<uint32_t>(size() - position));
}

void STPMessage::putTagArray(int32_t id, const void* elements, size_t count, size_t elementSize) {
    const size_t position = begin_sized_field(*this, id, TagType::Array);
    putArray(elements, count, elementSize);
    endTagArray(position);
}

void STPMessage::putTagCountedArray(int32_t id, const void* elements, size_t count,
                                    size_t elementSize) {
    const size_t position = begin_sized_field(*this, id, TagType::Array);
    putCountedArray(elements, count, elementSize);
    endTagArray(position);
}

uint32_t STPMessage::findTag(int32_t id) {
    const bool marking = GSwitch_IsOn(&gswitch::FixOutOfOrderSTPTagFinding);
    const size_t start = id == tags_.lastId ? std::max(tags_.scan, tags_.resume) : tags_.scan;
    bool sequential = readOffset() == tags_.scan && start == tags_.scan;
    seekWrite(tags_.end);
    seekRead(start);

    while (id >= 0) {
        const FieldHead head = read_field_head(*this);
        if (head.tag == 0) break;
        if (head.id() == id && !head.isString() && head.length < 1) {
            gen_warning("findTag: Length is %d\n", head.length);
        }
        // Nothing behind a length that cannot be true can be located either.
        if (head.length < 0 || static_cast<size_t>(head.length) > remaining()) break;
        if (head.id() != id) {
            sequential = false;
            skip(head.length);
            continue;
        }

        limit(static_cast<size_t>(head.length));
        if (sequential) tags_.scan = size();
        if (marking) {
            size_t tagOffset = head.tag_offset;
            patchU32(tagOffset, head.tag | kConsumed);
            tags_.lastId = id;
            tags_.resume = size();
        }
        // The string readers take the length word themselves.
        if (head.isString()) seekRead(head.tag_offset + kWord);
        return head.tag;
    }

    tags_.lastId = id;
    tags_.resume = tags_.end;
    limit(0);
    return 0;
}

bool STPMessage::hasTag(int32_t id) {
    // Asking must not use the field up.
    const STPTagRegion before = tags_;
    const size_t readBefore = readOffset();
    const uint32_t tag = findTag(id);
    if (tag != 0) {
        const bool hasLengthWord = (tag & kSizeBits) == 0 && !FieldHead{tag}.isString();
        size_t tagOffset = readOffset() - (hasLengthWord ? 2 * kWord : kWord);
        patchU32(tagOffset, tag);
    }
    tags_ = before;
    seekWrite(tags_.end);
    seekRead(readBefore);
    return tag != 0;
}

HookText STPMessage::getTagString(int32_t id) {
    findTag(id);
    return getString();
}

const char* STPMessage::getTagStringRef(int32_t id) {
    findTag(id);
    return getStringRef();
}

uint8_t STPMessage::getTagU8(int32_t id) {
    findTag(id);
    return getU8();
}

uint16_t STPMessage::getTagU16(int32_t id) {
    findTag(id);
    return getU16();
}

uint32_t STPMessage::getTagU32(int32_t id) {
    findTag(id);
    return getU32();
}

uint64_t STPMessage::getTagU64(int32_t id) {
    findTag(id);
    return remaining() > kWord ? getU64() : getU32();
}

void STPMessage::getTagArray(int32_t id, void* elements, size_t count, size_t elementSize) {
    STPTagRegion outer;
    enterTagArray(id, outer);
    getArray(elements, count, elementSize);
    leaveTagArray(outer);
}

void STPMessage::enterTagStruct(int32_t id, STPTagRegion& saved) {
    findTag(id);
    saved = std::exchange(tags_, {.scan = readOffset(), .end = size()});
}

void STPMessage::leaveTagStruct(const STPTagRegion& saved) {
    seekWrite(saved.end);
    seekRead(tags_.end);
    tags_ = saved;
}
