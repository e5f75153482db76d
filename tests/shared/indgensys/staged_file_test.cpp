#include "shared/indgensys/staged_file.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/process.h"
#include "shared/configfile/config_file.h"
#include "shared/indgen/file_contents.h"
#include "shared/indgensys/file_copy.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/safe_io.h"
#include "shared/libcxxutil/ut_system/process.h"
#include "shared/libcxxutil/ut_system/spawn.h"
#include "support/attribute_files.h"
#include "support/build_output.h"
#include "support/captured_messages.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

using test::linux_status;

constexpr uint32_t kTypeBits = 0170000;
constexpr uint32_t kLinkType = 0120000;
constexpr uint32_t kPipeType = 0010000;
constexpr uint32_t kSocketType = 0140000;
constexpr uint32_t kPermissions = 07777;
constexpr uint32_t kSourceMode = 0640;
// What a stream opened for writing asks for.
constexpr uint32_t kStreamMode = 0666;

struct Writer {
    std::string name;
    std::function<bool(const std::string& destination)> write;
    std::string contents;
    uint32_t new_mode = 0;  // all that the umask lets through of it
    bool forced = false;
};

// Every writer of a file that the user asks for, each with what it writes. The destinations are on
// another volume than the sources, so that a move has to copy.
struct Writers {
    Writers() { test::change_mode(source, kSourceMode); }

    std::vector<Writer> all() const {
        const auto copy = [this](int (*copier)(const char*, const char*)) {
            return [this, copier](const std::string& to) {
                return copier(source.c_str(), to.c_str()) == 0;
            };
        };
        const auto move = [this](const std::string& to) {
            const std::string moving = here.write("moving", "copied\n");
            test::change_mode(moving, kSourceMode);
            return gen_move(moving.c_str(), to.c_str()) == 0;
        };
        const auto run = [this](const std::string& to) {
            return ut_run_to_file(("'" + probe + "' args run").c_str(), to.c_str()) == 0;
        };
        const auto attributes = [](const std::string& to) {
            config_file file("attributes");
            file.add_int32("x", 1);
            return file.write_file(to.c_str());
        };
        std::vector<Writer> all = {
            {"raw copy", copy(gen_copy_file_raw), "copied\n", 0600},
            {"copy", copy(gen_copy_file), "copied\n", kSourceMode},
            {"forced copy", copy(gen_copy_file_force), "copied\n", kSourceMode, true},
            {"run", run, "[run]", kStreamMode},
            {"attribute file", attributes, "x = 1\n", kStreamMode}};
        // Wine has the two volumes on one drive, and moves a file between them as a rename.
        if (!platform::windows_version()) all.push_back({"move", move, "copied\n", kSourceMode});
        return all;
    }

    // The replacing writers and those that append, each with what it writes into a new file.
    std::vector<Writer> every() const {
        std::vector<Writer> every = all();
        const auto append = [](const std::string& to) {
            return gen_append_to_file(to.c_str(), "%s\n", "copied") == 0;
        };
        const auto spawn = [this](const std::string& to) {
            platform::Child child = 0;
            if (!ut_spawn_to_file(("'" + probe + "' args run").c_str(), &child, nullptr, true,
                                  false, to.c_str(), false, nullptr)) {
                return false;
            }
            const std::optional<int32_t> status = platform::wait_for_child(child);
            platform::release_child(child);
            return status == 0;
        };
        every.push_back({"append", append, "copied\n", kStreamMode});
        every.push_back({"spawn", spawn, "[run]", kStreamMode});
        return every;
    }

    // For the other account, which then owns the sources.
    void handOverSources() const {
        test::give_to_other_user(here.path());
        test::give_to_other_user(source);
        test::change_mode(there.path(), 0755);
    }

    const test::TempDir here;
    const test::TempDir there{test::folder_on_another_volume()};
    const std::string source = here.write("source", "copied\n");
    const std::string probe = test::built_program("child_probe");
    // Such as those of the attribute file's directory macros.
    const test::CapturedMessages messages;
};

#ifndef _WIN32
// Without the warnings of the attribute file's directory macros.
std::vector<std::string> errors_in(std::vector<std::string> messages) {
    std::erase_if(messages, [](const std::string& text) { return !text.starts_with("error: "); });
    return messages;
}

struct stat stat_of(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
    return status;
}
#endif

