// Reading a chip database, by its number of entries.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "shared/configfile/config_file.h"
#include "shared/gen_format.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kEntry = R"(
    chip%d {
        name = "Chip %d"
        mid = 0x01; did = %#x; fdi = "8,16"
        geometry {
            boot { count = 8; size = "8KB" }
            main { count = 63; size = "64KB" }
        }
        command_set { type = "amd"; unlock_bypass = yes; buf_size = 32 }
    }
)";

void read_database(benchmark::State& state) {
    const auto entries = static_cast<int>(state.range(0));
    std::string text = "jedec_chips {";
    // The number goes in three times, the last in hex: entry 10 is chip10, named "Chip 10", with
    // did = 0xa. The brace opened above is closed when the file is written.
    for (int i = 1; i <= entries; ++i) text += format_text(kEntry, i, i, i);
    const test::TempDir dir;
    const std::string path = dir.write("chips.odb", text + "}\n");
    const std::string last = format_text("chip%d", entries);
    for ([[maybe_unused]] auto _ : state) {
        auto database = std::make_unique<config_file>("flash chips");
        // Both the reading and the lookup are timed. Finding the last entry shows that the file
        // was read to its end.
        if (!database->read_file(path.c_str()) ||
            !database->find_child("jedec_chips")->find_child(last.c_str())) {
            throw std::runtime_error("the database was not read");
        }
        // The library reads its database once, into a heap that no earlier tree has fragmented.
        state.PauseTiming();
        // Freeing the tree is left out of the time, and trimming comes after it because only freed
        // memory can go back to the system.
        database.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
}
BENCHMARK(read_database)->Arg(500)->Arg(5000);

}  // namespace
