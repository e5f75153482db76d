// Turns an attribute file and the files it includes into tokens. Directive lines go to the
// preprocessor; comments, inactive branches and macro references never reach the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/configfile/config_file_hooks.h"
#include "shared/configfile/macro_table.h"
#include "shared/configfile/simple_preprocessor.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/libcxxutil/ut_textbuffer.h"

class source_reader {
public:
    // A `fatal` reader ends the program at its first error. With `word_tokens`, "0x1F/a" is one
    // token rather than three. `parent_macros` and `hooks` are optional and must outlive the
    // reader.
    source_reader(bool fatal, bool word_tokens, const macro_table* parent_macros,
                  const config_file_hooks* hooks);

    // Opens the top-level file, once. Failure is not reported.
    bool open(const char* path);
    // Whether the input was cut short, as by a failed include. That has been reported, and looks
    // like the end of the input.
    bool aborted() const { return aborted_; }
    bool error_seen() const { return error_seen_; }

    // Null at the end of the input. A token lasts until the next line is read. A quoted one keeps
    // its quotes and escapes.
    const char* next_token();
    // Decodes the latest token in place; null when `token` is another one or is not quoted.
    const char* unquote_token(const char* token);

    // Reads on until a token follows.
    bool has_more_text();
    bool at_end() { return !has_more_text(); }
    bool at_end_of_line();
    void skip_line() { pending_.clear(); }
    // Changes whenever a new line is begun.
    uint64_t lines_begun() const { return lines_begun_; }

    // Consumes `text` when it comes next.
    bool accept(const char* text);
    // Gives 1 after taking `a`, 2 after taking `b`, and otherwise 0.
    int accept_either(const char* a, const char* b);
    // These report it when the next token is something else; the number is then 0.
    bool expect(const char* text);
    uint64_t expect_number();

    // One token of what is left of the line or macro value: all of it, or what comes before `text`.
    const char* rest_of_text();
    const char* read_until(const char* text);
    // Null, with nothing consumed, when a given prefix comes next.
    const char* read_until_unless(const char* text, const char* prefix);
    const char* next_token_unless(const char* prefix);
    const char* next_token_unless_either(const char* a, const char* b);

    // Has `text` read before what is pending. `name` is the macro it comes from, if any.
    void push_text(const char* name, const char* text);
    void pop_text() { pending_.pop_back(); }

    // File and line, for messages. Lasts until the next call.
    const char* position_text();
    void error(const char* format, ...);
    void warning(const char* format, ...);

    int depth() const { return static_cast<int>(files_.size()); }
    const UTStringList& files_opened() const { return files_opened_; }
    // Those defined by the files.
    macro_table& macros() { return preprocessor_->macros(); }

private:
    struct StreamCloser {
        void operator()(FILE* stream) const;
    };

    // An open file or, without a stream, the files of an %include_many that are still to be read.
    struct source_file {
        UTString name;
        UTString directory;
        std::unique_ptr<FILE, StreamCloser> stream;
        UTStringList include_list;
        uint32_t current_line = 0;
        uint32_t next_line = 1;
        bool read_before = false;
    };

    struct pending_text {
        UTString name;
        UTString text;
        const char* position = nullptr;
        // Spares a search to the end of the text for each "${" that is never closed.
        const char* last_brace = nullptr;
    };

    // Files and lines
    bool open_file(const char* path, bool quiet);
    void push_file_list(const UTStringList& paths);
    void pop_finished_files();
    void defineDirectoryMacro();
    // The number of physical lines that made the logical one; 0 at the end of the file.
    uint32_t read_line(FILE* stream);
    bool next_line();
    void include();
    bool mayInclude(const char* path) const;
    void includeMany(const char* pattern);
    template <typename... Arguments>
    void abortInput(const char* format, Arguments... arguments);
    // Ends the input when a limit has been violated.
    bool withinLimits();
    void report(const char* kind, const std::string& message);

    // Tokens
    const char*& position() { return pending_.back().position; }
    bool comesNext(const char* text);
    const char* keepToken(std::string token);
    const char* takeToken(const char* end);
    const char* closingBrace(const char* p) const;
    std::string takeQuoted();
    const char* expandDollar(std::string& token, const char* p);
    // With a `token`, appends the value to it as quoted text; otherwise has it read next.
    bool expand_macro(std::string* token, std::string_view name, bool report);
    void appendMacroValue(std::string& token);

    bool fatal_ = false;
    bool word_tokens_ = false;
    bool peek_only_ = false;
    bool error_seen_ = false;
    bool aborted_ = false;
    const config_file_hooks& hooks_;
    std::unique_ptr<simple_preprocessor> preprocessor_;

    UTStringList files_opened_;
    std::set<UTString> distinct_files_;
    std::vector<source_file> files_;
    std::vector<pending_text> pending_;
    UTTextBuffer line_;
    uint64_t lines_begun_ = 0;
    // A deque, so that a new token never moves the earlier ones.
    std::deque<std::string> tokens_;
    std::string position_text_;
};