std::string contents(const std::string& path) {
    return test::replaced(test::read_file(path), "\r\n", "\n");
}

class ReplacingAFile : public testing::Test {
protected:
    const Writers writers;
};

TEST_F(ReplacingAFile, EveryNameOfTheFileSeesTheNewContents) {
    if (!test::runs_on_linux_kernel()) return;
    for (const Writer& writer : writers.all()) {
        // Longer than what replaces it, which is all that the file holds then.
        test::write_file(writers.there / "file", "the old contents");
        test::make_hard_link(writers.there / "file", writers.there / "alias");
        EXPECT_TRUE(writer.write(writers.there / "file")) << writer.name;
        EXPECT_EQ(contents(writers.there / "alias"), writer.contents) << writer.name;
        EXPECT_EQ(contents(writers.there / "file"), writer.contents) << writer.name;

        test::write_file(writers.there / "target", "old");
        {
            const test::SymbolicLink link(writers.there / "target", writers.there / "link");
            const test::SymbolicLink dangling(writers.there / "ghost", writers.there / "dangling");
            EXPECT_TRUE(writer.write(writers.there / "link")) << writer.name;
            EXPECT_TRUE(writer.write(writers.there / "dangling")) << writer.name;
            for (const char* name : {"link", "dangling"}) {
                EXPECT_EQ(linux_status(writers.there / name).mode & kTypeBits, kLinkType)
                    << writer.name;
            }
        }
        EXPECT_EQ(contents(writers.there / "target"), writer.contents) << writer.name;
        EXPECT_EQ(contents(writers.there / "ghost"), writer.contents) << writer.name;
        for (const char* name : {"file", "alias", "target", "ghost"}) {
            std::filesystem::remove(writers.there / name);
        }
        EXPECT_TRUE(std::filesystem::is_empty(writers.there.path())) << writer.name;
    }
}

// Root may replace the file of another; the user may own a file of another group than new files
// get.
TEST_F(ReplacingAFile, AFileKeepsItsOwnerAndGroup) {
    if (!test::can_act_for_other_user()) return;
    for (const Writer& writer : writers.all()) {
        test::write_file(writers.there / "theirs", "old");
        test::give_to_other_user(writers.there / "theirs", test::Handing::Owner);
        test::write_file(writers.there / "grouped", "old");
        test::give_to_other_user(writers.there / "grouped", test::Handing::Group);
        for (const char* name : {"theirs", "grouped"}) {
            EXPECT_TRUE(writer.write(writers.there / name)) << writer.name;
            EXPECT_EQ(contents(writers.there / name), writer.contents) << writer.name;
        }
        EXPECT_EQ(linux_status(writers.there / "theirs").owner, test::kOtherUser) << writer.name;
        EXPECT_EQ(linux_status(writers.there / "grouped").group, test::kOtherUser) << writer.name;
        std::filesystem::remove(writers.there / "theirs");
        std::filesystem::remove(writers.there / "grouped");
    }
}

#ifdef _WIN32
// Another program has the file open, and lets others write it but not rename it.
TEST_F(ReplacingAFile, AFileInUseIsWrittenWhereItIs) {
    const test::StuckFile in_use(writers.there.path());
    for (const Writer& writer : writers.all()) {
        EXPECT_TRUE(writer.write(in_use.path())) << writer.name;
        EXPECT_EQ(contents(in_use.path()), writer.contents) << writer.name;
    }
}
#else
TEST_F(ReplacingAFile, ANewFileGetsTheModeOfItsWriterAndNoSetIdBits) {
    for (const mode_t mask : {022, 002}) {
        const mode_t umask_before = umask(mask);
        for (const Writer& writer : writers.all()) {
            EXPECT_TRUE(writer.write(writers.there / "new")) << writer.name;
            EXPECT_EQ(linux_status(writers.there / "new").mode & kPermissions,
                      writer.new_mode & ~mask)
                << writer.name << mask;
            std::filesystem::remove(writers.there / "new");
        }
        umask(umask_before);
    }

    constexpr uint32_t kSetIdMode = 06755;
    test::change_mode(writers.source, kSetIdMode);
    for (const auto copy : {gen_copy_file, gen_copy_file_force}) {
        for (int existing = 0; existing < 2; ++existing) {
            EXPECT_EQ(copy(writers.source.c_str(), (writers.there / "copy").c_str()), 0);
            EXPECT_EQ(linux_status(writers.there / "copy").mode & kPermissions, 0755u) << existing;
        }
    }
    // The raw copy keeps the mode of the file that it writes, as far as the system lets its writer
    // keep them: root keeps set-id bits.
    test::change_mode(writers.there / "copy", kSetIdMode);
    EXPECT_EQ(gen_copy_file_raw(writers.source.c_str(), (writers.there / "copy").c_str()), 0);
    const uint32_t kept = geteuid() == 0 ? kSetIdMode : 0755;
    EXPECT_EQ(linux_status(writers.there / "copy").mode & kPermissions, kept);
}

