// Finding, changing and enumerating the attributes of a node.
#include "shared/configfile/config_node.h"

#include <algorithm>
#include <utility>

#include "shared/indgen/strings.h"

namespace {

constexpr size_t kMaxUnindexedAttributes = 32;

template <typename T>
UTList<T> list_of(T element) {
    UTList<T> list;
    list.pushBack(element);
    return list;
}

ConfigValue empty_value(AttributeType type) {
    switch (type) {
        case AttributeType::Int32: return int32_t{};
        case AttributeType::StrList: return ConfigStrList();
        case AttributeType::Int32List: return ConfigInt32List();
        case AttributeType::Int64: return int64_t{};
        default: return UTString();
    }
}

}  // namespace

const config_attribute* config_node::find_attribute(const char* name) const {
    if (!name || !*name) return nullptr;
    // Up to 32 attributes are simply scanned; from the 33rd on the index is used, which this const
    // method fills as needed.
    if (attributes_.size() <= kMaxUnindexedAttributes) {
        for (const config_attribute& record : attributes_) {
            if (gen_streq(record.name(), name)) return &record;
        }
        return nullptr;
    }
    // Only records added since the last indexed lookup are entered. The index holds positions, not
    // pointers, so growth of the vector leaves it valid.
    for (; indexed_ < attributes_.size(); ++indexed_) {
        // `try_emplace` keeps the earlier entry, so of two equal names at positions 3 and 40 the
        // index holds 3, just as the scan would find it.
        attribute_index_.try_emplace(attributes_[indexed_].name(), indexed_);
    }
    const auto entry = attribute_index_.find(name);
    return entry == attribute_index_.end() ? nullptr : &attributes_[entry->second];
}

ConfigValue* config_node::findValue(const char* name) {
    auto* record = const_cast<config_attribute*>(find_attribute(name));
    return record ? &record->value() : nullptr;
}

config_attribute* config_node::new_attribute(AttributeType type, const char* name) {
    return &attributes_.emplace_back(name, empty_value(type));
}

// Takes out the first attribute of that name, so a later one of the same name is found from then
// on.
bool config_node::remove_attribute(const char* name) {
    const config_attribute* record = find_attribute(name);
    if (!record) return false;
    attributes_.erase(attributes_.begin() + (record - attributes_.data()));
    // The records behind the erased one have moved down by one position; the next indexed lookup
    // rebuilds the index from zero.
    attribute_index_.clear();
    indexed_ = 0;
    return true;
}

// An existing attribute keeps its place and name while its value and type change, so the index
// stays valid.
bool config_node::setValue(const char* name, ConfigValue value) {
    if (ConfigValue* existing = findValue(name)) {
        *existing = std::move(value);
        return true;
    }
    attributes_.emplace_back(name, std::move(value));
    return false;
}

template <typename T>
T& config_node::valueToExtend(const char* name) {
    ConfigValue* value = findValue(name);
    if (!value) value = &attributes_.emplace_back(name, T()).value();
    // A value of another type is thrown away for an empty `T`: appending "a" to an Int32 of 5
    // leaves just "a".
    return std::holds_alternative<T>(*value) ? std::get<T>(*value) : value->emplace<T>();
}

template <typename T>
bool config_node::setListFrom(const char* name, const typename UTList<T>::Node* first) {
    // An empty list does not create an attribute, but it does empty one that exists, and then the
    // answer is true.
    if (!first && !has_attribute(name)) return false;
    UTList<T> list;
    // Collected in a list of its own first, because `first` may point into the value that
    // `setValue` replaces.
    for (; first; first = first->next) list.pushBack(first->value);
    return setValue(name, std::move(list));
}

void config_node::merge_attributes(const config_node* source, bool replace) {
    // Setting a nameless attribute appends, which would grow the vector under the loop if both
    // nodes were the same.
    if (source == this) return;
    for (const config_attribute& record : source->attributes_) {
        // When `source` holds a=1 and a=2 and this node has no `a`, it ends with 2 under
        // `replace`, as the second overwrites the first, and with 1 otherwise.
        if (replace || !has_attribute(record.name())) setValue(record.name(), record.value());
    }
}

void config_node::add_str(const char* name, const char* text) {
    attributes_.emplace_back(name, UTString(text));
}

bool config_node::set_str(const char* name, const char* text) {
    return setValue(name, UTString(text));
}

