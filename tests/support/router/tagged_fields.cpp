#include "support/router/tagged_fields.h"

#include <algorithm>
#include <cstring>

#include "support/host/fields.h"

namespace test {
namespace {

constexpr uint32_t kText = 0x10;
constexpr uint32_t kByte = 0x21;
constexpr uint32_t kWord = 0x24;
constexpr uint32_t kLongWord = 0x28;
constexpr uint32_t kStructure = 0x40;
constexpr uint32_t kArray = 0x50;

void expect(bool holds, const char* what) {
    if (!holds) throw ProtocolError(what);
}

// Also steps over the padding.
std::string_view take(std::string_view& rest, size_t size) {
    expect(size <= rest.size(), "field runs past the end");
    const std::string_view bytes = rest.substr(0, size);
    rest.remove_prefix(std::min(rest.size(), (size + 3) / 4 * 4));
    return bytes;
}

uint32_t take_word(std::string_view& rest) {
    uint32_t value = 0;
    std::memcpy(&value, take(rest, sizeof value).data(), sizeof value);
    return value;
}

// Every structure that a plugin sends is a list of texts.
std::vector<Field> parse_list(std::string_view content, const std::vector<std::string>& names) {
    const std::vector<Field> parts = Field::parse(content, names).items;
    const auto count = static_cast<int64_t>(parts.size()) - 2;
    expect(count >= 0 && parts[0].name == "count" && parts[0].number == count &&
               parts[1].name == names[Tagged::kElementCount] && parts[1].number == count,
           "list with wrong counts");
    const std::vector<Field> elements(parts.begin() + 2, parts.end());
    for (const Field& element : elements) {
        expect(element.name == names[Tagged::kElement], "list element under a wrong tag");
    }
    return elements;
}

}  // namespace

const std::vector<std::string>& router_field_names() {
    static const std::vector<std::string> names = [] {
        // clang-format off
        std::vector<std::string> list = {
            "_exec", "_onSameHostAsCaller", "_persistent", "_pid", "_pluginID", "args",
            "client_cookie", "cookie", "count", "data", "direct_connect", "direct_connect_addr",
            "direct_connect_port", "envs", "error_msg", "errors", "found", "history_buf_size",
            "history_dir", "hostname", "is_shared_object", "localRN", "log_full_message",
            "my_plugin_id", "name", "name_value_pairs", "num_persistent", "num_total", "pluginID",
            "plugin_id", "plugin_info", "plugin_pid", "port", "reason", "remoteRN",
            "requesting_plugin_id", "requesting_plugin_pid", "rn_list", "serviceName", "serviceRN",
            "service_name", "shared_object_name", "shutdown_message", "trace", "trace_filename",
            "value", "wasAccepted", "wasFound", "working_dir"};
        // clang-format on
        for (char letter = 'Z'; list[Tagged::kElementCount] != "count"; --letter) {
            list.insert(list.begin(), std::string(1, letter));
        }
        return list;
    }();
    return names;
}

uint32_t Tagged::tag(std::string_view name) {
    const auto& names = router_field_names();
    const auto found = std::find(names.begin(), names.end(), name);
    expect(found != names.end(), "the router has no field of that name");
    return static_cast<uint32_t>(found - names.begin());
}

void Tagged::word(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes_ += static_cast<char>(value >> shift);
}

Tagged& Tagged::sized(uint32_t tag, uint32_t type, std::string_view content) {
    word(tag << 8 | type);
    word(static_cast<uint32_t>(content.size()));
    bytes_.append(content).resize((bytes_.size() + 3) / 4 * 4);
    return *this;
}

Tagged& Tagged::flag(std::string_view name, bool value) {
    word(tag(name) << 8 | kByte);
    word(value ? 0x80 : 0);
    return *this;
}

Tagged& Tagged::num(uint32_t tag, uint32_t value) {
    word(tag << 8 | kWord);
    word(value);
    return *this;
}

Tagged& Tagged::lnum(std::string_view name, uint64_t value) {
    word(tag(name) << 8 | kLongWord);
    word(static_cast<uint32_t>(value >> 32));
    word(static_cast<uint32_t>(value));
    return *this;
}

Tagged& Tagged::str(uint32_t tag, const char* text) {
    return sized(tag, kText, {text ? text : "", text ? std::strlen(text) + 1 : 0});
}

Tagged& Tagged::record(std::string_view name, const Tagged& members) {
    return sized(tag(name), kStructure, members.bytes_);
}

Tagged& Tagged::array(std::string_view name, const std::vector<uint32_t>& words) {
    Tagged content;
    for (const uint32_t value : words) content.word(value);
    return sized(tag(name), kArray, content.bytes_);
}

Tagged& Tagged::texts(std::string_view name, const std::vector<std::string>& elements) {
    const auto count = static_cast<uint32_t>(elements.size());
    Tagged list = Tagged().num("count", count).num(kElementCount, count);
    for (const std::string& text : elements) list.str(kElement, text.c_str());
    return record(name, list);
}

Tagged& Tagged::records(std::string_view name, const std::vector<Tagged>& elements) {
    const auto count = static_cast<uint32_t>(elements.size());
    Tagged list = Tagged().num("count", count).num(kElementCount, count);
    for (const Tagged& element : elements) list.sized(kElement, kStructure, element.bytes_);
    return record(name, list);
}

Tagged& Tagged::numbers(std::string_view name, const std::vector<uint32_t>& elements) {
    std::vector<uint32_t> words = {static_cast<uint32_t>(elements.size())};
    for (const uint32_t value : elements) words.push_back(value);
    return record(name, Tagged().num("count", words[0]).array("data", words));
}

Field Field::parse(std::string_view body, const std::vector<std::string>& names) {
    Field all;
    while (!body.empty()) {
        const uint32_t head = take_word(body);
        expect(head >> 8 < names.size(), "tag without a name");
        Field field{.name = names[head >> 8], .type = head & 0xFF};
        switch (field.type) {
            case kByte: field.number = take(body, 1)[0]; break;
            case kWord: field.number = static_cast<int32_t>(take_word(body)); break;
            case kLongWord:
                field.number = int64_t{take_word(body)} << 32;
                field.number |= take_word(body);
                break;
            case kText:
                field.text = take(body, take_word(body));
                field.null = field.text.empty();
                expect(field.null || field.text.back() == '\0', "text without terminator");
                if (!field.null) field.text.pop_back();
                break;
            case kStructure: field.items = parse_list(take(body, take_word(body)), names); break;
            default: expect(false, "field of an unexpected kind");
        }
        all.items.push_back(field);
    }
    return all;
}

const Field& Field::operator[](std::string_view member) const {
    const auto found = std::ranges::find(items, member, &Field::name);
    if (found == items.end()) throw ProtocolError("no field " + std::string(member));
    return *found;
}

std::vector<std::string> Field::texts() const {
    std::vector<std::string> result;
    for (const Field& item : items) result.push_back(item.text);
    return result;
}

std::string Field::describe() const {
    switch (type) {
        case kByte: return number != 0 ? "true" : "false";
        case kWord: return std::to_string(number);
        case kLongWord: return std::to_string(number) + "L";
        case kText: return null ? "null" : '"' + text + '"';
        default: break;
    }
    std::string result = type == kStructure ? "[" : name;
    for (const Field& item : items) {
        if (result != "[") result += ' ';
        result += type == kStructure ? item.describe() : item.name + '=' + item.describe();
    }
    return type == kStructure ? result + ']' : result;
}

}  // namespace test