// Anyone may put a pipe in a folder that everybody writes. A writer refuses one that is neither
// its own nor the folder owner's there, as the system does, even while somebody reads it.
TEST_F(ReplacingAFile, APipeThatAStrangerPutInASharedFolderIsRefused) {
    if (!test::can_act_for_other_user()) return;
    const struct {
        const char* name;
        uint32_t mode;
        bool theirs;
        bool refused;
    } kFolders[] = {{"shared", 01777, false, true},
                    {"open to all", 0777, false, false},
                    {"their own", 01777, true, false},
                    {"a group's", 01770, false, false}};
    for (const auto& folder : kFolders) {
        const std::string path = writers.there / folder.name;
        std::filesystem::create_directory(path);
        test::change_mode(path, folder.mode);
        if (folder.theirs) test::give_to_other_user(path);
        const std::string pipe = path + "/pipe";
        const test::Fifo fifo(pipe);
        test::give_to_other_user(pipe);
        // A link of the user's own, in a folder of the user's own, leads to the same pipe.
        const test::SymbolicLink link(pipe, writers.there / "link");
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        for (const Writer& writer : writers.all()) {
            for (const std::string& name : {pipe, writers.there / "link"}) {
                EXPECT_EQ(writer.write(name), !folder.refused)
                    << writer.name << folder.name << name;
                char received[16] = {};
                const ssize_t count = read(reader, received, sizeof received);
                EXPECT_EQ(std::string(received, std::max<ssize_t>(count, 0)),
                          folder.refused ? "" : writer.contents)
                    << writer.name << folder.name << name;
            }
        }
        close(reader);
        EXPECT_EQ(linux_status(pipe).mode & kTypeBits, kPipeType) << folder.name;
    }
}

