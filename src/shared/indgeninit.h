// The start-up steps that have to wait for the program's path.
#pragma once

#include "shared/program_name.h"

extern constinit bool gen_switches_initialized;

// A caller sets this beforehand to keep gen_init from asking the host for a log buffer.
extern constinit bool gen_log_init_done;

// Starts sockets and sets the program's name and path from argv[0], the switches (on the first call
// only; their arguments are taken out of argv) and the mode for gen_viewpathing.
void gen_init(bool flag, int* argc, char** argv, int hook_argument, int viewpath_mode);

// For a library, whose path stands for the whole command line.
void gen_init_service(const char* library_path, int hook_argument, int viewpath_mode);

// Also writes the command line to the host log.
void gen_init_log_args(int* argc, char** argv, int hook_argument, int viewpath_mode);

// Stops sockets and viewpathing. Only the first call does anything.
void gen_destruct();

void gen_set_memory_priority();
void gen_log_init();

// Places for a product's own steps.
void gen_init_hook(const char* path, int hook_argument);
void gen_destruct_qvx();
int gen_hook_zero();
int gen_hook_zero_arg(int argument);
