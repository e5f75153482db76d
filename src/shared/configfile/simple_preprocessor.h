// The % directives in an attribute file: conditions, macros, messages and includes.
// One preprocessor serves a top-level file and all that it includes. Its errors are reported
// without a position and never stop the reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shared/configfile/config_file_hooks.h"
#include "shared/configfile/input_limits.h"
#include "shared/configfile/macro_table.h"
#include "shared/configfile/simple_integer_evaluator.h"
#include "shared/gen_alloc.h"

// The directory of the file being read.
inline constexpr char kDirectoryMacro[] = "__DIR__";

class ut_simple_preprocessor_interface {
public:
    virtual ~ut_simple_preprocessor_interface() = default;

    virtual void define(const char* name, const char* value) = 0;
    // `line` starts with the directive character. False when it is illegal.
    virtual bool process_directive(const char* line) = 0;
    // Whether lines are in a branch that is not taken.
    virtual bool is_skipping() const = 0;

    // About the latest directive; reading the file is up to the caller.
    virtual bool last_was_include() const = 0;
    virtual bool last_was_include_many() const = 0;
    virtual const char* include_name() const = 0;

    // Own macros hide the parent table's, and those hide the hooks'. Null when undefined.
    virtual const char* lookup(const char* name, bool report) = 0;
    virtual const char* lookup_string(const UTString& name, bool report) = 0;
    // The own macros.
    virtual macro_table& macros() = 0;
};

class simple_preprocessor final : public ut_simple_preprocessor_interface,
                                  public ut_simple_integer_evaluator_client_interface {
public:
    // `parent_macros` and `hooks` are optional and must outlive the preprocessor.
    static std::unique_ptr<simple_preprocessor> create(char directive_character,
                                                       const macro_table* parent_macros,
                                                       const config_file_hooks* hooks);
    // Reports a condition that was never closed.
    ~simple_preprocessor() override;

    void define(const char* name, const char* value) override { macros_.define(name, value); }
    void undefine(const char* name) { macros_.undefine(name); }
    bool process_directive(const char* line) override;
    bool is_skipping() const override { return !levels_.empty() && !levels_.back().active; }
    bool last_was_include() const override { return last_was_include_; }
    bool last_was_include_many() const override { return last_was_include_many_; }
    const char* include_name() const override { return include_name_.get(); }
    const char* lookup(const char* name, bool report) override;
    const char* lookup_string(const UTString& name, bool report) override;
    macro_table& macros() override { return macros_; }

    const char* get_macro_value(const char* name, bool skipping) override;
    uint64_t call_function(const char* name, int count, const char* const* arguments,
                           bool skipping) override;

    // Replaces the "${name}" references in a file name.
    HookText expand_dir_macros(HookText text);

    // After a violation every macro looks undefined, so the caller has to stop reading.
    InputLimits& limits() { return limits_; }

    static void error(const char* format, ...);

private:
    struct if_state {
        bool enclosing_active = true;
        bool active = false;
        bool taken = false;
        bool else_seen = false;
        UTString directive;

        void enterBranch(bool condition);
    };

    struct Directive {
        const char* line = nullptr;
        std::string keyword;
        std::string rest;
    };

    simple_preprocessor(char directive_character, const macro_table* parent_macros,
                        const config_file_hooks* hooks);

    // Each answers false for an illegal line.
    bool dispatch(const Directive& directive);
    bool doInclude(const Directive& directive);
    bool doIf(const Directive& directive);
    bool doIfdef(const Directive& directive);
    bool doElif(const Directive& directive);
    bool doElse(const Directive& directive);
    bool doEndif(const Directive& directive);
    bool doDefine(const Directive& directive);
    bool doUndef(const Directive& directive);
    template <void (*Print)(const char*, ...)>
    bool doMessage(const Directive& directive);

    void openLevel(const Directive& directive, bool condition);
    static HookText soleName(const Directive& directive);
    static void check_trailing_tokens(const char* text);

    char directive_character_ = '\0';
    const config_file_hooks& hooks_;
    const macro_table* parent_macros_ = nullptr;
    macro_table macros_;
    InputLimits limits_;
    simple_integer_evaluator evaluator_{*this, limits_};
    std::vector<if_state> levels_;
    bool last_was_include_ = false;
    bool last_was_include_many_ = false;
    HookText include_name_;
};
