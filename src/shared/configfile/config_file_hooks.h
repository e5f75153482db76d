// Lets a program take over the file access of attribute files and supply macros to them.
#pragma once

#include <cstdio>

#include "shared/gen_alloc.h"

class config_file_hooks {
public:
    // Each receives the context first. A null one has the default given with its method below.
    struct Callbacks {
        void* context = nullptr;
        void (*destroy)(void* context) = nullptr;
        bool (*is_defined)(void* context, const char* name) = nullptr;
        const char* (*get_value)(void* context, const char* name) = nullptr;
        // The result comes from the allocation hooks and is freed by the caller.
        char* (*eval_cmd)(void* context, const char* command) = nullptr;
        bool (*may_open)(void* context, const char* current, const char* path, int depth) = nullptr;
        FILE* (*open)(void* context, const char* path, const char* mode) = nullptr;
        void (*on_write)(void* context, FILE* stream, const char* prefix, bool flat) = nullptr;
    };

    config_file_hooks() = default;
    explicit config_file_hooks(const Callbacks& callbacks) : callbacks_(callbacks) {}
    config_file_hooks(const config_file_hooks&) = delete;
    config_file_hooks& operator=(const config_file_hooks&) = delete;
    ~config_file_hooks();

    // By default no macro is defined and no command has a result.
    bool is_defined(const char* name) const;
    const char* get_value(const char* name) const;
    HookText eval_cmd(const char* command) const;

    // Whether the file `current` (null at the top level) may read `path`; by default it may.
    bool may_open(const char* current, const char* path, int depth) const;
    // By default V_fopen, and for reading alone V_fopen_data: only a regular file is read.
    FILE* open(const char* path, const char* mode) const;
    bool opens_by_default() const { return !callbacks_.open; }
    // Called before each node is written.
    void on_write(FILE* stream, const char* prefix, bool flat) const;

private:
    Callbacks callbacks_;
};

// `*hooks`, or for null the defaults.
const config_file_hooks& hooks_or_defaults(const config_file_hooks* hooks);
