#include "support/host/os.h"

#include <dlfcn.h>
#include <pthread.h>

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

ThreadSlot::ThreadSlot() {
    pthread_key_t key{};
    if (pthread_key_create(&key, nullptr) != 0) throw std::runtime_error("no thread slot left");
    index_ = static_cast<uint32_t>(key);
}

ThreadSlot::~ThreadSlot() {
    pthread_key_delete(static_cast<pthread_key_t>(index_));
}

void ThreadSlot::set(void* value) const {
    pthread_setspecific(static_cast<pthread_key_t>(index_), value);
}

}  // namespace test::os
