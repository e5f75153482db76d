// Macro references in the file names of %include and fileexists().
#include "shared/configfile/simple_preprocessor.h"

#include <set>
#include <string_view>

#include "shared/indconfig.h"
#include "shared/indgen/paths.h"
#include "shared/indgensys/full_paths.h"

namespace {

// A name built on the installation's own directories has to fail, and to say why.
constexpr char kForbiddenDefaultsDir[] =
    "MACRO_TAVIK_DEFAULTS_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS";
constexpr char kForbiddenInstallDir[] = "TAVIK_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS";

std::string reference_to(const std::string& name) {
    return "${" + name + "}";
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != text.npos;
}

class FileNameExpansion {
public:
    explicit FileNameExpansion(simple_preprocessor& preprocessor) : preprocessor_(preprocessor) {}

    void expand(std::string& text) {
        if (!limits().allowNesting(under_way_.size())) return;
        if (contains(text, "_DIR")) expandDirectories(text);
        // A replacement may complete a reference further left, so each one restarts the search.
        while (expandFirstReference(text)) continue;
    }

private:
    InputLimits& limits() { return preprocessor_.limits(); }

    void replace_all(std::string& text, std::string_view old_text, const char* new_text) {
        if (!new_text || !limits().spend(text.size())) return;
        const std::string_view replacement = new_text;
        std::string result;
        size_t done = 0;
        for (size_t at; (at = text.find(old_text, done)) != text.npos;
             done = at + old_text.size()) {
            if (!limits().spend(replacement.size())) return;
            result.append(text, done, at - done).append(replacement);
        }
        text = result.append(text, done);
    }

    // `fallback` gives the directory when no macro does.
    void replaceDirectory(std::string& text, const char* name,
                          const char* (*fallback)() = nullptr) {
        if (!contains(text, reference_to(name))) return;
        const char* value = preprocessor_.lookup(name, false);
        replace_all(text, reference_to(name), value || !fallback ? value : fallback());
    }

    // In full, because a relative name would be resolved against that same directory once more.
    void replaceOwnDirectory(std::string& text) {
        const std::string reference = reference_to(kDirectoryMacro);
        if (!contains(text, reference)) return;
        const char* directory = preprocessor_.lookup(kDirectoryMacro, false);
        if (!directory) directory = gen_getcwd();
        replace_all(text, reference,
                    gen_is_absolute_path(directory) ? directory : gen_fullpath(directory).get());
    }

    void expandDirectories(std::string& text) {
        replaceOwnDirectory(text);
        replaceDirectory(text, "__OS_DIR__");
        if (contains(text, "_TAVIK")) {
            replaceDirectory(text, "__TAVIK_TARGET_DIR__", gen_gettargetdir);
            replace_all(text, "${__TAVIK_DEFAULTS_DIR__}", kForbiddenDefaultsDir);
            for (const char* use : {"${__TAVIK_DIR__}", "${_TAVIK_DIR}", "_TAVIK_DIR"}) {
                replace_all(text, use, kForbiddenInstallDir);
            }
        } else if (contains(text, "_TOOLS")) {
            replaceDirectory(text, "__TOOLS_DEFAULTS_DIR__",
                             [] { return gen_getsitedefaultsdir(kInstallTools); });
            replaceDirectory(text, "__TOOLS_DIR__",
                             [] { return gen_getinstalldir(kInstallTools); });
        }
        replaceDirectory(text, "__TARGET_DIR__");
    }

    // False when no reference is left that could be expanded.
    bool expandFirstReference(std::string& text) {
        for (size_t at = 0; !limits().violation() && (at = text.find("${", at)) != text.npos;) {
            at += 2;
            const size_t close = text.find('}', at);
            if (close == text.npos) break;
            const std::string name = text.substr(at, close - at);
            const char* value = preprocessor_.lookup(name.c_str(), false);
            if (!value || recursive_.contains(name)) continue;
            if (!under_way_.insert(name).second) {
                simple_preprocessor::error("macro recursion detected for: \"%s\"", name.c_str());
                recursive_.insert(name);
                continue;
            }
            std::string expanded = value;
            expand(expanded);
            under_way_.erase(name);
            replace_all(text, reference_to(name), expanded.c_str());
            return true;
        }
        return false;
    }

    simple_preprocessor& preprocessor_;
    std::set<std::string> under_way_;
    // References to these stay as they are written.
    std::set<std::string> recursive_;
};

}  // namespace

HookText simple_preprocessor::expand_dir_macros(HookText text) {
    if (!text) return nullptr;
    std::string name = text.get();
    FileNameExpansion(*this).expand(name);
    return hook_text(name);
}
