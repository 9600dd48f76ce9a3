#pragma once

#include <cstdint>
#include <utility>

namespace orva {

/// Owns a file descriptor or a Windows handle, and closes it.
class NativeHandle {
public:
    NativeHandle() = default;
    explicit NativeHandle(std::intptr_t value) : value_(value) {}
    NativeHandle(NativeHandle&& other) noexcept : value_(std::exchange(other.value_, none)) {}
    NativeHandle& operator=(NativeHandle other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~NativeHandle();

    explicit operator bool() const { return value_ != none; }
    std::intptr_t get() const { return value_; }
    /// Hands the handle over to whoever closes it from now on.
    std::intptr_t release() { return std::exchange(value_, none); }

private:
    static constexpr std::intptr_t none = -1;

    std::intptr_t value_ = none;
};

}  // namespace orva
