// The attribute tree: named nodes, each with typed attributes and child nodes in the order in which
// they were added. A node owns everything below it. A null or empty name never finds anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "shared/configfile/config_attribute.h"
#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_splaytree.h"
#include "shared/libcxxutil/ut_string.h"

class config_file_hooks;
class config_node;
class UTStringList;

using config_child_index = UTSplayTree<UTString, config_node*>;

class config_node {
public:
    // List elements: follow `next` from the first one.
    using StrElement = ConfigStrList::Node;
    using Int32Element = ConfigInt32List::Node;

    explicit config_node(const char* name);
    config_node(const config_node&) = delete;
    config_node& operator=(const config_node&) = delete;
    ~config_node();

    // Never null.
    const char* name() const { return name_.c_str(); }
    config_node* parent() const { return parent_; }
    // The names from the top down, joined by dots. `with_file` puts "file:" in front, unless the
    // tree has several source files or none.
    HookText path_name(bool with_file) const;

    bool is_hidden() const { return flags_.hidden; }
    void set_hidden(bool hidden) { flags_.hidden = hidden; }
    // Whether a required getter has failed on this node.
    bool misses_required_attribute() const { return flags_.missing_required; }
    // Whether the reading of a file met an error, or its end, inside this node.
    bool is_incomplete() const { return flags_.incomplete; }

    // Children. Among several of one name, the latest is the one found.

    config_node* find_child(const char* name) const;
    config_node* find_grandchild(const char* a, const char* b) const;
    config_node* find_great_grandchild(const char* a, const char* b, const char* c) const;
    uint32_t child_count(bool skip_hidden) const;
    config_node* first_child(bool skip_hidden) const;
    config_node* next_sibling(bool skip_hidden) const;

    config_node* add_child(const char* name);
    // Finds the child or else adds it.
    config_node* child(const char* name);
    config_node* replace_child(const char* name);
    // Null when the node was deleted. Otherwise the node, which the caller now owns if it was a
    // child of this one.
    config_node* remove_child(config_node* node, bool delete_it);
    config_node* remove_child_named(const char* name, bool delete_it);

    // Adds a copy of `source`, with its children when `deep`. A null `new_name` keeps the name.
    config_node* copy_child(const config_node* source, bool deep, const char* new_name);
    std::unique_ptr<config_node> clone() const;

    // Orders by the texts of the attributes `key_a` and `key_b` (each optional), then by name.
    // A child without `key_a` goes last, or with `fall_back` is placed by its next key.
    void sort_children(const char* key_a, const char* key_b, bool ignore_case, bool fall_back);
    void sort_children_by_name();
    // Later children of that name end up further forward.
    void bring_to_front(const char* name);

    // Attributes. Among several of one name, the first is the one found. Pointers to records last
    // until an attribute is added or removed; pointers to values, until that value changes.
    //   add:    makes a new attribute, even beside one of the same name
    //   set:    replaces type and value, or else adds; true when there was one to replace
    //   append: extends a value of the same type, or else sets

    const config_attribute* find_attribute(const char* name) const;
    bool has_attribute(const char* name) const { return find_attribute(name) != nullptr; }
    // Warns and marks the node when there is none of that type; an int32 passes for an int64.
    const config_attribute* find_required_attribute(const char* name, AttributeType type) const;
    // Adds one with an empty value.
    config_attribute* new_attribute(AttributeType type, const char* name = nullptr);
    bool remove_attribute(const char* name);
    // Sets the attributes of `source` here; those that exist already only with `replace`.
    void merge_attributes(const config_node* source, bool replace);

    void add_str(const char* name, const char* text);
    bool set_str(const char* name, const char* text);
    void append_str(const char* name, const char* text);
    void add_int32(const char* name, int32_t value);
    bool set_int32(const char* name, int32_t value);
    void add_int64(const char* name, int64_t value);
    bool set_int64(const char* name, int64_t value);
    void add_str_list(const char* name, const char* text);
    bool set_str_list(const char* name, const char* text);
    void append_str_list(const char* name, const char* text);
    bool set_str_list_from(const char* name, const StrElement* first);
    void add_int32_list(const char* name, int32_t value);
    bool set_int32_list(const char* name, int32_t value);
    void append_int32_list(const char* name, int32_t value);
    bool set_int32_list_from(const char* name, const Int32Element* first);

    // Getters. A missing attribute, or one of another type, gives `fallback` (null for lists); the
    // required forms then also warn.

    const char* get_str(const char* name, const char* fallback) const;
    const char* get_required_str(const char* name, const char* fallback) const;
    HookText get_required_str_dquoted(const char* name, const char* fallback) const;
    HookText get_required_str_escaped(const char* name, const char* fallback) const;
    // These pass their answer through check_filename.
    const char* get_filename(const char* name, const char* fallback) const;
    const char* get_required_filename(const char* name, const char* fallback) const;
    // Warns about a drive path whose backslashes seem to have been taken for escapes.
    static void check_filename(const char* name, const char* value);

