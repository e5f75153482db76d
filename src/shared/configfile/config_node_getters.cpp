// The typed getters of a node.
#include "shared/configfile/config_node.h"

#include "shared/genout.h"
#include "shared/indgen/escapes.h"
#include "shared/indgen/numbers.h"
#include "shared/indgen/strings.h"

namespace {

template <typename T>
const T* value_of(const config_attribute* record) {
    // Takes a null record, so that the answer of a lookup can be passed straight in.
    return record ? std::get_if<T>(&record->value()) : nullptr;
}

template <typename List>
const typename List::Node* first_element(const config_attribute* record) {
    const List* list = value_of<List>(record);
    return list ? list->head() : nullptr;
}

// `convert` answers all ones for a number that is too large.
template <typename Number, typename Convert>
Number text_as_number(const char* text, Number fallback, Convert convert) {
    if (!text) return fallback;
    const char* end = nullptr;
    const auto number = static_cast<Number>(convert(text, &end, 0));
    // The whole text must be used up, so "12k" gives the fallback. All ones become -1 in the cast
    // and are taken for overflow; hence for int32 the text "4294967295" gives the fallback too,
    // while "4294967294" comes out as -2.
    return *end == '\0' && number != -1 ? number : fallback;
}

}  // namespace

const config_attribute* config_node::find_required_attribute(const char* name,
                                                             AttributeType type) const {
    const config_attribute* record = find_attribute(name);
    if (record && record->type() == type) return record;
    // `get_int64` can widen an Int32, so it counts as present and no warning is due.
    if (type == AttributeType::Int64 && value_of<int32_t>(record)) return record;
    // Kept on the node for `misses_required_attribute`; the flags are mutable so that const
    // getters can record this.
    flags_.missing_required = true;
    gen_warning("\"%s\": is missing required %s attribute \"%s\"", path_name(true).get(),
                attribute_type_name(type), gen_or_empty(name));
    return nullptr;
}

const char* config_node::get_str(const char* name, const char* fallback) const {
    const config_attribute* record = find_attribute(name);
    // The fallback is for a missing attribute or one of another type. A text attribute that holds
    // a null string gives null instead, whatever the fallback.
    return value_of<UTString>(record) ? attribute_str(record) : fallback;
}

const char* config_node::get_required_str(const char* name, const char* fallback) const {
    // Called for its warning and flag alone; the value comes from the plain getter, which looks
    // the name up again and applies the fallback. The other required getters for single values
    // work in the same way.
    find_required_attribute(name, AttributeType::Str);
    return get_str(name, fallback);
}

HookText config_node::get_required_str_dquoted(const char* name, const char* fallback) const {
    return gen_str_dquote(get_required_str(name, fallback));
}

HookText config_node::get_required_str_escaped(const char* name, const char* fallback) const {
    return gen_str_escape(get_required_str(name, fallback));
}

void config_node::check_filename(const char* name, const char* value) {
    // Each character is read only after the one before it has matched, so a short text is not
    // overrun. "C:\temp" passes; with its \t read as a tab, the third character is no separator
    // and the warning comes, as it does for "C:temp".
    if (value && gen_isalpha(value[0]) && value[1] == ':' && !gen_is_path_separator(value[2])) {
        gen_warning("filename attribute \"%s\" appears to not have been backslashed \"%s\"", name,
                    value);
    }
}

const char* config_node::get_filename(const char* name, const char* fallback) const {
    const char* value = get_str(name, fallback);
    // A fallback is checked too, not just a stored name.
    check_filename(name, value);
    return value;
}

const char* config_node::get_required_filename(const char* name, const char* fallback) const {
    find_required_attribute(name, AttributeType::Str);
    return get_filename(name, fallback);
}

// An Int64 is not narrowed, even when its value would fit; it gives the fallback.
int32_t config_node::get_int32(const char* name, int32_t fallback) const {
    const auto* number = value_of<int32_t>(find_attribute(name));
    return number ? *number : fallback;
}

int32_t config_node::get_required_int32(const char* name, int32_t fallback) const {
    find_required_attribute(name, AttributeType::Int32);
    return get_int32(name, fallback);
}

int64_t config_node::get_int64(const char* name, int64_t fallback, bool as_unsigned) const {
    const config_attribute* record = find_attribute(name);
    if (const auto* wide = value_of<int64_t>(record)) return *wide;
    const auto* narrow = value_of<int32_t>(record);
    if (!narrow) return fallback;
    // For a stored -1 the unsigned form gives 4294967295, the other -1.
    return as_unsigned ? int64_t{static_cast<uint32_t>(*narrow)} : int64_t{*narrow};
}

int64_t config_node::get_required_int64(const char* name, int64_t fallback,
                                        bool as_unsigned) const {
    find_required_attribute(name, AttributeType::Int64);
    return get_int64(name, fallback, as_unsigned);
}

