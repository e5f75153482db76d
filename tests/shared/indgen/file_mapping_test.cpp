#include "shared/indgen/file_mapping.h"

#include <gmock/gmock.h>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

constexpr uint64_t kOffset = 65536 + 7;

class FileMapping : public testing::Test {
protected:
    char* map(uint64_t length, bool read_only, bool copy_on_write, uint64_t offset = kOffset) {
        return static_cast<char*>(
            gen_map_file(path.c_str(), length, offset, read_only, copy_on_write, &record));
    }

    const test::TempDir temp;
    const std::string start = std::string(kOffset, '.');
    const std::string path = temp.write("file", start + "window");
    gen_map_record* record = nullptr;
};

TEST_F(FileMapping, AWindowMayStartAnywhere) {
    const char* window = map(6, true, false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string(window, 6), "window");
    EXPECT_EQ(record->length, 7u + 6);
    EXPECT_EQ(gen_unmap_file(record), 0);
}

TEST_F(FileMapping, WritesReachTheFileUnlessCopiedOnWrite) {
    std::memcpy(map(6, false, true), "hidden", 6);
    gen_unmap_file(record);
    EXPECT_EQ(test::read_file(path), start + "window");

    std::memcpy(map(8, false, false), "extended", 8);
    gen_unmap_file(record);
    EXPECT_EQ(test::read_file(path), start + "extended");
}

TEST_F(FileMapping, FailuresLeaveNoRecord) {
    EXPECT_EQ(map(7, true, false), nullptr);
    EXPECT_EQ(map(8, false, false, UINT64_MAX - 3), nullptr);
    EXPECT_EQ(gen_map_file((temp / "missing").c_str(), 1, 0, true, false, &record), nullptr);
    EXPECT_EQ(gen_unmap_file(record), -1);
    EXPECT_EQ(test::read_file(path), start + "window");
}

}  // namespace
