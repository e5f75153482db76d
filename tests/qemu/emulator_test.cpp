// The suite's own host: the emulator's owner, and the debugger's view of its bus and processor.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "qemu_machine.h"
#include "with_emulator.h"

namespace test::qemu {
namespace {

namespace fs = std::filesystem;

constexpr char kMachine[] = "vexpress-a9";
constexpr FlashWindow kFlash{0x4000'0000, 64 * 1024 * 1024, 4};
constexpr uint64_t kRam = 0x6000'0000;

// Gone, or a zombie that nobody here can reap.
bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return !(stat >> pid_field >> name >> state) || state == "Z";
}

bool ends_within(pid_t pid, std::chrono::milliseconds time) {
    const auto deadline = Clock::now() + time;
    while (!has_ended(pid)) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

using EmulatorOwner = WithEmulator<>;

TEST_F(EmulatorOwner, KeepsItsFilesPrivateAndLeavesNothingBehind) {
    for (const bool failing : {false, true}) {
        pid_t pid = -1;
        std::string folder;
        try {
            Emulator emulator(program_, kMachine, kFlash.bytes);
            pid = emulator.pid();
            folder = emulator.folder();
            QemuMachine machine(emulator, kFlash);
            struct stat status {};
            ASSERT_EQ(stat(folder.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0700u);
            EXPECT_EQ(status.st_uid, geteuid());
            EXPECT_TRUE(fs::exists(emulator.qtestSocket()));
            if (failing) throw std::runtime_error("the test failed");
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(failing);
        }
        // Reaped, not merely killed: no process of that number is left.
        EXPECT_EQ(kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

TEST_F(EmulatorOwner, EndsWithATestThatDiesBeforeItCanClean) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t test = fork();
    if (test == 0) {
        // Dies as a test does at its time limit: no destructor runs.
        Emulator* emulator = new Emulator(program_, kMachine, kFlash.bytes);
        // Up and answering, past where it could see for itself that its owner has gone.
        new QemuMachine(*emulator, kFlash);
        const pid_t pid = emulator->pid();
        const std::string folder = emulator->folder() + '\n';
        (void)!write(pipe_ends[1], &pid, sizeof pid);
        (void)!write(pipe_ends[1], folder.data(), folder.size());
        _exit(0);
    }
    close(pipe_ends[1]);
    pid_t pid = -1;
    ASSERT_EQ(read(pipe_ends[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    std::string folder;
    for (char c; read(pipe_ends[0], &c, 1) == 1 && c != '\n';) folder += c;
    close(pipe_ends[0]);
    waitpid(test, nullptr, 0);

    const bool ended = ends_within(pid, std::chrono::seconds(5));
    EXPECT_TRUE(ended);
    if (!ended) kill(pid, SIGKILL);
    fs::remove_all(folder);
}

class QemuHost : public WithEmulator<> {
protected:
    void SetUp() override {
        WithEmulator::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        emulator_ = std::make_unique<Emulator>(program_, kMachine, kFlash.bytes);
        machine_ = std::make_unique<QemuMachine>(*emulator_, kFlash);
    }

    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<QemuMachine> machine_;
};

// In query mode both chips answer "Q", "R", "Y" in their low byte and 0 in their high one.
TEST_F(QemuHost, ReadsTheFlashAsAWholeBusWordAndTakesTheLanesAskedFor) {
    ASSERT_TRUE(machine_->write(kFlash.base, 4, 0x0098'0098));
    struct Read {
        uint64_t offset;
        uint32_t bytes;
        uint64_t value;
    };
    for (const Read read : {Read{0x40, 1, 0x51}, Read{0x41, 1, 0}, Read{0x42, 1, 0x51},
                            Read{0x42, 2, 0x51}, Read{0x41, 2, 0x5100}, Read{0x40, 4, 0x0051'0051},
                            Read{0x40, 8, 0x0052'0052'0051'0051}, Read{0x43, 2, 0x5200}}) {
        EXPECT_EQ(machine_->read(kFlash.base + read.offset, read.bytes), read.value)
            << read.bytes << " bytes at " << read.offset;
    }
    // What the model answers to a narrow read by itself.
    EXPECT_EQ(machine_->memory().read(kFlash.base + 0x41, 1), 0x51u);
}

TEST_F(QemuHost, RunsToTheBreakpointOrHaltsTheProcessorInTime) {
    // ARM code: r0 += 1 until r0 == r1, then a branch to itself.
    constexpr uint32_t kCode[] = {0xE280'0001, 0xE150'0001, 0x1AFF'FFFC, 0xEAFF'FFFE};
    for (uint32_t i = 0; i < std::size(kCode); ++i) {
        ASSERT_TRUE(machine_->write(kRam + 4 * i, 4, kCode[i]));
    }
    struct Run {
        uint64_t breakpoint;
        uint64_t stop;
    };
    for (const Run run : {Run{kRam + 12, kRam + 12}, Run{kRam + 16, kRam + 12}}) {
        ASSERT_TRUE(machine_->setReg("r0", 0));
        ASSERT_TRUE(machine_->setReg("R1", 1000));
        ASSERT_TRUE(machine_->setBreakpoint(7, run.breakpoint, 32));
        const auto start = Clock::now();
        EXPECT_EQ(machine_->run(kRam, 300), "");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        machine_->clearBreakpoint(7);
        EXPECT_EQ(machine_->reg("pc"), run.stop);
        EXPECT_EQ(machine_->reg("r0"), 1000u);
    }
    EXPECT_EQ(machine_->reg("sctlr"), std::nullopt);
    EXPECT_FALSE(machine_->setReg("EPSR", 0));
}

}  // namespace
}  // namespace test::qemu
