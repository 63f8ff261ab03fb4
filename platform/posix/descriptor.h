// The POSIX side's one owner of a file descriptor and its one way of
// repeating a system call that a signal interrupted.
//
// A Descriptor owns the descriptor it is given (a negative number is none)
// and closes it when it goes or is reset, leaving errno as it was, so that
// the error of the call that failed survives the clean-up. It can be moved,
// not copied. retryOnInterrupt repeats `call` while it fails with EINTR and
// returns its first other result, errno set as the call left it.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace korvalin {

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

    // Gives the descriptor up to the caller, who closes it.
    int release() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes the descriptor held, if any, and holds `descriptor` instead.
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0) {
            const int saved = errno;
            ::close(descriptor_);
            errno = saved;
        }
        descriptor_ = descriptor;
    }

private:
    int descriptor_ = -1;
};

template <typename Call>
auto retryOnInterrupt(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

}  // namespace korvalin
