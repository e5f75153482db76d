// Readiness sets: collect any number of sockets, wait for them once, then ask about each.
// Masks are made of platform::kSocketReadable, kSocketWritable and kSocketException.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/socket.h"

// A hash table from socket to mask that keeps its storage when it is cleared.
struct gen_fdset_table {
    static constexpr int32_t kEndOfChain = -1;

    struct Entry {
        platform::Socket socket = platform::kNoSocket;
        uint32_t mask = 0;
        int32_t next = kEndOfChain;
    };

    std::vector<int32_t> buckets;  // none, or a power of two
    std::vector<Entry> entries;
};

uint64_t gen_int_hash(int32_t value);

void gen_fdset_table_clear(gen_fdset_table& table);
// Adds the mask's bits to those the socket has.
void gen_fdset_table_add(gen_fdset_table& table, platform::Socket socket, uint32_t mask);
// The link that holds, or would hold, the index of the socket's entry; null without buckets.
int32_t* gen_fdset_table_find(gen_fdset_table& table, platform::Socket socket);
uint32_t gen_fdset_table_mask(gen_fdset_table& table, platform::Socket socket, uint32_t mask);

struct gen_fdset {
    std::vector<platform::SocketWatch> watches;
    gen_fdset_table results;
};

void gen_fdset_reset(gen_fdset& set);
void gen_fdset_add(platform::Socket socket, gen_fdset& set, uint32_t mask);
// The number of conditions that hold, 0 when the time ran out, or -1 with the reason left in
// platform::last_socket_error. An empty set sleeps for the time-out, if there is one.
int gen_fdset_wait(gen_fdset& set, std::optional<std::chrono::microseconds> timeout);
// Those of the mask's conditions that the socket reported in the last wait.
uint32_t gen_fdset_isready(platform::Socket socket, gen_fdset& set, uint32_t mask);
