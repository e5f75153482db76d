/*
 * Carries out one directive line at a time for a caller that owns the files. process_directive
 * splits the line into keyword and rest, and dispatch finds the handler in a table. Open
 * conditions form a stack, levels_, whose top decides is_skipping. The evaluator comes back for
 * macro values through get_macro_value and draws on the same limits_ as the lookups here. An
 * include is only recorded, in include_name_ and two flags, for the caller to act on.
 */
#include "shared/configfile/simple_preprocessor.h"

#include <cstring>

#include "shared/configfile/lexical.h"
#include "shared/gen_format.h"
#include "shared/genout.h"
#include "shared/indgen/strings.h"

simple_preprocessor::simple_preprocessor(char directive_character, const macro_table* parent_macros,
                                         const config_file_hooks* hooks)
    : directive_character_(directive_character),
      hooks_(hooks_or_defaults(hooks)),
      parent_macros_(parent_macros) {}

std::unique_ptr<simple_preprocessor> simple_preprocessor::create(char directive_character,
                                                                 const macro_table* parent_macros,
                                                                 const config_file_hooks* hooks) {
    // The evaluator holds references to this object and to its limits, so the object has to stay
    // at one address.
    return std::unique_ptr<simple_preprocessor>(
        new simple_preprocessor(directive_character, parent_macros, hooks));
}

simple_preprocessor::~simple_preprocessor() {
    // Just the innermost open condition is reported, however many there are.
    if (levels_.empty()) return;
    error("unclosed if or ifdef, opened on line:\n\t\"%s\".", levels_.back().directive.c_str());
}

void simple_preprocessor::error(const char* format, ...) {
    GEN_VARARGS(arguments, format);
    gen_message_hooks.message(kMessageError, format, arguments);
}

const char* simple_preprocessor::lookup(const char* name, bool report) {
    return lookup_string(name, report);
}

const char* simple_preprocessor::lookup_string(const UTString& name, bool report) {
    if (limits_.violation()) return nullptr;
    const char* value = macros_.lookup_string(name);
    if (!value && parent_macros_) value = parent_macros_->lookup_string(name);
    if (!value && hooks_.is_defined(name.c_str())) value = hooks_.get_value(name.c_str());

    // Every use of a macro comes through here.
    const size_t bytes = name.view().size() + std::strlen(gen_or_empty(value));
    if (!limits_.spend(InputLimits::kStepCost + bytes)) return nullptr;
    if (!value && report) error("macro not defined(%s) ...", name.c_str());
    return value;
}

const char* simple_preprocessor::get_macro_value(const char* name, bool skipping) {
    return lookup(name, !skipping);
}

template <void (*Print)(const char*, ...)>
bool simple_preprocessor::doMessage(const Directive& directive) {
    // The "%s" keeps percent signs in the text from being read as a format.
    Print("%s", directive.rest.c_str());
    return true;
}

bool simple_preprocessor::process_directive(const char* line) {
    // Cleared first, so that an earlier include is not seen again after another directive or an
    // illegal line.
    last_was_include_ = last_was_include_many_ = false;
    if (*line == directive_character_) {
        const char* keyword = skip_blanks(line + 1);
        const char* rest = identifier_end(keyword);
        if (dispatch({line, {keyword, rest}, {rest, trim_end(rest)}})) return true;
    }
    error("illegal directive: \"%s\"", line);
    return false;
}

bool simple_preprocessor::dispatch(const Directive& directive) {
    enum class When { Always, Active };
    static constexpr struct {
        const char* keyword;
        When when;
        bool (simple_preprocessor::*carry_out)(const Directive&);
    } kKeywords[] = {
        {"include", When::Always, &simple_preprocessor::doInclude},
        {"include_many", When::Always, &simple_preprocessor::doInclude},
        {"if", When::Always, &simple_preprocessor::doIf},
        {"ifdef", When::Always, &simple_preprocessor::doIfdef},
        {"elif", When::Always, &simple_preprocessor::doElif},
        {"elsif", When::Always, &simple_preprocessor::doElif},
        {"elseif", When::Always, &simple_preprocessor::doElif},
        {"else", When::Always, &simple_preprocessor::doElse},
        {"endif", When::Always, &simple_preprocessor::doEndif},
        {"define", When::Active, &simple_preprocessor::doDefine},
        {"eval", When::Active, &simple_preprocessor::doDefine},
        {"undef", When::Active, &simple_preprocessor::doUndef},
        {"info", When::Active, &simple_preprocessor::doMessage<gen_info>},
        {"echo", When::Active, &simple_preprocessor::doMessage<gen_info>},
        {"warning", When::Active, &simple_preprocessor::doMessage<gen_warning>},
        {"error", When::Active, &simple_preprocessor::doMessage<gen_error>},
    };
    for (const auto& [keyword, when, carry_out] : kKeywords) {
        if (directive.keyword != keyword) continue;
        // A skipped Active directive counts as legal and its text is not examined. Conditions have
        // to run even in skipped text, to keep levels_ in step with the nesting.
        return (when == When::Active && is_skipping()) || (this->*carry_out)(directive);
    }
    return false;
}

