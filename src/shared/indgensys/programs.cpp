/*
 * Finds programs on disk, among them the directory of the running one. find_program decides where
 * to look: a name with a directory part is only made absolute, while a bare one is sought in the
 * program directory, if wanted, and then along PATH. Each candidate has to pass
 * gen_is_program_file. The program directory is found by the same search from the recorded program
 * path and then kept, and gen_getprogdir_file and gen_getprogpath build on it.
 */
#include "shared/indgensys/programs.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/process.h"
#include "shared/genout.h"
#include "shared/indgen/paths.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/environment.h"
#include "shared/indgensys/full_paths.h"
#include "shared/indgensys/kept_text.h"
#include "shared/program_name.h"

namespace {

constinit KeptText program_directory;
constinit KeptText program_file;
constinit bool warned_of_directory = false;

HookText if_program(HookText path) {
    // Only 1 means a usable file, as 0 is something else of that name and -1 is nothing. The path
    // comes back as it was given, so "bin\tool" does not gain the ".exe" under which it was found.
    return gen_is_program_file(path.get()) == 1 ? std::move(path) : nullptr;
}

HookText find_along_path(const char* name) {
    // A semicolon ends an entry on every system, next to the platform's own separator. The zero
    // closes the set for strcspn.
    constexpr char kEntryEnds[] = {';', platform::kSearchPathSeparator, '\0'};
    for (const char* rest = gen_getenv("PATH"); rest;) {
        const std::string entry(rest, std::strcspn(rest, kEntryEnds));
        if (HookText found = if_program(gen_path_join(entry.c_str(), name))) return found;
        // Steps over the separator, or ends the loop after the last entry: "a;b" gives "a", then
        // "b", then null.
        rest = rest[entry.size()] ? rest + entry.size() + 1 : nullptr;
    }
    return nullptr;
}

HookText find_program(const char* name, bool search_progdir) {
    if (!gen_path_tail_is_whole(name)) return if_program(gen_abspath(name));
    HookText found = search_progdir ? if_program(gen_getprogdir_file(name)) : nullptr;
    return found ? std::move(found) : find_along_path(name);
}

}  // namespace

int gen_is_program_file(const char* path) {
    using platform::FileKind;
    if (!path || !*path) return -1;
    const bool bare = !gen_extension(path);
    FileKind kind = platform::file_kind(bare ? gen_replace_extension(path, ".exe").get() : path);
    // Where programs need no extension, the plain name gets a second chance once the ".exe" form
    // is missing, so both "tool" and "tool.exe" can stand for a file "tool". It must be
    // executable, which is not asked of the ".exe" form.
    if (kind == FileKind::Missing && !platform::kProgramsNeedExtension &&
        (bare || gen_has_extension(path, ".exe"))) {
        const HookText plain = bare ? gen_strdup(path) : gen_replace_extension(path, nullptr);
        if (platform::file_kind(plain.get()) == FileKind::File &&
            platform::access_file(plain.get(), kAccessExecute) == 0) {
            kind = FileKind::File;
        }
    }
    return kind == FileKind::Missing ? -1 : kind == FileKind::File;
}

HookText gen_findprogram(const char* name, bool search_progdir, bool full) {
    HookText found = find_program(name, search_progdir);
    if (!found || !full) return found;
    const HookText directory = gen_dirname(found.get());
    // Only the directory is made full, and the file name is put back unchanged. A program found
    // without a directory part counts from ".".
    return gen_path_join_free(gen_fullpath(directory ? directory.get() : gen_curdir_name()),
                              gen_path_tail(found.get()));
}

HookText gen_findprogramdir(const char* name, bool search_progdir, bool full) {
    return gen_dirname(gen_findprogram(name, search_progdir, full).get());
}

const char* gen_getprogdir() {
    // The search must leave out the program directory here, since looking there would call this
    // function again.
    const char* directory = program_directory.get(
        [] { return gen_findprogramdir(recorded_program_path(), false, true); });
    if (!directory) warn_of_unknown_program("gen_getprogdir", &warned_of_directory);
    return directory;
}

const char* gen_getbindir() {
    return gen_getprogdir();
}

void gen_setprogdir(const char* path) {
    // Frees the earlier text, so pointers from gen_getprogdir end here. A path already kept by
    // gen_getprogpath is not worked out again, so this belongs before the first call of that.
    program_directory.set(gen_fullpath(path));
}

HookText gen_getprogdir_file(const char* name) {
    return gen_path_join(gen_getprogdir(), name);
}

const char* gen_getprogpath() {
    return program_file.get([] { return gen_getprogdir_file(gen_getprogname()); });
}

void warn_of_unknown_program(const char* getter, bool* warned) {
    // Sets the flag and tests its old value in one step, so each flag lets a single warning
    // through.
    if (std::exchange(*warned, true)) return;
    const char* path = recorded_program_path();
    gen_warning(
        "%s(): for %s returns NULL\n"
        "\tmost likely gen_init() was not called with the correct argv[0] value",
        getter, path ? path : "(null)");
}
