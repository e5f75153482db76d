#include "shared/indgen/file_status.h"

#include <gmock/gmock.h>
#include <cerrno>
#include <string>

#include "shared/indgen/file_open.h"
#include "shared/indgensys/files.h"
#include "shared/libvp.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace {

TEST(FileStatus, DescribesAFileAndClearsTheRecordWithoutOne) {
    const test::TempDir temp;
    const std::string path = temp.write("file", "12345");
    ASSERT_EQ(gen_set_file_times(path.c_str(), 1'000'000'000, 1'100'000'000, false), 0);
    gen_stat_record record;
    ASSERT_EQ(gen_stat(path.c_str(), &record), 0);
    EXPECT_TRUE(record.isRegular());
    EXPECT_EQ(record.size, 5);
    EXPECT_EQ(record.modification_time, 1'100'000'000);

    EXPECT_EQ(gen_stat((temp / "missing").c_str(), &record), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(record.mode | record.size | record.modification_time, 0);
}

TEST(FileStatus, SizesBeyond32Bits) {
    constexpr int64_t kSize = (int64_t{1} << 32) + 5;
    const test::TempDir temp;
    const std::string path = temp.write("sparse", "");
    const OwnedDescriptor file(gen_open(path.c_str(), kOpenReadWrite, 0));
    ASSERT_EQ(gen_lseek64(file.get(), kSize - 1, SEEK_SET), kSize - 1);
    ASSERT_EQ(platform::write_file(file.get(), "x", 1), 1);

    EXPECT_EQ(gen_file_size64(path.c_str()), kSize);
    EXPECT_EQ(gen_file_size(path.c_str()), -1);
    gen_stat_record record;
    EXPECT_EQ(gen_plain_fstat(file.get(), &record), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(record.size32, 5u);

    EXPECT_EQ(gen_truncate_file(path.c_str(), 3), 0);
    EXPECT_EQ(gen_file_size(path.c_str()), 3);
}

TEST(FileStatus, StandInsDoNothing) {
    EXPECT_EQ(gen_unsupported_file_op(nullptr, "x"), -1);
    const HookText block = hook_text("kept");
    EXPECT_EQ(gen_free_noop_file(block.get()), block.get());
    EXPECT_STREQ(block.get(), "kept");
}

TEST(FileStatus, TheVolumeSerialDoesNotFollowTheWorkingDirectory) {
    uint64_t first = 1;
    uint64_t second = 2;
    EXPECT_TRUE(gen_volume_serial(&first));
    const test::TempDir temp;
    const test::WorkingDirectory inside(temp.path());
    EXPECT_TRUE(gen_volume_serial(&second));
    EXPECT_EQ(first, second);
}

}  // namespace
