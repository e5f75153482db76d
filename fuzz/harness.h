// What the fuzz targets share. Each defines run_input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/board/board.h"

// An input that is taken apart from the front. Past its end it gives zeros.
class FuzzInput {
public:
    explicit FuzzInput(std::string_view bytes) : rest_(bytes) {}

    bool empty() const { return rest_.empty(); }
    uint64_t number(size_t bytes);
    std::string_view bytes(size_t count);
    // Without its end.
    std::string_view line();
    std::string_view rest();

private:
    std::string_view rest_;
};

void run_input(FuzzInput input);

// One of a few small boards, by the low five bits.
test::BoardSetup board_for(uint8_t choice);

test::DatabaseDirectories example_database();

// The library rightly goes on for as long as a host says that chips are busy or blocks are large.
// The harness then ends the service, as a user would.
constexpr size_t kMostHostCalls = 1500;

// Ends the harness's own work when the library ended the link or sent what the board refuses.
template <typename Session>
void until_the_link_ends(Session session) {
    try {
        session();
    } catch (const test::ProtocolError&) {
        return;
    }
}
