#include "shared/gen_fdset.h"

#include <algorithm>

#include "platform/clock.h"

namespace {

constexpr size_t kFirstBucketCount = 16;
constexpr int32_t kEndOfChain = gen_fdset_table::kEndOfChain;

void double_buckets(gen_fdset_table& table) {
    table.buckets.assign(std::max(2 * table.buckets.size(), kFirstBucketCount), kEndOfChain);
    for (int32_t index = 0; gen_fdset_table::Entry & entry : table.entries) {
        entry.next = kEndOfChain;
        *gen_fdset_table_find(table, entry.socket) = index++;
    }
}

}  // namespace

uint64_t gen_int_hash(int32_t value) {
    auto key = static_cast<uint64_t>(int64_t{value});
    key += ~(key << 15);
    key ^= key >> 10;
    key += key << 3;
    key ^= key >> 6;
    key += ~(key << 11);
    return key ^ key >> 16;
}

void gen_fdset_table_clear(gen_fdset_table& table) {
    std::ranges::fill(table.buckets, kEndOfChain);
    table.entries.clear();
}

int32_t* gen_fdset_table_find(gen_fdset_table& table, platform::Socket socket) {
    if (table.buckets.empty()) return nullptr;
    int32_t* link = &table.buckets[gen_int_hash(socket) & (table.buckets.size() - 1)];
    while (*link != kEndOfChain && table.entries[*link].socket != socket) {
        link = &table.entries[*link].next;
    }
    return link;
}

void gen_fdset_table_add(gen_fdset_table& table, platform::Socket socket, uint32_t mask) {
    if (table.entries.size() == table.buckets.size()) double_buckets(table);
    int32_t* link = gen_fdset_table_find(table, socket);
    if (*link != kEndOfChain) {
        table.entries[*link].mask |= mask;
        return;
    }
    *link = static_cast<int32_t>(table.entries.size());
    table.entries.push_back({socket, mask});
}

uint32_t gen_fdset_table_mask(gen_fdset_table& table, platform::Socket socket, uint32_t mask) {
    const int32_t* link = gen_fdset_table_find(table, socket);
    return link && *link != kEndOfChain ? table.entries[*link].mask & mask : 0;
}

void gen_fdset_reset(gen_fdset& set) {
    set.watches.clear();
    gen_fdset_table_clear(set.results);
}

void gen_fdset_add(platform::Socket socket, gen_fdset& set, uint32_t mask) {
    if (mask != 0) set.watches.push_back({socket, mask});
}

int gen_fdset_wait(gen_fdset& set, std::optional<std::chrono::microseconds> timeout) {
    gen_fdset_table_clear(set.results);
    if (set.watches.empty()) {
        if (timeout) platform::sleep_for(std::chrono::floor<std::chrono::milliseconds>(*timeout));
        return 0;
    }
    const int conditions = platform::wait_for_sockets(set.watches, timeout);
    if (conditions < 1) return conditions;
    for (const platform::SocketWatch& watch : set.watches) {
        if (watch.ready != 0) gen_fdset_table_add(set.results, watch.socket, watch.ready);
    }
    return conditions;
}

uint32_t gen_fdset_isready(platform::Socket socket, gen_fdset& set, uint32_t mask) {
    return gen_fdset_table_mask(set.results, socket, mask);
}
