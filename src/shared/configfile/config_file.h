// Reads attribute files into a tree, of which the config_file is the root, and writes it back.
// Several files read into one tree merge: blocks of one name are one node, and later values win.
//
//     # a comment
//     %include "common.odb"
//     chips {
//         boot.size = 0x4000; name = "boot block"
//         aliases += { "one", "two" }
//     }
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "shared/configfile/config_file_hooks.h"
#include "shared/configfile/config_node.h"
#include "shared/configfile/macro_table.h"
#include "shared/gen_alloc.h"
#include "shared/libcxxutil/ut_stringlist.h"

class source_reader;

class config_file : public config_node {
public:
    // With `owns_hooks`, the hooks came from `new` and are deleted with this object.
    explicit config_file(const char* description, config_file_hooks* hooks = nullptr,
                         bool owns_hooks = false);

    config_node* root() { return this; }
    const char* description() const { return description_.c_str(); }

    // Reads every unquoted value as a text, and writes one "path=value" line for each attribute.
    void set_flat(bool on) { flat_ = on; }
    // Lets K and M scale a number.
    void set_size_suffixes(bool on) { size_suffixes_ = on; }
    void set_int_lists(bool on) { int_lists_ = on; }
    // Keeps the macros that a file defines for the files read after it.
    void set_import_macros(bool on) { import_macros_ = on; }
    // Goes on with the next line after a parse error, which then shows only in has_errors.
    void set_continue_after_errors(bool on) { continue_after_errors_ = on; }

    // False after a parse error or a failed include, which are reported, and silently when `path`
    // cannot be opened. What was read up to an error stays in the tree.
    bool read_file(const char* path) { return parse_into(this, path); }
    bool parse_into(config_node* node, const char* path);
    bool has_errors() const { return open_failed_ || parse_failed_; }
    // Every file opened so far, included ones too.
    const UTStringList& files_read() const { return files_read_; }
    // Reports an error at the place being read; always false.
    bool parse_error(const char* format, ...);

    // False, without a message, when the file cannot be created.
    bool write_file(const char* path) const;
    bool write_stream(FILE* stream) const;
    // The name as it has to be written in a file.
    static HookText quote_name(const char* name);

    // Macros for all files read afterwards.
    void define_macro(const char* name, const char* value) { macros_.define(name, value); }
    // From "NAME=VALUE" or "NAME".
    void define_macro_assignment(const char* text);
    void define_macro_int(const char* name, int32_t value);
    // One for each attribute; only texts give it a value.
    void define_macros_from(const config_node* node);
    void merge_macros(const config_file* other) { macros_.merge(other->macros_); }
    const char* macro_value(const char* name, bool report) const;

private:
    struct Place;

    bool parse_statements(config_node* node);
    bool parseStatement(const char* token, Place& block, Place& target);
    bool parse_value(config_node& node, const char* name, bool append);
    bool parseList(config_node& node, const char* name, bool append);
    bool parseNumber(config_node& node, const char* name, bool append, const char* token);

    UTString description_;
    macro_table macros_;
    source_reader* reader_ = nullptr;
    UTStringList files_read_;
    const config_file_hooks& hooks_;
    std::unique_ptr<config_file_hooks> owned_hooks_;
    bool open_failed_ = false;
    bool parse_failed_ = false;
    bool continue_after_errors_ = false;
    bool flat_ = false;
    bool size_suffixes_ = false;
    bool int_lists_ = false;
    bool import_macros_ = false;
};
