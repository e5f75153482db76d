#include "emulator.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace test::qemu {
namespace {

constexpr char kProgram[] = "qemu-system-arm";

std::string make_private_folder() {
    std::string pattern = fs::temp_directory_path() / "jedecflash-qemu-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a private folder");
    return pattern;
}

void make_image(const std::string& path, uint32_t bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool sized = fd != -1 && ftruncate(fd, bytes) == 0;
    if (fd != -1) close(fd);
    if (!sized) throw std::runtime_error("cannot create the flash image");
}

}  // namespace

std::string find_emulator() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + kProgram;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

Emulator::Emulator(const std::string& program, const std::string& machine, uint32_t flash_bytes)
    : folder_(make_private_folder()) {
    const std::string image = folder_ + "/flash.img";
    try {
        make_image(image, flash_bytes);
    } catch (...) {
        fs::remove_all(folder_);
        throw;
    }
    const std::vector<std::string> arguments = {
        program,      "-M",
        machine,      "-accel",
        "tcg",        "-S",
        "-display",   "none",
        "-serial",    "none",
        "-monitor",   "none",
        "-nic",       "none",
        "-drive",     "if=pflash,format=raw,file=" + image,
        "-qtest",     "unix:" + qtestSocket() + ",server=on,wait=off",
        "-gdb",       "unix:" + gdbSocket() + ",server=on,wait=off",
        "-qtest-log", "/dev/null"};
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.data()));
    argv.push_back(nullptr);
    // The boards have sound chips; nothing is to be heard.
    std::vector<std::string> environment = {"QEMU_AUDIO_DRV=none"};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string log = folder_ + "/messages";

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Whatever ends the test, the kernel ends the emulator with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        const int messages = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (null == -1 || messages == -1) _exit(127);
        dup2(null, STDIN_FILENO);
        dup2(messages, STDOUT_FILENO);
        dup2(messages, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid_ == -1) {
        fs::remove_all(folder_);
        throw std::runtime_error("cannot start " + program);
    }
}

Emulator::~Emulator() {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) == -1 && errno == EINTR) {
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::string Emulator::messages() const {
    std::ifstream file(folder_ + "/messages");
    return {std::istreambuf_iterator<char>(file), {}};
}

}  // namespace test::qemu
