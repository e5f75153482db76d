#include "support/host/os.h"

#include <dlfcn.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace test::os {

void* load_library(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(dlerror());
    return library;
}

void* find_symbol(void* library, const char* name) {
    return dlsym(library, name);
}

void unload_library(void* library) {
    dlclose(library);
}

struct DelayedWork::Thread {
    std::thread handle;
};

DelayedWork::DelayedWork(uint32_t delay_ms, std::function<void()> work)
    : thread_(std::make_unique<Thread>()) {
    thread_->handle = std::thread([delay_ms, work = std::move(work)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        work();
    });
}

DelayedWork::~DelayedWork() {
    thread_->handle.join();
}

}  // namespace test::os