void config_node::append_str(const char* name, const char* text) {
    const UTString addition(text);  // `text` may belong to the value that is replaced
    UTString& value = valueToExtend<UTString>(name);
    if (value.isNull()) {
        value = addition;
    } else {
        value.append(addition);
    }
}

void config_node::add_int32(const char* name, int32_t value) {
    attributes_.emplace_back(name, value);
}

bool config_node::set_int32(const char* name, int32_t value) {
    return setValue(name, value);
}

void config_node::add_int64(const char* name, int64_t value) {
    attributes_.emplace_back(name, value);
}

bool config_node::set_int64(const char* name, int64_t value) {
    return setValue(name, value);
}

void config_node::add_str_list(const char* name, const char* text) {
    attributes_.emplace_back(name, list_of<UTString>(text));
}

bool config_node::set_str_list(const char* name, const char* text) {
    return setValue(name, list_of<UTString>(text));
}

void config_node::append_str_list(const char* name, const char* text) {
    // Taken before `valueToExtend`, which may move or discard the value that `text` points into.
    const UTString element(text);
    valueToExtend<ConfigStrList>(name).pushBack(element);
}

bool config_node::set_str_list_from(const char* name, const StrElement* first) {
    return setListFrom<UTString>(name, first);
}

void config_node::add_int32_list(const char* name, int32_t value) {
    attributes_.emplace_back(name, list_of(value));
}

bool config_node::set_int32_list(const char* name, int32_t value) {
    return setValue(name, list_of(value));
}

void config_node::append_int32_list(const char* name, int32_t value) {
    valueToExtend<ConfigInt32List>(name).pushBack(value);
}

bool config_node::set_int32_list_from(const char* name, const Int32Element* first) {
    return setListFrom<int32_t>(name, first);
}

const config_attribute* config_node::first_attribute() const {
    return attributes_.empty() ? nullptr : &attributes_.front();
}

// `record` must come from this node's own vector, since the step is plain pointer arithmetic and
// only the last record is recognised as the end.
const config_attribute* config_node::next_attribute(const config_attribute* record) const {
    return record == &attributes_.back() ? nullptr : record + 1;
}

const char* config_node::attribute_str(const config_attribute* record) {
    const auto* text = std::get_if<UTString>(&record->value());
    return text && !text->isNull() ? text->c_str() : nullptr;
}

// A stored -1 looks the same as a wrong type; `attribute_type` tells them apart.
int32_t config_node::attribute_int32(const config_attribute* record) {
    const auto* number = std::get_if<int32_t>(&record->value());
    return number ? *number : -1;
}

int64_t config_node::attribute_int64(const config_attribute* record) {
    const auto* number = std::get_if<int64_t>(&record->value());
    // An Int32 passes too, widened with its sign; for the remaining types the -1 of
    // `attribute_int32` comes through.
    return number ? *number : attribute_int32(record);
}

const config_node::Int32Element* config_node::attribute_int32_list(const config_attribute* record) {
    const auto* list = std::get_if<ConfigInt32List>(&record->value());
    return list ? list->head() : nullptr;
}

bool config_node::attribute_bool(const config_attribute* record) {
    if (record->type() == AttributeType::Int32) return attribute_int32(record) != 0;
    // Types other than Int32 and Str have no text here and end up false, a nonzero Int64 included.
    const char* text = gen_or_empty(attribute_str(record));
    while (gen_isspace(*text)) ++text;
    for (const char* word : {"yes", "on", "1", "true"}) {
        if (gen_strequal(text, word)) return true;
    }
    return false;
}

HookPtr<char*> config_node::attribute_to_argv(const config_attribute* record, bool copy_texts,
                                              uint32_t* count) {
    std::vector<const char*> texts;
    if (const auto* text = std::get_if<UTString>(&record->value())) texts.push_back(text->c_str());
    if (const auto* list = std::get_if<ConfigStrList>(&record->value())) {
        for (const UTString& element : *list) texts.push_back(element.c_str());
    }
    // Set before the early return, so a wrong type or an empty list reports 0 along with the null
    // array.
    if (count) *count = static_cast<uint32_t>(texts.size());
    if (texts.empty()) return nullptr;

    HookPtr<char*> argv = hook_allocate<char*>(texts.size() + 1);
    // Without `copy_texts` the entries point into the record and last only as long as its value;
    // the array alone is the caller's.
    std::transform(texts.begin(), texts.end(), argv.get(), [copy_texts](const char* text) {
        return copy_texts ? gen_strdup(text).release() : const_cast<char*>(text);
    });
    return argv;
}
