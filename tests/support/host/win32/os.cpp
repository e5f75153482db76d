#include "support/host/os.h"

#include <windows.h>

#include <stdexcept>

namespace test::os {

void* load_library(const std::string& path) {
    const HMODULE library = LoadLibraryA(path.c_str());
    if (!library) {
        const DWORD error = GetLastError();
        throw std::runtime_error(path + ": cannot be loaded, error " + std::to_string(error));
    }
    return library;
}

void* find_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unload_library(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

struct DelayedWork::Thread {
    uint32_t delay_ms = 0;
    std::function<void()> work;
    HANDLE handle = nullptr;

    static DWORD WINAPI run(void* argument) {
        const auto* self = static_cast<Thread*>(argument);
        Sleep(self->delay_ms);
        self->work();
        return 0;
    }
};

DelayedWork::DelayedWork(uint32_t delay_ms, std::function<void()> work)
    : thread_(std::make_unique<Thread>()) {
    thread_->delay_ms = delay_ms;
    thread_->work = std::move(work);
    thread_->handle = CreateThread(nullptr, 0, &Thread::run, thread_.get(), 0, nullptr);
    if (!thread_->handle) throw std::runtime_error("cannot start a thread");
}

DelayedWork::~DelayedWork() {
    WaitForSingleObject(thread_->handle, INFINITE);
    CloseHandle(thread_->handle);
}

ThreadSlot::ThreadSlot() : index_(TlsAlloc()) {
    if (index_ == TLS_OUT_OF_INDEXES) throw std::runtime_error("no thread slot left");
}

ThreadSlot::~ThreadSlot() {
    TlsFree(index_);
}

void ThreadSlot::set(void* value) const {
    TlsSetValue(index_, value);
}

}  // namespace test::os
