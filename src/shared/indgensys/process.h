// This process: its identity, its share of the processor, waiting, and running other programs.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/socket.h"
#include "shared/gen_alloc.h"

uint32_t gen_getpid();
bool gen_process_alive(uint32_t pid);

bool gen_set_low_priority(bool low);
// The system ends the process at the limit. A limit that cannot be set ends the program.
void gen_set_cpu_time_limit(int32_t seconds);

// Run a command line, without a shell, and give its exit status, or -1 when there is none. With 'q'
// among the options the command gets no standard streams.
int32_t gen_system(const char* command_line, const char* options);
int32_t gen_system_plain(const char* command_line);

// The argument in double quotes, such that a child reads it back exactly.
HookText gen_quote_arg(const char* arg);
// Returns only on failure, with -1.
int gen_execvp_quoted(const char* program, const char* const* argv);

// All three give 0.
int gen_sleep(uint32_t seconds);
int gen_sleep_ms(uint32_t milliseconds);
int gen_yield();

// Waits until one of the first 64 sockets that are not kNoSocket can be read. Gives the
// milliseconds that it took, from 1 up to the time-out.
uint32_t gen_wait_sockets(uint32_t timeout_ms, int count, const platform::Socket* sockets);

time_t gen_time(time_t* out);

// Places for a product's own steps.
void gen_process_step();
int gen_process_step_zero();
int gen_process_step_echo(int argument);
