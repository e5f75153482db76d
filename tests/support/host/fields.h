// The host's own codec for the ascii body of a message: Fields writes one, Value holds one that
// was read. The reader is strict, since it judges what the library writes.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The library broke the protocol, or did not send what the caller insisted on.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fields().lnum("bi", 1).num("block", 4).record("base", Fields().raw("0x0 "))
class Fields {
public:
    Fields& num(std::string_view name, uint32_t value);
    Fields& lnum(std::string_view name, uint64_t value);
    Fields& word(std::string_view name, std::string_view value);
    Fields& str(std::string_view name, std::string_view value);
    Fields& null(std::string_view name);
    Fields& record(std::string_view name, const Fields& members);
    Fields& records(std::string_view name, std::span<const Fields> elements);
    // A record that holds one unnamed 64-bit number.
    Fields& address(std::string_view name, uint64_t value);
    // A record of "count" and "data".
    Fields& counted(std::string_view name, std::span<const uint8_t> elements);
    Fields& counted(std::string_view name, std::span<const uint32_t> elements);
    // Text that goes out as it stands, well-formed or not.
    Fields& raw(std::string_view text);

    const std::string& text() const { return text_; }

private:
    Fields& label(std::string_view name);
    Fields& hex(uint32_t value);
    template <typename T>
    Fields& countedArray(std::string_view name, std::span<const T> elements);

    std::string text_;
};

// Every accessor throws ProtocolError when the value is absent or of another kind.
class Value {
public:
    // The fields of a body, as one record.
    static Value parse(std::string_view text);

    bool has(std::string_view name) const;
    const Value& operator[](std::string_view name) const;
    // The members of a record or the elements of an array, in the order they were written.
    const std::vector<Value>& items() const;
    const std::string& name() const { return name_; }

    uint64_t lnum() const;
    uint32_t num() const;
    bool flag() const { return num() != 0; }
    bool isNull() const { return kind_ == Kind::Word && text_ == "null"; }
    const std::string& word() const;
    // Empty for null.
    std::string str() const;
    uint64_t address() const;
    std::vector<uint32_t> counted() const;

private:
    enum class Kind { Number, Word, Quoted, Record, Array };
    class Parser;

    void expect(bool holds, std::string_view what) const;

    Kind kind_ = Kind::Record;
    uint64_t number_ = 0;
    std::string name_;
    std::string text_;
    std::vector<Value> items_;
};

}  // namespace test
