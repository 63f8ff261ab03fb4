// StopToken: the question "has the user asked the search to stop?".
//
// The front end owns the token and answers it: STOP in the window and
// SIGINT in the command-line program call requestStop() directly. The job
// and the searcher only ask (stopRequested()), between steps and while a
// file is read, so a stop acts within a fraction of a second even inside a
// file that never ends. The flag is a lock-free atomic: requestStop() may be
// called from a signal handler and from any thread. Nothing can fail.
#pragma once

#include <atomic>

namespace korvalin {

class StopToken {
public:
    StopToken() = default;
    // A token that is also set whenever `also` is (borrowed; it must
    // outlive this one): a cancel flag of its own on top of the user's STOP.
    explicit StopToken(const StopToken* also) : also_(also) {}
    StopToken(const StopToken&) = delete;
    StopToken& operator=(const StopToken&) = delete;

    void requestStop() noexcept { stop_.store(true, std::memory_order_relaxed); }
    // Clears the request; for the front end before it starts a search.
    void reset() noexcept { stop_.store(false, std::memory_order_relaxed); }
    bool stopRequested() const noexcept {
        return stop_.load(std::memory_order_relaxed) ||
               (also_ != nullptr && also_->stopRequested());
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free,
                  "a signal handler may only set a lock-free flag");
    std::atomic<bool> stop_{false};
    const StopToken* also_ = nullptr;
};

}  // namespace korvalin
