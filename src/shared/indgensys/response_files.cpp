#include "shared/indgensys/response_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "shared/gen_exit.h"
#include "shared/genout.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgen/file_open.h"
#include "shared/indgen/strings.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/temp_files.h"

namespace {

constexpr const char* kFilePrefix = "@@";
constexpr const char* kFileExtension = "tmp";
constexpr const char* kRemoveRequest = "-remove_atatfile";
constexpr const char* kLineBreaks = "\r\n";

char* keep_for_good(HookText text) {
    static auto& kept = *new std::vector<HookText>;
    return kept.emplace_back(std::move(text)).get();
}

std::vector<char*> split_arguments(char* text) {
    std::vector<char*> arguments;
    while (char* line = gen_strtok(text, kLineBreaks, &text)) {
        while (gen_isspace(*line)) ++line;
        if (*line) arguments.push_back(line);
    }
    return arguments;
}

// A line break, above all, would let an argument add others.
bool reads_back(const char* argument) {
    return *argument && !gen_isspace(*argument) && !std::strpbrk(argument, kLineBreaks);
}

}  // namespace

char** gen_expand_atat_args(char** argv, int argc, int* argc_out) {
    HookPtr<char*> expanded;
    for (int index = 1; index < argc; ++index) {
        if (!gen_strprefix(argv[index], kFilePrefix)) continue;
        const char* file = argv[index] + std::strlen(kFilePrefix);
        if (char** spliced = gen_splice_atat_file(file, argv, &index, &argc)) {
            expanded.reset(spliced);
            argv = spliced;
        }
    }
    if (argc_out) *argc_out = argc;
    return expanded ? expanded.release() : argv;
}

char** gen_splice_atat_file(const char* file, char** argv, int* index, int* argc) {
    HookText text;
    if (gen_read_file(file, &text, nullptr) != 0) return nullptr;
    const std::vector<char*> lines = split_arguments(keep_for_good(std::move(text)));

    char** spliced = hook_allocate<char*>(static_cast<size_t>(*argc) + lines.size()).release();
    int count = 0;
    bool remove = false;
    const auto add = [&](char* argument) {
        if (gen_streq(argument, kRemoveRequest)) {
            remove = true;
        } else {
            spliced[count++] = argument;
        }
    };
    std::for_each(argv, argv + *index, add);
    std::for_each(lines.begin(), lines.end(), add);
    const int last_spliced = count - 1;
    std::for_each(argv + *index + 1, argv + *argc, add);

    if (remove) gen_remove_file(file);
    *index = last_spliced;
    *argc = count;
    return spliced;
}

int32_t gen_write_atat_file(char** argv, int32_t limit) {
    int64_t length = 0;
    char** end = argv;
    for (; *end; ++end) {
        if (!reads_back(*end)) return limit;
        length += static_cast<int64_t>(std::strlen(*end)) + 1;
    }
    if (limit > length || end == argv) return limit;

    // The file is ours alone from its creation, or another user could change the arguments.
    CreatedFile created = gen_create_tempfile(gen_tmpdir(nullptr), kFileExtension);
    const HookText& name = created.name;
    if (!name) gen_error_exit(kExitFatal, "Can't even make a name for @@file\n");
    OwnedStream file(created.file ? platform::open_stream(created.file.get(), "wt") : nullptr);
    if (!file) gen_error_exit(kExitFatal, "Can't open %s for writing\n", name.get());
    created.file.release();
    gen_fprintf(file.get(), "%s\n", kRemoveRequest);
    for (char** argument = argv; argument != end; ++argument) {
        gen_fprintf(file.get(), "%s\n", *argument);
    }
    if (!close_written_stream(std::move(file))) {
        gen_perror_exit(kExitFatal, "Error writing to '%s'", name.get());
    }
    argv[0] = gen_concat(kFilePrefix, name.get()).release();
    argv[1] = nullptr;
    return limit;
}
