// One qemu-system-arm, halted at reset, with a board's flash backed by an image and its memory and
// processor reachable through a qtest socket and a gdb stub. The process and its private folder
// live exactly as long as the Emulator object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test::qemu {

// The emulator program on the PATH, or empty when there is none.
std::string find_emulator();

class Emulator {
public:
    // Starts `program` as machine `machine` with an image of `flash_bytes` zero bytes. Throws
    // std::runtime_error when it cannot be started.
    Emulator(const std::string& program, const std::string& machine, uint32_t flash_bytes);
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;
    // Kills the process, waits for it, and removes the folder with the sockets and the image.
    ~Emulator();

    pid_t pid() const { return pid_; }
    // Owner-only, created for this emulator alone.
    const std::string& folder() const { return folder_; }
    std::string qtestSocket() const { return folder_ + "/qtest"; }
    std::string gdbSocket() const { return folder_ + "/gdb"; }
    // What the emulator wrote on its error output so far.
    std::string messages() const;

private:
    std::string folder_;
    pid_t pid_ = -1;
};

}  // namespace test::qemu
