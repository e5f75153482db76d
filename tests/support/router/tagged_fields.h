// The test router's own codec for the binary body of a message: Tagged writes one, Field holds one
// that was read. The reader is strict, since it judges what the library writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The names that the router announces and writes. They are numbered unlike the plugins' own, and
// such that "count" collides with the fixed tag of a list's element count.
const std::vector<std::string>& router_field_names();

// Tagged().num("cookie", 1).str("errors", "")
class Tagged {
public:
    static constexpr uint32_t kElementCount = 22;
    static constexpr uint32_t kElement = 23;

    Tagged& flag(std::string_view name, bool value);
    Tagged& num(std::string_view name, uint32_t value) { return num(tag(name), value); }
    Tagged& lnum(std::string_view name, uint64_t value);
    Tagged& str(std::string_view name, const char* text) { return str(tag(name), text); }
    Tagged& str(std::string_view name, const std::string& text) { return str(name, text.c_str()); }
    Tagged& texts(std::string_view name, const std::vector<std::string>& elements);
    Tagged& numbers(std::string_view name, const std::vector<uint32_t>& elements);
    Tagged& records(std::string_view name, const std::vector<Tagged>& elements);

    // The parts of a list, for those that are not well-formed.
    Tagged& record(std::string_view name, const Tagged& members);
    Tagged& num(uint32_t tag, uint32_t value);
    Tagged& str(uint32_t tag, const char* text);
    Tagged& array(std::string_view name, const std::vector<uint32_t>& words);

    const std::string& bytes() const { return bytes_; }

private:
    static uint32_t tag(std::string_view name);
    void word(uint32_t value);
    Tagged& sized(uint32_t tag, uint32_t type, std::string_view content);

    std::string bytes_;
};

struct Field {
    // The fields of a body, by the sender's names. Throws ProtocolError, as does a missing field.
    static Field parse(std::string_view body, const std::vector<std::string>& names);

    const Field& operator[](std::string_view member) const;
    std::vector<std::string> texts() const;
    // Shows the width too: true, 7, 7L, "text", null, ["a" "b"].
    std::string describe() const;

    std::string name;
    uint32_t type = 0;
    int64_t number = 0;
    bool null = false;
    std::string text;
    std::vector<Field> items;
};

}  // namespace test