bool simple_preprocessor::doInclude(const Directive& directive) {
    const char* open = std::strchr(directive.rest.c_str(), '"');
    if (!open) open = std::strchr(directive.rest.c_str(), '<');
    const char* close = open ? std::strchr(open + 1, *open == '<' ? '>' : '"') : nullptr;
    if (!close || close == open + 1) return false;

    include_name_ = expand_dir_macros(hook_text({open + 1, close}));
    last_was_include_ = true;
    last_was_include_many_ = directive.keyword == "include_many";
    return true;
}

void simple_preprocessor::if_state::enterBranch(bool condition) {
    // Reads taken before the next line updates it, or a branch would shut itself out. Through %if
    // 0, %elif 1, %else, active goes false, true, false, and taken goes false, true, true.
    active = enclosing_active && condition && !taken;
    taken = taken || condition;
}

void simple_preprocessor::openLevel(const Directive& directive, bool condition) {
    // is_skipping still describes the outer level here, as the new one is not on the stack yet. A
    // level is pushed even in skipped text, so that its %endif does not close an outer one.
    levels_.push_back({.enclosing_active = !is_skipping(), .directive = directive.line});
    levels_.back().enterBranch(condition);
}

bool simple_preprocessor::doIf(const Directive& directive) {
    openLevel(directive, evaluator_.evaluate_text(directive.rest.c_str(), is_skipping()) != 0);
    return true;
}

bool simple_preprocessor::doIfdef(const Directive& directive) {
    // An undefined macro is an answer here and not an error, so the lookup does not report it.
    openLevel(directive, lookup(soleName(directive).get(), false) != nullptr);
    return true;
}

// True even after an error, as in doElse and doEndif, because false would make process_directive
// report the line a second time as illegal.
bool simple_preprocessor::doElif(const Directive& directive) {
    if (levels_.empty()) {
        error("unexpected directive: elif");
    } else {
        if_state& level = levels_.back();
        // Once a branch was taken, or when the outer text is skipped, the condition cannot matter.
        // It is still parsed, but its macros are not looked up and so not reported as undefined.
        const bool decided = level.taken || !level.enclosing_active;
        level.enterBranch(evaluator_.evaluate_text(directive.rest.c_str(), decided) != 0);
    }
    return true;
}

bool simple_preprocessor::doElse(const Directive& /*directive*/) {
    if (levels_.empty() || levels_.back().else_seen) {
        error("unexpected directive: else");
    } else {
        levels_.back().enterBranch(true);
        levels_.back().else_seen = true;
    }
    return true;
}

bool simple_preprocessor::doEndif(const Directive& /*directive*/) {
    if (levels_.empty()) {
        error("unexpected directive: endif");
    } else {
        levels_.pop_back();
    }
    return true;
}

bool simple_preprocessor::doDefine(const Directive& directive) {
    const std::string text(directive.rest.c_str(), value_end(directive.rest.c_str()));
    const char* after_name = nullptr;
    const HookText name = copy_identifier(skip_blanks(text.c_str()), &after_name);
    if (*name == '\0') return false;

    std::string value = skip_blanks(after_name);
    if (directive.keyword == "eval") {
        // %eval fixes the result now, while %define keeps the text to be evaluated at each use.
        // %eval X 5+5 stores 0xa, which evaluateMacro can read back as a plain number.
        value = format_text("0x%I64x", evaluator_.evaluate_text(value.c_str(), false));
    }
    define(name.get(), value.c_str());
    return true;
}

bool simple_preprocessor::doUndef(const Directive& directive) {
    // Touches the own table alone, so a macro of the same name in the parent table or the hooks
    // becomes visible again.
    undefine(soleName(directive).get());
    return true;
}

// Extra text is reported but does not stop the directive: %ifdef A B complains about B and tests
// A.
HookText simple_preprocessor::soleName(const Directive& directive) {
    const char* after_name = nullptr;
    HookText name = copy_identifier(skip_blanks(directive.rest.c_str()), &after_name);
    check_trailing_tokens(after_name);
    return name;
}

void simple_preprocessor::check_trailing_tokens(const char* text) {
    text = skip_blanks(text);
    if (*text) error("Unexpected token(s): %s\n", text);
}
