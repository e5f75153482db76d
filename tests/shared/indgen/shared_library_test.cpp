#include "shared/indgen/shared_library.h"

#include <gmock/gmock.h>
#include <string>
#include <vector>

#include "shared/gen_switch.h"
#include "shared/indgensys/environment.h"
#include "support/build_output.h"
#include "support/captured_log.h"
#include "support/captured_messages.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace {

using testing::ElementsAre;

TEST_IN_FRESH_PROCESS(SharedLibrary, LoadsResolvesAndCloses) {
    test::CapturedLog log;
    const std::string path = test::built_library("jedecflash");
    void* library = qvx_open_shared_library(path.c_str());
    ASSERT_NE(library, nullptr) << qvx_shared_library_error();
    std::vector<std::string> scopes;
    for (const test::LogRecord& record : log.take()) {
        if (!record.text.empty()) scopes.push_back(record.text);
    }
    EXPECT_THAT(scopes, ElementsAre("qvx_open_shared_library: " + path,
                                    "qvx_open_shared_library: GSwitch_RegisterSharedLibrary",
                                    "qvx_open_shared_library: QVXLog_RegisterSharedLibrary"));

    test::CapturedMessages messages;
    void* version =
        qvx_resolve_shared_library_func(library, "VARNO_GetSharedLibraryLoggingVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(reinterpret_cast<decltype(&VARNO_GetSharedLibraryLoggingVersion)>(version)(), 4);
    EXPECT_EQ(qvx_get_shared_library_func_ptr(library, "gen_init"), nullptr);
    EXPECT_EQ(qvx_resolve_shared_library_func(nullptr, "malloc"), nullptr);
    EXPECT_THAT(messages.take(), ElementsAre("error: Could not resolve \"malloc\""));
    // Opened twice, because unloading would strand the spare memory of the library's C++ runtime.
    EXPECT_EQ(qvx_open_shared_library(path.c_str()), library);
    EXPECT_TRUE(qvx_close_shared_library(library));
    EXPECT_FALSE(qvx_close_shared_library(nullptr));
}

TEST_IN_FRESH_PROCESS(SharedLibrary, IsGivenOurSwitchArguments) {
    char name[] = "tool";
    char setting[] = "-QVXXSampleGSwitch";
    char* argv[] = {name, setting, nullptr};
    int argc = 2;
    GSwitch_Init(&argc, argv);
    // A library that gets the argument puts the variable back for its own children.
    gen_setenv("QVX_GSW_SampleGSwitch", nullptr);
    ASSERT_NE(qvx_open_shared_library(test::built_library("jedecflash").c_str()), nullptr);
    EXPECT_STREQ(gen_getenv("QVX_GSW_SampleGSwitch"), "1");
}

TEST(SharedLibrary, AFailureIsExplainedOnce) {
    const test::TempDir temp;
    qvx_shared_library_error();
    const std::string no_error = qvx_shared_library_error();
    for (const std::string& path : {temp / std::string(200, 'm'), temp.write("text.dll", "text")}) {
        EXPECT_EQ(qvx_open_shared_library(path.c_str()), nullptr);
        const std::string reason = qvx_shared_library_error();
        EXPECT_NE(reason, no_error);
        EXPECT_THAT(reason.size(), testing::AllOf(testing::Gt(0u), testing::Lt(100u)));
        EXPECT_EQ(qvx_shared_library_error(), no_error);
    }
}

}  // namespace