// What another account put in a folder that anyone may write and that has the sticky bit is not
// written through, whether or not the system itself keeps that rule; in a folder of that account's
// own it is theirs to offer.
TEST_F(ReplacingAFile, WhatAStrangerPutInASharedFolderIsNotWrittenThrough) {
    if (!test::can_act_for_other_user()) return;
    const std::string target = writers.there / "target";
    const std::string folder = writers.there / "shared";
    const struct Planting {
        const char* name;
        const char* kind;
        std::string destination;  // what the writer is given
        std::function<void(const std::string& entry)> plant;
        std::function<bool()> untouched;
    } kPlantings[] = {
        {"link", "link", folder + "/link",
         [&](const std::string& entry) { symlink(target.c_str(), entry.c_str()); },
         [&] { return contents(target) == "old"; }},
        {"link to nothing", "link", folder + "/link",
         [&](const std::string& entry) { symlink((target + "-new").c_str(), entry.c_str()); },
         [&] { return !std::filesystem::exists(target + "-new"); }},
        {"link on the way", "link", folder + "/link/file",
         [&](const std::string& entry) { symlink(writers.there.path().c_str(), entry.c_str()); },
         [&] { return !std::filesystem::exists(writers.there / "file"); }},
        {"file", "file", folder + "/link",
         [](const std::string& entry) {
             test::write_file(entry, "theirs");
             test::change_mode(entry, 0666);
         },
         [&] { return contents(folder + "/link") == "theirs"; }},
        {"socket", "socket", folder + "/link",
         [](const std::string& entry) {
             const int socket_end = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             entry.copy(address.sun_path, sizeof address.sun_path - 1);
             bind(socket_end, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             close(socket_end);
         },
         [&] { return (linux_status(folder + "/link").mode & kTypeBits) == kSocketType; }},
    };
    for (const bool theirs : {false, true}) {
        std::filesystem::create_directory(folder);
        test::change_mode(folder, 01777);
        if (theirs) test::give_to_other_user(folder);
        for (const Planting& planting : kPlantings) {
            const std::string entry = folder + "/link";
            for (const Writer& writer : writers.every()) {
                const std::string where = writer.name + ", " + planting.name;
                test::write_file(target, "old");
                planting.plant(entry);
                test::give_to_other_user(entry);
                test::CapturedMessages said;
                const bool written = writer.write(planting.destination);
                const int error = errno;
                if (theirs) {
                    // Only a socket cannot be opened at all; the forced copy replaces it.
                    EXPECT_EQ(written, planting.kind != std::string("socket") || writer.forced)
                        << where;
                    EXPECT_THAT(
                        said.take(),
                        testing::Not(testing::Contains(testing::StartsWith("error: refused"))))
                        << where;
                } else {
                    EXPECT_FALSE(written) << where;
                    EXPECT_EQ(error, EACCES) << where;
                    EXPECT_TRUE(planting.untouched()) << where;
                    EXPECT_THAT(
                        errors_in(said.take()),
                        testing::ElementsAre("error: refused to write " + planting.destination +
                                             ": " + entry + " is another user's " + planting.kind +
                                             " in a shared folder"))
                        << where;
                }
                std::filesystem::remove(entry);
                std::filesystem::remove(target + "-new");
                std::filesystem::remove(writers.there / "file");
            }
            // A move within the volume would only rename; it is refused all the same.
            const std::string moving = writers.there.write("moving", "moved");
            const test::CapturedMessages quiet;
            planting.plant(entry);
            test::give_to_other_user(entry);
            EXPECT_EQ(gen_move(moving.c_str(), planting.destination.c_str()) == 0, theirs)
                << planting.name;
            EXPECT_EQ(std::filesystem::exists(moving), !theirs) << planting.name;
            if (!theirs) {
                EXPECT_TRUE(planting.untouched()) << planting.name;
            }
            std::filesystem::remove(moving);
            std::filesystem::remove(entry);
            std::filesystem::remove(writers.there / "file");
        }
        std::filesystem::remove_all(folder);
    }
}

// A link that a stranger puts at the destination while the writer is busy, after it was judged,
// gets nothing through it: what is opened is judged again. The copies read a pipe that gives the
// rest of the source only once the copy has been staged beside the destination; the line that runs
// puts the link there itself.
TEST_F(ReplacingAFile, ALinkAStrangerPutsWhileTheWriterIsBusyIsNotWrittenThrough) {
    if (!test::can_act_for_other_user()) return;
    const std::string target = writers.there / "target";
    const std::string folder = writers.there / "shared";
    std::filesystem::create_directory(folder);
    test::change_mode(folder, 01777);
    const std::string destination = folder + "/link";
    const std::string slow = writers.here / "slow";
    const test::Fifo fifo(slow);
    const auto plant = [&] {
        symlink(target.c_str(), destination.c_str());
        test::give_to_other_user(destination);
    };
    const auto copy = [&](int (*copier)(const char*, const char*)) {
        return [&, copier] {
            std::thread feeding([&] {
                const int end = open(slow.c_str(), O_WRONLY);
                const std::string block(kFileBlockSize, 'x');
                EXPECT_EQ(write(end, block.data(), block.size()), ssize_t(block.size()));
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (std::filesystem::is_empty(folder) &&
                       std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                plant();
                EXPECT_EQ(write(end, "y", 1), 1);
                close(end);
            });
            const bool written = copier(slow.c_str(), destination.c_str()) == 0;
            feeding.join();
            return written;
        };
    };
    const std::string line = "/bin/sh -c \"ln -s " + target + " " + destination + " && chown -h " +
                             std::to_string(test::kOtherUser) + " " + destination + "\"";
    const struct {
        const char* name;
        std::function<bool()> write;
    } kWriters[] = {
        {"raw copy", copy(gen_copy_file_raw)},
        {"copy", copy(gen_copy_file)},
        {"forced copy", copy(gen_copy_file_force)},
        {"run", [&] { return ut_run_to_file(line.c_str(), destination.c_str()) == 0; }}};
    for (const auto& writer : kWriters) {
        test::write_file(target, "old");
        test::CapturedMessages said;
        EXPECT_FALSE(writer.write()) << writer.name;
        EXPECT_EQ(contents(target), "old") << writer.name;
        EXPECT_THAT(
            errors_in(said.take()),
            testing::ElementsAre("error: refused to write " + destination + ": " + destination +
                                 " is another user's link in a shared folder"))
            << writer.name;
        EXPECT_EQ(linux_status(destination).mode & kTypeBits, kLinkType) << writer.name;
        EXPECT_THAT(std::vector(std::filesystem::directory_iterator(folder), {}),
                    testing::SizeIs(1))
            << writer.name;
        std::filesystem::remove(destination);
    }
}

// The copy waits in the temporary directory while the pipe takes it; a device's folder, such as
// the system's own, gets no file of ours.
TEST_F(ReplacingAFile, APipeGetsTheBytesAndItsFolderNothingElse) {
    const std::string large = writers.here.write("large", std::string(200'000, 'x'));
    const test::TempDir folder;
    const std::string pipe = folder / "pipe";
    const test::Fifo fifo(pipe);
    int copied = -1;
    std::thread copying([&] { copied = gen_copy_file_raw(large.c_str(), pipe.c_str()); });
    // Waits for the copy to open the pipe.
    const int reader = open(pipe.c_str(), O_RDONLY);
    char block[4096];
    ssize_t count = read(reader, block, sizeof block);
    size_t received = std::max<ssize_t>(count, 0);
    const auto names = std::distance(std::filesystem::directory_iterator(folder.path()), {});
    while ((count = read(reader, block, sizeof block)) > 0) received += static_cast<size_t>(count);
    copying.join();
    close(reader);
    EXPECT_EQ(names, 1);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(received, 200'000u);
}

// Such as an access list that lets another account write the file.
TEST_F(ReplacingAFile, AFileKeepsItsExtendedAttributes) {
    constexpr char kName[] = "user.kept";
    constexpr char kValue[] = "value";
    const std::string file = writers.there / "file";
    for (const Writer& writer : writers.all()) {
        test::write_file(file, "old");
        if (setxattr(file.c_str(), kName, kValue, sizeof kValue, 0) != 0) {
            GTEST_SKIP() << "no extended attributes on " << writers.there.path();
        }
        EXPECT_TRUE(writer.write(file)) << writer.name;
        EXPECT_EQ(contents(file), writer.contents) << writer.name;
        char value[sizeof kValue] = {};
        EXPECT_EQ(getxattr(file.c_str(), kName, value, sizeof value), ssize_t{sizeof kValue})
            << writer.name;
        EXPECT_STREQ(value, kValue) << writer.name;
        std::filesystem::remove(file);
    }
}

// A file system of a few pages of its own, for as long as this lives; or of as many as there are,
// without extended attributes, from "ramfs". Only root may mount one.
class SmallVolume {
public:
    explicit SmallVolume(const char* type = "tmpfs") {
        if (mount(type, folder.path().c_str(), type, 0, "size=64k") != 0) {
            error = std::strerror(errno);
        }
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    ~SmallVolume() {
        if (error.empty()) umount2(folder.path().c_str(), MNT_DETACH);
    }

    // Lets a file take all but that many pages.
    void leaveFree(uint64_t pages) const {
        const int filler = open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        struct stat status {};
        fstat(filler, &status);
        const int64_t size = status.st_size + int64_t(freePages()) * kPage - int64_t(pages) * kPage;
        if (size > status.st_size) posix_fallocate(filler, 0, size);
        ftruncate(filler, size);
        close(filler);
    }
    uint64_t freePages() const {
        struct statvfs status {};
        statvfs(folder.path().c_str(), &status);
        return status.f_bavail * status.f_frsize / kPage;
    }

    static constexpr int64_t kPage = 4096;
    const test::TempDir folder;
    std::string error;  // why there is none
};

// A rename shows only in the file's number: an own file of one link takes the new contents so,
// keeping its mode, also where the file system has no extended attributes. A set-id bit would be
// lost by it, so such a file is written where it is.
TEST_F(ReplacingAFile, AnOwnFileIsRenamedOverOnlyWhereNothingWouldShow) {
    const SmallVolume plain("ramfs");
    std::vector<std::string> folders = {writers.there.path()};
    if (plain.error.empty()) folders.push_back(plain.folder.path());
    const struct {
        const char* name;
        uint32_t mode;
        bool renamed;
    } kFiles[] = {{"own", 0644, true}, {"set-group-id", 02644, false}};
    for (const std::string& folder : folders) {
        const std::string path = folder + "/file";
        for (const auto& file : kFiles) {
            for (const Writer& writer : writers.all()) {
                const std::string where = writer.name + ", " + file.name + ", " + folder;
                test::write_file(path, "old");
                test::change_mode(path, file.mode);
                const ino_t before = stat_of(path).st_ino;
                EXPECT_TRUE(writer.write(path)) << where;
                EXPECT_EQ(contents(path), writer.contents) << where;
                EXPECT_EQ(stat_of(path).st_ino != before, file.renamed) << where;
                // The copies give it the source's mode.
                EXPECT_EQ(linux_status(path).mode & kPermissions,
                          writer.new_mode == kSourceMode ? kSourceMode : file.mode)
                    << where;
                std::filesystem::remove(path);
            }
        }
    }
}

// The new contents need room of their own while the old ones still take theirs. A file written in
// place that cannot get it is left as it was; with it, the write goes through.
TEST_F(ReplacingAFile, AFullDiskKeepsTheOldContentsOfAFileWrittenInPlace) {
    const SmallVolume volume;
    if (!volume.error.empty()) GTEST_SKIP() << "no file system of its own: " << volume.error;
    const std::string large(20000, 'n');  // five pages, staged beside the file
    const std::string source = writers.here.write("large", large);
    const std::string probe = writers.probe;
    const auto copy = [&](int (*copier)(const char*, const char*)) {
        return
            [&, copier](const std::string& to) { return copier(source.c_str(), to.c_str()) == 0; };
    };
    const std::string hex = test::replaced(large, "n", "6e") + "\n";
    // A new file of a copy's is its staged file renamed; the others are written as any file is.
    const struct {
        const char* name;
        std::function<bool(const std::string& to)> write;
        std::string contents;
        bool renames_new = false;
    } kWriters[] = {
        {"raw copy", copy(gen_copy_file_raw), large, true},
        {"copy", copy(gen_copy_file), large, true},
        {"forced copy", copy(gen_copy_file_force), large, true},
        {"move",
         [&](const std::string& to) {
             test::write_file(writers.here / "moving", large);
             return gen_move((writers.here / "moving").c_str(), to.c_str()) == 0;
         },
         large, true},
        {"run",
         [&](const std::string& to) {
             return ut_run_to_file(("'" + probe + "' hex " + large.substr(0, 10000)).c_str(),
                                   to.c_str()) == 0;
         },
         hex.substr(hex.size() - 20001)},
        {"attribute file",
         [&](const std::string& to) {
             config_file file("attributes");
             file.add_str("x", large.substr(0, 19990).c_str());
             return file.write_file(to.c_str());
         },
         "x = \"" + large.substr(0, 19990) + "\"\n"},
    };
    const std::string old(SmallVolume::kPage, 'o');
    const std::string file = volume.folder / "file";
    test::write_file(file, old);
    test::make_hard_link(file, volume.folder / "alias");
    for (const auto& writer : kWriters) {
        // Five pages for the staged contents, three of the four more that the file needs.
        volume.leaveFree(8);
        EXPECT_FALSE(writer.write(file)) << writer.name;
        EXPECT_EQ(test::read_file(volume.folder / "alias"), old) << writer.name;
        EXPECT_EQ(test::read_file(file), old) << writer.name;
        EXPECT_EQ(volume.freePages(), 8u) << writer.name;

        // A new name that cannot have its contents is not left behind.
        EXPECT_EQ(writer.write(volume.folder / "new"), writer.renames_new) << writer.name;
        EXPECT_EQ(std::filesystem::exists(volume.folder / "new"), writer.renames_new)
            << writer.name;
        std::filesystem::remove(volume.folder / "new");

        volume.leaveFree(9);
        EXPECT_TRUE(writer.write(file)) << writer.name;
        EXPECT_EQ(test::read_file(volume.folder / "alias"), writer.contents) << writer.name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(volume.folder.path()), {}), 3)
            << writer.name;
        test::write_file(file, old);
    }
}

TEST_F(ReplacingAFile, AReaderThatNeverReadsCannotHoldAWriterForEver) {
    const std::string large = writers.here.write("large", std::string(200'000, 'x'));
    const std::string pipe = writers.there / "pipe";
    const test::Fifo fifo(pipe);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::function<int()> kWriters[] = {
        [&] { return gen_copy_file_raw(large.c_str(), pipe.c_str()); },
        [&] { return gen_append_to_file(pipe.c_str(), "%s", std::string(200'000, 'x').c_str()); },
    };
    for (const auto& write : kWriters) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(write(), -1);
        EXPECT_EQ(errno, ETIMEDOUT);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(platform::kStalledPipeLimitMs));
        EXPECT_LT(waited, std::chrono::milliseconds(platform::kStalledPipeLimitMs + 5000));
        EXPECT_EQ(linux_status(pipe).mode & kTypeBits, kPipeType);
        char block[4096];
        while (read(reader, block, sizeof block) > 0) {
        }
    }
    close(reader);
}

// A pipe that nobody reads would take the bytes nowhere, or keep its writer waiting for a reader.
TEST_F(ReplacingAFile, APipeThatNobodyReadsFailsEveryWriterAtOnce) {
    const std::string pipe = writers.there / "pipe";
    for (const Writer& writer : writers.every()) {
        const test::Fifo fifo(pipe);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(writer.write(pipe), writer.forced) << writer.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << writer.name;
        // The forced copy puts a file in its place.
        EXPECT_EQ(linux_status(pipe).mode & kTypeBits, writer.forced ? kModeRegular : kPipeType)
            << writer.name;
    }
}
#endif

// Run as the other account on POSIX, where root writes every file. Windows protects a file by its
// read-only attribute, from everybody.
TEST_IN_FRESH_PROCESS(ReplacingAnOwnFile, AProtectedFileIsRefusedUnlessForced) {
#ifndef _WIN32
    if (!test::can_act_for_other_user()) return;
#endif
    const Writers writers;
    const std::string own = writers.there / "own";
    std::filesystem::create_directory(own);
#ifndef _WIN32
    writers.handOverSources();
    test::give_to_other_user(own);
#endif
    const std::string file = own + "/file";
    for (const Writer& writer : writers.all()) {
        test::write_file(file, "old");
#ifndef _WIN32
        test::give_to_other_user(file);
        const test::ActingAsOtherUser other;
#endif
        gen_chmod_clear_write(file.c_str(), 0);
        EXPECT_EQ(writer.write(file), writer.forced) << writer.name;
        EXPECT_EQ(contents(file), writer.forced ? writer.contents : "old") << writer.name;
        gen_remove_file(file.c_str());
    }
}

#ifndef _WIN32  // Windows folders have no such permissions
TEST_IN_FRESH_PROCESS(ReplacingAnOwnFile, AWritableFileInAFolderOfAnotherIsWrittenWhereItIs) {
    if (!test::can_act_for_other_user()) return;
    const Writers writers;
    writers.handOverSources();
    const std::string file = writers.there / "file";
    for (const Writer& writer : writers.all()) {
        test::write_file(file, "old");
        test::give_to_other_user(file);
        {
            const test::ActingAsOtherUser other;
            EXPECT_TRUE(writer.write(file)) << writer.name;
        }
        EXPECT_EQ(contents(file), writer.contents) << writer.name;
        EXPECT_EQ(linux_status(file).owner, test::kOtherUser) << writer.name;
    }
}

// The system's temporary folder is root's, and a user's own pipe there is the user's to write.
TEST_IN_FRESH_PROCESS(ReplacingAnOwnFile, AnOwnPipeInASharedFolderOfAnotherIsWritten) {
    if (!test::can_act_for_other_user()) return;
    const Writers writers;
    writers.handOverSources();
    const std::string folder = writers.there / "shared";
    std::filesystem::create_directory(folder);
    test::change_mode(folder, 01777);
    const std::string pipe = folder + "/pipe";
    const test::Fifo fifo(pipe);
    test::give_to_other_user(pipe);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const Writer& writer : writers.every()) {
        {
            const test::ActingAsOtherUser other;
            EXPECT_TRUE(writer.write(pipe)) << writer.name;
        }
        char received[16] = {};
        const ssize_t count = read(reader, received, sizeof received);
        EXPECT_EQ(std::string(received, std::max<ssize_t>(count, 0)), writer.contents)
            << writer.name;
    }
    close(reader);
}
#endif

}  // namespace