    int32_t get_int32(const char* name, int32_t fallback) const;
    int32_t get_required_int32(const char* name, int32_t fallback) const;
    // An int32 is widened: with zeros when `as_unsigned`, else with its sign.
    int64_t get_int64(const char* name, int64_t fallback, bool as_unsigned = false) const;
    int64_t get_required_int64(const char* name, int64_t fallback, bool as_unsigned = false) const;
    // These also take a text that holds nothing but a number.
    int32_t get_int32_or_text(const char* name, int32_t fallback) const;
    int32_t get_required_int32_or_text(const char* name, int32_t fallback) const;
    int64_t get_int64_or_text(const char* name, int64_t fallback, bool as_unsigned = false) const;
    int64_t get_required_int64_or_text(const char* name, int64_t fallback,
                                       bool as_unsigned = false) const;
    // Only an int32 has a truth value.
    bool get_bool(const char* name, bool fallback) const;
    bool get_required_bool(const char* name, bool fallback) const;

    const StrElement* get_str_list(const char* name) const;
    const StrElement* get_required_str_list(const char* name) const;
    const Int32Element* get_int32_list(const char* name) const;
    const Int32Element* get_required_int32_list(const char* name) const;

    // The same of a child `a` or of its child `b`. A missing node gives `fallback` silently.
    const char* child_get_str(const char* a, const char* name, const char* fallback) const;
    const char* child_get_required_str(const char* a, const char* name, const char* fallback) const;
    int32_t child_get_int32(const char* a, const char* name, int32_t fallback) const;
    int32_t child_get_required_int32(const char* a, const char* name, int32_t fallback) const;
    int64_t child_get_int64(const char* a, const char* name, int64_t fallback) const;
    int64_t child_get_required_int64(const char* a, const char* name, int64_t fallback) const;
    bool child_get_bool(const char* a, const char* name, bool fallback) const;
    const char* grandchild_get_required_str(const char* a, const char* b, const char* name,
                                            const char* fallback) const;
    int32_t grandchild_get_required_int32(const char* a, const char* b, const char* name,
                                          int32_t fallback) const;
    int64_t grandchild_get_required_int64(const char* a, const char* b, const char* name,
                                          int64_t fallback) const;

    // Attribute records, in order. One of another type reads as null, -1 or false.

    uint32_t attribute_count() const { return static_cast<uint32_t>(attributes_.size()); }
    const std::vector<config_attribute>& attributes() const { return attributes_; }
    const config_attribute* first_attribute() const;
    const config_attribute* next_attribute(const config_attribute* record) const;
    static AttributeType attribute_type(const config_attribute* record) { return record->type(); }
    static const char* attribute_name(const config_attribute* record) { return record->name(); }
    static const char* attribute_str(const config_attribute* record);
    static int32_t attribute_int32(const config_attribute* record);
    static int64_t attribute_int64(const config_attribute* record);
    static const Int32Element* attribute_int32_list(const config_attribute* record);
    // Also true for the texts "yes", "on", "1" and "true".
    static bool attribute_bool(const config_attribute* record);
    // The text or texts as a null-terminated array. With `copy_texts`, the caller frees them too.
    static HookPtr<char*> attribute_to_argv(const config_attribute* record, bool copy_texts,
                                            uint32_t* count);

    // Writes `node` and all below it. `prefix` is its indentation, or in the flat form the path of
    // its parent; with a null one the nested form leaves out the node's own name and braces.
    static void write_to(const config_node* node, FILE* stream, const char* prefix, bool flat,
                         const config_file_hooks* hooks);

private:
    friend class config_file;

    struct Flags {
        bool hidden = false;
        bool missing_required = false;
        bool incomplete = false;
        bool block_open = false;  // the reader is between this node's braces
        bool file_root = false;
    };

    config_node* adopt(std::unique_ptr<config_node> node);
    void copyChildren(const config_node& source);
    std::vector<config_node*> children() const;
    void relink(const std::vector<config_node*>& order);

    ConfigValue* findValue(const char* name);
    bool setValue(const char* name, ConfigValue value);
    template <typename T>
    T& valueToExtend(const char* name);
    template <typename T>
    bool setListFrom(const char* name, const typename UTList<T>::Node* first);

    UTString name_;
    config_node* parent_ = nullptr;
    config_node* next_sibling_ = nullptr;
    config_node* first_child_ = nullptr;
    config_node* last_child_ = nullptr;
    // The earlier sibling of the same name, whose place in the index this node took.
    config_node* shadowed_ = nullptr;
    // Only in the root of a config_file.
    const UTStringList* source_files_ = nullptr;
    mutable Flags flags_;
    mutable config_child_index child_index_;

    std::vector<config_attribute> attributes_;
    // The positions of the first `indexed_` attributes; built once there are too many to search.
    mutable std::map<UTString, size_t> attribute_index_;
    mutable size_t indexed_ = 0;
};
