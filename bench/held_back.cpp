// Requests that have to wait while the service waits for the host, each to be let through later.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "support/held_back_requests.h"

namespace {

void held_back_requests(benchmark::State& state) {
    const auto count = static_cast<uint32_t>(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        if (test::chain_held_back_requests(count).size() != count + 1) {
            throw std::runtime_error("a held-back request went astray");
        }
    }
}
BENCHMARK(held_back_requests)->Arg(10'000)->Arg(40'000);

}  // namespace
