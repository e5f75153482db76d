#include "shared/gen_lockfile.h"

#include <gmock/gmock.h>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/host.h"
#include "shared/gen_alloc.h"
#include "shared/gen_clock.h"
#include "shared/gen_format.h"
#include "shared/indgen/file_status.h"
#include "shared/indgensys/file_modes.h"
#include "shared/indgensys/files.h"
#include "shared/indgensys/process.h"
#include "shared/libcxxutil/ut_system/command.h"
#include "shared/scoped.h"
#include "support/build_output.h"
#include "support/captured_log.h"
#include "support/captured_messages.h"
#include "support/file_faults.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

constexpr uint32_t kNobody = 0x7FFFFFF0;
constexpr int kStaleLimit = 60;

std::string word(uint32_t value) {
    return {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
}

std::string lock_content(uint32_t pid, const std::string& identity) {
    return word(pid) + word(identity.size() + 1) + identity + '\0';
}

std::string this_machine() {
    uint64_t serial = 0;
    gen_volume_serial(&serial);
    return format_text("Disk%I64x", serial);
}

class LockFile : public testing::Test {
protected:
    UTCommand& start(std::vector<const char*> arguments) {
        UTCommand& child = children.emplace_back(arguments.data(), arguments.size());
        child.insertArg(test::built_program("child_probe").c_str(), 0);
        child.setCollectStdout(true);
        EXPECT_TRUE(child.execute());
        return child;
    }

    bool canLock(int timeout, int stale) {
        GenLock* lock = nullptr;
        bool hard_error = true;
        const bool locked = gen_lockfile(path.c_str(), &lock, timeout, stale, &hard_error);
        EXPECT_FALSE(hard_error);
        EXPECT_EQ(gen_unlockfile(lock), locked);
        return locked;
    }

    void setAge(int seconds) {
        // Near a limit, the test has to be done before the clock moves on.
        if (seconds == kStaleLimit || seconds == kStaleLimit + 1) {
            for (const time_t now = std::time(nullptr); std::time(nullptr) == now;) {
                gen_sleep_ms(5);
            }
        }
        const time_t then = std::time(nullptr) - seconds;
        gen_set_file_times(lock_file.c_str(), then, then, false);
    }

    test::TempDir dir;
    std::string path = dir / "data.txt";
    std::string lock_file = dir / "data.lock";
    std::deque<UTCommand> children;
};

TEST_F(LockFile, ContendersNeverHoldItTogether) {
    test::write_file(path, "0");
    test::write_file(lock_file, "bad");
    setAge(10);
    for (int i = 0; i < 6; ++i) start({"count", path.c_str(), "20"});
    for (UTCommand& child : children) {
        child.wait(-1);
        EXPECT_EQ(child.exitStatus(), 0);
    }
    EXPECT_EQ(test::read_file(path), "120");
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

// A contender that looks at a new file before its creator has locked it must not leave it behind
// unheld: with no age limit, nobody could ever take the lock again.
TEST_F(LockFile, ANewFileLookedAtByAContenderIsStillTaken) {
    for (int i = 0; i < 4; ++i) start({"contend", path.c_str(), "1000"});
    for (UTCommand& child : children) {
        child.wait(-1);
        EXPECT_EQ(child.exitStatus(), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

TEST_F(LockFile, ALiveOwnerKeepsItAndADeadOneLosesIt) {
    test::CapturedMessages messages;
    UTCommand& owner = start({"hold", path.c_str()});
    ASSERT_STREQ(owner.readStdoutLine(-1).get(), "held");
    const std::string owners = lock_content(owner.getChildPid(true), this_machine());
#ifndef _WIN32
    EXPECT_EQ(test::read_file(lock_file), owners);
#endif
    // However old its file, a lock that is held is neither broken nor taken.
    setAge(100);
    const int64_t start = ut_tick_count();
    EXPECT_FALSE(canLock(2, 60));
    EXPECT_GE(ut_ticks_between(start, ut_tick_count()), 900);
    EXPECT_FALSE(canLock(kLockSingleTry, 0));
    EXPECT_TRUE(std::filesystem::exists(lock_file));
#ifndef _WIN32
    EXPECT_EQ(test::read_file(lock_file), owners);
#endif

    owner.terminate();
    owner.wait(-1);
    EXPECT_TRUE(canLock(kLockSingleTry, kLockNoAgeLimit));
    EXPECT_THAT(messages.take(), testing::IsEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(LockFile, ExitReleasesIt) {
    UTCommand& owner = start({"lock-and-exit", path.c_str()});
    owner.wait(-1);
    EXPECT_STREQ(owner.readStdoutLine(0).get(), "held");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(LockFile, AFileLeftBehindIsJudgedByOwnerAndAge) {
    const struct {
        std::string content;
        int age;
        bool taken;
        std::string warning;
        int stale = kStaleLimit;
    } cases[] = {
        {lock_content(kNobody, this_machine()), 0, true, ""},
        {lock_content(gen_getpid(), this_machine()), 0, false, ""},
        {lock_content(kNobody, "Elsewhere"), 50, false, ""},
        {lock_content(kNobody, "Elsewhere"), kStaleLimit, false, ""},
        {lock_content(8, "Elsewhere"), kStaleLimit + 1, true,
         "from pid 8, on " + lock_file + ". It is 61"},
        {lock_content(7, "Elsewhere"), 100, true, "from pid 7, on " + lock_file + ". It is 10"},
        {word(kNobody) + word(0xFFFFFFFF) + this_machine(), 0, false, ""},
        {"abc", 100, true, "on " + lock_file + ". It is more than 60 seconds old."},
        // With no age limit, only a dead owner loses it.
        {lock_content(7, "Elsewhere"), 100000, false, "", kLockNoAgeLimit},
        {"abc", 100000, false, "", kLockNoAgeLimit},
        {lock_content(kNobody, this_machine()), 100000, true, "", kLockNoAgeLimit},
    };
    // A length that the file cannot hold is not taken at its word.
    static size_t largest_block = 0;
    const ScopedValue measured(gen_alloc_hooks.allocate_zeroed, [](size_t count, size_t size) {
        largest_block = std::max(largest_block, count * size);
        return gen_calloc(count, size);
    });
    for (const auto& c : cases) {
        test::CapturedMessages messages;
        test::write_file(lock_file, c.content);
        setAge(c.age);
        largest_block = 0;
        EXPECT_EQ(canLock(kLockSingleTry, c.stale), c.taken) << &c - cases;
        EXPECT_LT(largest_block, 4096U) << &c - cases;
        if (c.warning.empty()) {
            EXPECT_THAT(messages.take(), testing::IsEmpty());
        } else {
            EXPECT_THAT(
                messages.take(),
                testing::ElementsAre(testing::StartsWith("warning: Breaking lock " + c.warning)));
        }
    }
}

// The guard is a lock like any other, and the host's log shows it as one.
TEST_F(LockFile, OnlyTheHolderOfTheGuardRemovesADeadOwnersFile) {
    test::write_file(lock_file, lock_content(kNobody, this_machine()));
    const std::string guard_path = lock_file + "._rlock";
    GenLock* guard = nullptr;
    ASSERT_TRUE(gen_lockfile_simple(guard_path.c_str(), &guard, 0, kLockNoAgeLimit));
    test::CapturedLog log;
    EXPECT_FALSE(canLock(kLockSingleTry, 60));
    EXPECT_THAT(log.takeTexts("gen_lockfile"),
                testing::ElementsAre(path, guard_path, "lock failed", "lock failed"));
    gen_unlockfile(guard);
    EXPECT_TRUE(canLock(kLockSingleTry, 60));
    EXPECT_THAT(log.takeTexts("gen_lockfile"),
                testing::ElementsAre("unlocked", path, guard_path, "locked", "unlocked", "locked",
                                     "unlocked"));
}

// Another process may break the same old file, and take the lock anew, between the look at the
// file and its removal: the new holder's file is left to it.
TEST_F(LockFile, ALockTakenAnewWhileItsOldFileIsBrokenIsLeftToItsHolder) {
    test::write_file(lock_file, lock_content(7, "Elsewhere"));
    setAge(100);
    static const std::string* locked = nullptr;
    static const std::string* old_file = nullptr;
    static bool taken_anew = false;
    static GenLock* successor = nullptr;
    const ScopedValue<const std::string*> locking(locked, &path);
    const ScopedValue<const std::string*> breaking_file(old_file, &lock_file);
    const ScopedValue once(taken_anew, false);
    // The warning that the old file is being broken comes just before its removal.
    const ScopedValue breaking(gen_message_hooks, {[](uint32_t, const char*, va_list) {
                                                       if (std::exchange(taken_anew, true)) return;
                                                       std::filesystem::remove(*old_file);
                                                       gen_lockfile_simple(
                                                           locked->c_str(), &successor,
                                                           kLockSingleTry, kLockNoAgeLimit);
                                                   },
                                                   nullptr, gen_message_hooks.print});
    EXPECT_FALSE(canLock(kLockSingleTry, kStaleLimit));
    ASSERT_NE(successor, nullptr);
    EXPECT_TRUE(std::filesystem::exists(lock_file));
#ifndef _WIN32  // where nobody else may open a held file
    EXPECT_EQ(test::read_file(lock_file), lock_content(gen_getpid(), this_machine()));
#endif
    EXPECT_TRUE(gen_unlockfile(std::exchange(successor, nullptr)));
}

#ifdef _WIN32  // on Linux, a file's own mode does not keep it from being removed
TEST_F(LockFile, AStaleFileThatCannotBeRemovedIsAHardErrorAndLeavesNoGuard) {
    test::CapturedMessages messages;
    test::write_file(lock_file, lock_content(kNobody, this_machine()));
    gen_chmod_clear_write(lock_file.c_str(), 0);
    GenLock* lock = nullptr;
    bool hard_error = false;
    EXPECT_FALSE(gen_lockfile(path.c_str(), &lock, kLockSingleTry, 60, &hard_error));
    EXPECT_TRUE(hard_error);
    EXPECT_THAT(messages.take(),
                testing::ElementsAre("warning: Unable to remove stale lock file: " + lock_file +
                                     " (errno=5)"));
    gen_chmod_add_write(lock_file.c_str(), 0);
    EXPECT_TRUE(canLock(kLockSingleTry, 60));
}
#endif

// Whatever another user may have put at the name is refused at once, whatever the time-out, and
// left as it is. A pipe would have kept the call waiting for ever. The same holds at the name of
// the guard that a dead owner's lock is removed under: that lock could never be recovered.
TEST_F(LockFile, WhatIsNotARegularFileIsAHardErrorAndIsLeftAlone) {
    if (!test::runs_on_linux_kernel()) GTEST_SKIP() << "pipes and links are made on Linux";
    const bool other_user = test::can_act_for_other_user();
    if (other_user) test::change_mode(dir.path(), 01777);
    const std::string target = dir.write("target", "theirs");
    const std::string dead_lock = lock_content(kNobody, this_machine());
    int count = 0;
    // Each in a lock file of its own, as Wine may not remove a pipe or a link.
    const auto refused = [&](const std::string& what, auto make) {
        for (const bool at_guard : {false, true}) {
            const std::string name = dir / ("case" + std::to_string(++count));
            const std::string lock_name = name + ".lock";
            const std::string refused_name = at_guard ? lock_name + ".lock" : lock_name;
            if (at_guard) test::write_file(lock_name, dead_lock);
            make(refused_name);
            if (other_user) test::give_to_other_user(refused_name);
            const std::string place = what + (at_guard ? " at the guard's name" : "");
            test::CapturedMessages messages;
            int untouched_place = 0;
            GenLock* const untouched = reinterpret_cast<GenLock*>(&untouched_place);
            GenLock* lock = untouched;
            bool hard_error = false;
            const int64_t start = ut_tick_count();
            EXPECT_FALSE(gen_lockfile(name.c_str(), &lock, 5, kStaleLimit, &hard_error)) << place;
            EXPECT_LT(ut_ticks_between(start, ut_tick_count()), 2000) << place;
            EXPECT_TRUE(hard_error) << place;
            EXPECT_EQ(lock, untouched) << place;
            EXPECT_THAT(
                messages.take(),
                testing::ElementsAre("warning: Not a regular file, so no lock is taken with it: " +
                                     refused_name))
                << place;
            if (at_guard) {
                EXPECT_EQ(test::read_file(lock_name), dead_lock) << place;
            }
            EXPECT_EQ(test::read_file(target), "theirs") << place;
            EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << place;
        }
    };
    std::deque<test::Fifo> fifos;
    refused("a pipe", [&](const std::string& at) { fifos.emplace_back(at); });
    refused("a directory", [](const std::string& at) { std::filesystem::create_directory(at); });
#ifndef _WIN32  // Wine shows a link as what it leads to
    std::deque<test::SymbolicLink> links;
    for (const std::string& leads_to : {target, dir / "missing"}) {
        refused("a link to " + leads_to,
                [&](const std::string& at) { links.emplace_back(leads_to, at); });
    }
#endif
}

#ifndef _WIN32  // Windows keeps a user's files from others by their access lists
// Only a file of ours that nobody else may change is believed; any other is somebody else's lock,
// and the user is told once, over the whole wait, which file that is and whose.
TEST_F(LockFile, AFileOfAnotherUserIsNeverTakenForOursAndIsNamedOnce) {
    if (!test::can_act_for_other_user())
        GTEST_SKIP() << "only root can hand a file to another user";
    test::change_mode(dir.path(), 01777);
    const std::string content = lock_content(kNobody, this_machine());
    const std::string named_once = "warning: Lock file " + lock_file +
                                   " of user %s is not one that only this user may "
                                   "change, so the lock is left to its owner";
    // By name, as the system's own tools show an owner, or by number where the account has none.
    const auto account = [](uint32_t owner) {
        const passwd* found = getpwuid(owner);
        return found ? std::string(found->pw_name) : "id " + std::to_string(owner);
    };
    constexpr uint32_t kNoAccount = 0x7FFF0000;
    const struct {
        const char* what;
        uint32_t owner;
        uint32_t mode;
        int timeout;
        int stale;
    } cases[] = {
        {"another user's", test::kOtherUser, 0644, 1, kStaleLimit},
        {"another user's, that anyone may write", test::kOtherUser, 0666, 1, kStaleLimit},
        {"another user's, that nobody else may read", test::kOtherUser, 0600, kLockSingleTry,
         kStaleLimit},
        {"another user's, at one try", test::kOtherUser, 0644, kLockSingleTry, kStaleLimit},
        {"of a user id that no account has", kNoAccount, 0644, kLockSingleTry, kStaleLimit},
    };
    ASSERT_EQ(getpwuid(kNoAccount), nullptr);
    for (const auto& c : cases) {
        test::write_file(lock_file, content);
        if (c.owner == test::kOtherUser) test::give_to_other_user(lock_file);
        if (c.owner == kNoAccount) {
            ASSERT_EQ(chown(lock_file.c_str(), kNoAccount, -1), 0);
        }
        test::change_mode(lock_file, c.mode);
        setAge(100);
        test::CapturedMessages messages;
        EXPECT_FALSE(canLock(c.timeout, c.stale)) << c.what;
        EXPECT_EQ(test::read_file(lock_file), content) << c.what;
        EXPECT_THAT(messages.take(),
                    testing::ElementsAre(format_text(named_once.c_str(), account(c.owner).c_str())))
            << c.what;
        std::filesystem::remove(lock_file);
    }
}

// The user's own file, which others may have rewritten: only its age tells that it is stale, as
// what it says of its owner may be theirs. A file that the user alone may change is believed.
TEST_F(LockFile, AFileOfOursThatOthersMayChangeIsJudgedByItsAgeAloneAndNamedOnce) {
    const std::string dead_owner = lock_content(kNobody, this_machine());
    const std::string live_owner = lock_content(gen_getpid(), this_machine());
    const std::string breaking =
        "warning: Breaking lock on " + lock_file + ". It is more than 60 seconds old.";
    const struct {
        const char* what;
        uint32_t mode;
        const std::string& content;
        int age;
        int stale;
        bool taken;
        bool broken_by_age;
    } cases[] = {
        {"that the group may write, of a dead owner", 0664, dead_owner, 0, kStaleLimit, false},
        {"that all but the group may write, of a dead owner", 0646, dead_owner, 0, kStaleLimit,
         false},
        {"that only the group may write, of a dead owner", 0620, dead_owner, 0, kStaleLimit, false},
        {"that anyone may change, as a volume may show every file", 0777, dead_owner, 0,
         kStaleLimit, false},
        {"that the group may write, too old, of a live owner", 0664, live_owner, kStaleLimit + 1,
         kStaleLimit, true, true},
        {"that anyone may change, too old, of a dead owner", 0777, dead_owner, 100, kStaleLimit,
         true, true},
        {"that the group may write, at the limit", 0664, dead_owner, kStaleLimit, kStaleLimit,
         false},
        {"that anyone may write, with no age limit", 0666, dead_owner, 100000, kLockNoAgeLimit,
         false},
        {"that only we may write, of a dead owner", 0644, dead_owner, 0, kStaleLimit, true},
    };
    const std::string named =
        "warning: Lock file " + lock_file + " of user " +
        platform::account_name(geteuid()).value() +
        " is one that other users may change, so only its age tells whether it is stale";
    for (const auto& c : cases) {
        test::write_file(lock_file, c.content);
        test::change_mode(lock_file, c.mode);
        setAge(c.age);
        test::CapturedMessages messages;
        // Over a wait of a second as well, the user is told once.
        const int timeout = c.stale == kLockNoAgeLimit ? 1 : kLockSingleTry;
        EXPECT_EQ(canLock(timeout, c.stale), c.taken) << c.what;
        std::vector<std::string> told;
        if (c.mode != 0644) told.push_back(named);
        if (c.broken_by_age) told.push_back(breaking);
        EXPECT_EQ(messages.take(), told) << c.what;
        if (!c.taken) {
            EXPECT_EQ(test::read_file(lock_file), c.content) << c.what;
        }
        std::filesystem::remove(lock_file);
    }
}

// Another user's file is named by its owner even where this user may not read it.
TEST_F(LockFile, AnotherUsersFileThatWeMayNotReadIsNamedToAUserOtherThanRoot) {
    if (!test::can_act_for_other_user())
        GTEST_SKIP() << "only root can hand a file to another user";
    test::change_mode(dir.path(), 01777);
    test::write_file(lock_file, lock_content(kNobody, this_machine()));
    test::give_to_other_user(lock_file);
    test::change_mode(lock_file, 0600);
    constexpr uint32_t kUnnamedUser = 0x7FFF0001;
    EXPECT_EXIT(
        {
            if (setgid(kUnnamedUser) != 0 || setuid(kUnnamedUser) != 0) std::exit(2);
            test::CapturedMessages messages;
            EXPECT_FALSE(canLock(kLockSingleTry, kStaleLimit));
            EXPECT_THAT(messages.take(),
                        testing::ElementsAre(testing::StartsWith(
                            "warning: Lock file " + lock_file + " of user " +
                            platform::account_name(test::kOtherUser).value_or("?") + " is not")));
            test::exit_with_test_result();
        },
        testing::ExitedWithCode(EXIT_SUCCESS), "");
}

// Another process may have broken the file and taken the lock anew: its file is not ours to
// remove.
TEST_F(LockFile, UnlockingLeavesAFileThatAnotherProcessMadeAnew) {
    GenLock* lock = nullptr;
    ASSERT_TRUE(gen_lockfile_simple(path.c_str(), &lock, kLockSingleTry, kStaleLimit));
    std::filesystem::remove(lock_file);
    const std::string successor = lock_content(7, this_machine());
    test::write_file(lock_file, successor);
    gen_unlockfile(lock);
    ASSERT_TRUE(std::filesystem::exists(lock_file));
    EXPECT_EQ(test::read_file(lock_file), successor);
}
#endif

TEST_F(LockFile, ADirectoryIsLockedBesideItAndAMissingOneFailsAtOnce) {
    GenLock* lock = nullptr;
    bool hard_error = false;
    EXPECT_FALSE(gen_lockfile((dir / "no/x").c_str(), &lock, kLockForever, 60, &hard_error));
    EXPECT_TRUE(hard_error);
    // Nor can a file ever stand below a file.
    const std::string file = dir.write("file.txt", "");
    hard_error = false;
    const int64_t start = ut_tick_count();
    EXPECT_FALSE(gen_lockfile((file + "/x").c_str(), &lock, 3, 60, &hard_error));
    EXPECT_LT(ut_ticks_between(start, ut_tick_count()), 1000);
    EXPECT_TRUE(hard_error);
    std::filesystem::remove(file);
    ASSERT_TRUE(gen_lockfile_simple((dir / "sub/").c_str(), &lock, 0, 60));
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "sub_.lock");
    EXPECT_TRUE(gen_unlockfile(lock));
}

}  // namespace
