#include "shared/gen_asprintf.h"

#include <gmock/gmock.h>

#include <string>

#include "support/captured_messages.h"

namespace {

TEST(Asprintf, KeepsEveryCharacterAroundTheEndOfTheStackArea) {
    for (const size_t length : {0u, 1021u, 1022u, 1023u, 5000u}) {
        const std::string text(length, 'x');
        EXPECT_EQ(gen_asprintf("%s%d", text.c_str(), 42).get(), text + "42");
    }
}

TEST(Asprintf, ReportsANullFormat) {
    test::CapturedMessages messages;
    EXPECT_EQ(gen_asprintf(nullptr), nullptr);
    EXPECT_THAT(messages.take(),
                testing::ElementsAre("error: [gen_asprintf]: Format was NULL (illegal)."));
}

}  // namespace
