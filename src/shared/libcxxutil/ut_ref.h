// Intrusive reference counting, and the handle that holds one reference.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

// An object starts with one reference, its creator's, and is deleted with the last. References
// taken or dropped while it is being deleted have no effect.
class RefCounted {
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void ref() {
        if (!destroying_) ++references_;
    }
    void unref() {
        if (destroying_ || --references_ > 0) return;
        destroy();
    }

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    int32_t references() const { return references_; }

private:
    void destroy();

    int32_t references_ = 1;
    bool destroying_ = false;
};

template <class T>
class Ref {
public:
    constexpr Ref() = default;
    constexpr Ref(std::nullptr_t) {}
    // Takes a further reference.
    explicit Ref(T* object) : object_(object) {
        if (object_) object_->ref();
    }
    Ref(const Ref& other) : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(other.release()) {}
    template <std::derived_from<T> Derived>
    Ref(Ref<Derived> other) : object_(other.release()) {}
    ~Ref() {
        if (object_) object_->unref();
    }

    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over a reference that the caller holds.
    static Ref adopt(T* object) {
        Ref handle;
        handle.object_ = object;
        return handle;
    }
    // Hands the reference to the caller.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
    void reset() { *this = nullptr; }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

template <class T, class... Args>
Ref<T> make_ref(Args&&... args) {
    return Ref<T>::adopt(new T(std::forward<Args>(args)...));
}
