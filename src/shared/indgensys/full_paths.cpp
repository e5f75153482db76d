/*
 * Makes paths absolute and compares them. Two bases are in use: gen_abspath joins names to the
 * directory kept by gen_getcwd, while gen_fullpath and gen_same_path ask the system each time. The
 * kept directory is filled in by the first gen_getcwd and stays until gen_forget_cwd empties it.
 * The HookText results belong to the caller, but the text from gen_getcwd does not.
 */
#include "shared/indgensys/full_paths.h"

#include <cstring>
#include <string>

#include "platform/directory.h"
#include "shared/gen_exit.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/host.h"

namespace {

constexpr size_t kFullPathLimit = 1024;
constexpr size_t kUsualCwdLimit = 4096;

// One buffer for good, so that an earlier answer does not dangle once the directory has changed.
std::string& kept_cwd() {
    static std::string cwd;
    return cwd;
}

HookText canonical(const char* path) {
    HookText copy = gen_strdup(path);
    gen_canonicalize_path(copy.get());
    return copy;
}

HookText system_full_path(const char* path) {
    const auto full = path ? platform::full_path(path) : std::nullopt;
    return full ? canonical(full->c_str()) : nullptr;
}

// A lone separator stays.
HookText without_trailing_separators(HookText path) {
    char* text = path.get();
    // Stopping at one character is what saves a lone separator: "/work//" becomes "/work", and "/"
    // stays as it is.
    for (size_t end = std::strlen(text); end > 1 && gen_is_path_separator(text[end - 1]);) {
        text[--end] = '\0';
    }
    return path;
}

}  // namespace

const char* gen_getcwd() {
    std::string& cwd = kept_cwd();
    if (cwd.empty()) {
        // An empty text means not asked yet. Reserving first lets later directories of up to 4096
        // characters reuse the same memory, so pointers handed out earlier stay valid and show the
        // new text.
        cwd.reserve(kUsualCwdLimit);
        const auto current = platform::current_directory();
        const char* directory = current ? current->c_str() : gen_getappdatadir();
        if (!directory) gen_error_exit(kExitFatal, "Could not get current working directory.");
        cwd.assign(directory);
    }
    return cwd.c_str();
}

void gen_forget_cwd() {
    kept_cwd().clear();
}

const char* gen_curdir_name() {
    return ".";
}

HookText gen_abspath(const char* name) {
    if (!name || !*name || gen_is_url(name)) return gen_strdup(name);
    if (!gen_is_absolute_path(name)) return gen_path_join(gen_getcwd(), name);
    // Without a home directory the name is only put into canonical form, with its "~" left in.
    const bool from_home = name[0] == '~' && name[1] != ':' && gen_gethomedir();
    if (!from_home) return canonical(name);
    // Skips the "~" and the separators after it, so "~/notes" joins "notes" to the home directory.
    // No user is looked up: "~ann/x" becomes "ann/x" below it.
    return canonical(
        gen_path_join(gen_gethomedir(), name + 1 + std::strspn(name + 1, "/\\")).get());
}

HookText gen_fullpath(const char* path) {
    HookText full = system_full_path(path);
    return full && std::strlen(full.get()) < kFullPathLimit ? std::move(full) : gen_strdup(path);
}

bool gen_path_is_under(const char* path, const char* dir) {
    if (gen_streq(path, dir)) return true;
    if (!path || !dir) return false;
    // Both sides lose their trailing separators, so "C:/work/" and "C:/work" count as the same
    // directory.
    const HookText inner = without_trailing_separators(canonical(path));
    const HookText outer = without_trailing_separators(canonical(dir));
    return gen_path_equal(outer.get(), inner.get()) ||
           gen_path_prefix_dir(outer.get(), inner.get());
}

bool gen_same_path(const char* a, const char* b) {
    if (gen_path_equal(a, b)) return true;
    HookText full_a = system_full_path(a);
    HookText full_b = system_full_path(b);
    // When the system has no full path for one of them, only equal texts could have matched, and
    // that was tested above.
    return full_a && full_b &&
           gen_path_equal(without_trailing_separators(std::move(full_a)).get(),
                          without_trailing_separators(std::move(full_b)).get());
}

bool gen_same_path_quick(const char* a, const char* b) {
    const char* name_a = gen_or_empty(gen_path_tail(a));
    const char* name_b = gen_or_empty(gen_path_tail(b));
    // Different last components settle the matter without asking the system. A path that ends in a
    // separator has an empty one, which proves nothing, so it goes on to the full comparison.
    return (!*name_a || !*name_b || gen_path_equal(name_a, name_b)) && gen_same_path(a, b);
}
