// A child for tests to start, which tells what it was given or misbehaves as its first argument
// says. With CHILD_PROBE_RECORD set it stands in for another program, and only writes its arguments
// to that file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <thread>

#include "shared/gen_exit.h"
#include "shared/gen_lockfile.h"
#include "shared/indgensys/process.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

extern "C" int _dowildcard;
int _dowildcard = 0;
#endif

namespace {

void say(FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string listed(std::span<char*> arguments) {
    std::string text;
    for (const char* argument : arguments) text.append("[").append(argument).append("]");
    return text;
}

// Adds to a counter in a way that loses counts unless the lock keeps the others out.
int count_under_lock(const std::string& path, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        GenLock* lock = nullptr;
        if (!gen_lockfile_simple(path.c_str(), &lock, 60, 0)) return EXIT_FAILURE;
        const int count = std::stoi(test::read_file(path));
        gen_sleep_ms(2);
        test::write_file(path, std::to_string(count + 1));
        if (!gen_unlockfile(lock)) return EXIT_FAILURE;
        gen_sleep_ms(5);
    }
    return EXIT_SUCCESS;
}

// Takes and gives back the lock as fast as it can, with no age limit, so that no file that a
// contender left behind is ever broken for its age.
int contend_for_lock(const std::string& path, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        GenLock* lock = nullptr;
        if (!gen_lockfile_simple(path.c_str(), &lock, 5, -1)) return EXIT_FAILURE;
        if (!gen_unlockfile(lock)) return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    for (int descriptor = 0; descriptor < 3; ++descriptor) _setmode(descriptor, _O_BINARY);
#endif
    const std::span<char*> all(argv + 1, argc - 1);
    if (const char* record = std::getenv("CHILD_PROBE_RECORD")) {
        test::write_file(record + std::string(".new"), listed(all));
        return std::rename((record + std::string(".new")).c_str(), record);
    }
    const std::string action = all.empty() ? "" : all[0];
    if (action == "args") {
        say(stdout, listed(all.subspan(1)));
    } else if (action == "hex") {
        // Each argument on a line of its own, byte for byte, whatever it holds.
        for (const char* argument : all.subspan(1)) {
            std::string line;
            for (const char* c = argument; *c; ++c) {
                line += "0123456789abcdef"[static_cast<unsigned char>(*c) >> 4];
                line += "0123456789abcdef"[static_cast<unsigned char>(*c) & 0xF];
            }
            say(stdout, line + "\n");
        }
    } else if (action == "self") {
        say(stdout, argv[0]);
    } else if (action == "env") {
        for (const char* name : all.subspan(1)) {
            say(stdout, std::string(std::getenv(name) ? std::getenv(name) : "unset") + ";");
        }
    } else if (action == "cwd") {
        say(stdout, std::filesystem::current_path().filename().string());
    } else if (action == "echo") {
        std::string data(std::stoul(all[1]), '\0');
        for (size_t left = data.size(); left > 0;) {
            const size_t count = std::fread(data.data(), 1, std::min<size_t>(left, 4096), stdin);
            if (count == 0) return EXIT_FAILURE;
            say(stdout, data.substr(0, count));
            left -= count;
        }
    } else if (action == "flood") {
        for (int i = std::stoi(all[1]); i > 0; --i) {
            say(stdout, std::string(998, 'o') + "\r\n");
            say(stderr, std::string(1000, 'e'));
        }
    } else if (action == "both") {
        say(stderr, "e");
        say(stdout, "o");
        return std::stoi(all[1]);
    } else if (action == "await") {
        // Says so, then waits until the file is there.
        say(stdout, "waiting\n");
        for (int tries = 0; tries < 3000 && !std::filesystem::exists(all[1]); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else if (action == "linger") {
        say(stdout, "first\r\nsecond");
        gen_sleep(60);
    } else if (action == "count") {
        return count_under_lock(all[1], std::stoi(all[2]));
    } else if (action == "contend") {
        return contend_for_lock(all[1], std::stoi(all[2]));
    } else if (action == "hold" || action == "lock-and-exit") {
        GenLock* lock = nullptr;
        say(stdout, gen_lockfile_simple(all[1], &lock, 0, -1) ? "held\n" : "busy\n");
        if (action == "hold") gen_sleep(60);
        gen_exit_success();
    }
    return EXIT_SUCCESS;
}
