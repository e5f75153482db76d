#include "shared/program_name.h"

#include "shared/gen_alloc.h"

namespace {

constinit char* program_name = nullptr;
constinit char* program_path = nullptr;

void replace(char*& stored, const char* text) {
    const HookText old(stored);
    stored = text ? hook_text(text).release() : nullptr;
}

}  // namespace

const char* gen_getprogname() {
    return program_name;
}

const char* recorded_program_path() {
    return program_path;
}

void gen_setprogname(const char* name) {
    replace(program_name, name);
}

void gen_setprogpath(const char* path) {
    replace(program_path, path);
}