int32_t config_node::get_int32_or_text(const char* name, int32_t fallback) const {
    // The text is converted first and handed to `get_int32` as its fallback. Both look at the same
    // first attribute of that name, so a stored Int32 wins, and a text that is no number leaves
    // the caller's fallback.
    return get_int32(name, text_as_number(get_str(name, nullptr), fallback, gen_strtoul));
}

int32_t config_node::get_required_int32_or_text(const char* name, int32_t fallback) const {
    // An Int32 is accepted silently; otherwise the check asks for a text. It looks at the type
    // alone: a text such as "abc" gives the fallback without a warning.
    if (!value_of<int32_t>(find_attribute(name))) find_required_attribute(name, AttributeType::Str);
    return get_int32_or_text(name, fallback);
}

int64_t config_node::get_int64_or_text(const char* name, int64_t fallback, bool as_unsigned) const {
    // `as_unsigned` bears only on a stored Int32. A text is converted in 64 bits, so "4294967295"
    // stays 4294967295 either way.
    return get_int64(name, text_as_number(get_str(name, nullptr), fallback, gen_strtoull),
                     as_unsigned);
}

int64_t config_node::get_required_int64_or_text(const char* name, int64_t fallback,
                                                bool as_unsigned) const {
    const config_attribute* record = find_attribute(name);
    if (!value_of<int32_t>(record) && !value_of<int64_t>(record)) {
        find_required_attribute(name, AttributeType::Str);
    }
    return get_int64_or_text(name, fallback, as_unsigned);
}

bool config_node::get_bool(const char* name, bool fallback) const {
    // The fallback passes through as 0 or 1. A text such as "yes" is not read here, unlike in
    // `attribute_bool`, and gives the fallback.
    return get_int32(name, fallback) != 0;
}

bool config_node::get_required_bool(const char* name, bool fallback) const {
    return get_required_int32(name, fallback) != 0;
}

const config_node::StrElement* config_node::get_str_list(const char* name) const {
    return first_element<ConfigStrList>(find_attribute(name));
}

const config_node::StrElement* config_node::get_required_str_list(const char* name) const {
    // Here the checked record is used directly, without a second lookup; a failed check ends as a
    // null list.
    return first_element<ConfigStrList>(find_required_attribute(name, AttributeType::StrList));
}

const config_node::Int32Element* config_node::get_int32_list(const char* name) const {
    return first_element<ConfigInt32List>(find_attribute(name));
}

const config_node::Int32Element* config_node::get_required_int32_list(const char* name) const {
    return first_element<ConfigInt32List>(find_required_attribute(name, AttributeType::Int32List));
}

const char* config_node::child_get_str(const char* a, const char* name,
                                       const char* fallback) const {
    const config_node* node = find_child(a);
    return node ? node->get_str(name, fallback) : fallback;
}

const char* config_node::child_get_required_str(const char* a, const char* name,
                                                const char* fallback) const {
    // A failed check marks and names the child, not this node; when the child itself is missing,
    // nothing is marked.
    const config_node* node = find_child(a);
    return node ? node->get_required_str(name, fallback) : fallback;
}

int32_t config_node::child_get_int32(const char* a, const char* name, int32_t fallback) const {
    const config_node* node = find_child(a);
    return node ? node->get_int32(name, fallback) : fallback;
}

int32_t config_node::child_get_required_int32(const char* a, const char* name,
                                              int32_t fallback) const {
    const config_node* node = find_child(a);
    return node ? node->get_required_int32(name, fallback) : fallback;
}

int64_t config_node::child_get_int64(const char* a, const char* name, int64_t fallback) const {
    const config_node* node = find_child(a);
    // `as_unsigned` keeps its default, so an Int32 is widened with its sign.
    return node ? node->get_int64(name, fallback) : fallback;
}

int64_t config_node::child_get_required_int64(const char* a, const char* name,
                                              int64_t fallback) const {
    const config_node* node = find_child(a);
    return node ? node->get_required_int64(name, fallback) : fallback;
}

bool config_node::child_get_bool(const char* a, const char* name, bool fallback) const {
    const config_node* node = find_child(a);
    return node ? node->get_bool(name, fallback) : fallback;
}

const char* config_node::grandchild_get_required_str(const char* a, const char* b, const char* name,
                                                     const char* fallback) const {
    // The search goes through the newest child `a` only; a `b` under an older `a` is not found.
    const config_node* node = find_grandchild(a, b);
    return node ? node->get_required_str(name, fallback) : fallback;
}

int32_t config_node::grandchild_get_required_int32(const char* a, const char* b, const char* name,
                                                   int32_t fallback) const {
    const config_node* node = find_grandchild(a, b);
    return node ? node->get_required_int32(name, fallback) : fallback;
}

int64_t config_node::grandchild_get_required_int64(const char* a, const char* b, const char* name,
                                                   int64_t fallback) const {
    const config_node* node = find_grandchild(a, b);
    return node ? node->get_required_int64(name, fallback) : fallback;
}
