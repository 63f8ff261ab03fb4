#include "app/win32/progress_scale.h"

#include <algorithm>
#include <limits>

namespace korvalin {

namespace {

bool fitsControl(std::int64_t upper) {
    return upper <= std::numeric_limits<int>::max();
}

}  // namespace

void ProgressScale::setUpper(std::int64_t upper) {
    upper_ = std::max<std::int64_t>(upper, 0);
}

int ProgressScale::controlUpper() const {
    if (upper_ == 0) {
        return 1;
    }
    return fitsControl(upper_) ? static_cast<int>(upper_) : kScaledSteps;
}

int ProgressScale::controlPosition(std::int64_t position) const {
    const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, upper_);
    if (fitsControl(upper_)) {
        return static_cast<int>(clamped);
    }
    // A share of the whole range (long double keeps the 63 bits exact
    // enough for a bar of a million steps).
    const long double share = static_cast<long double>(clamped) / static_cast<long double>(upper_);
    return static_cast<int>(share * kScaledSteps);
}

}  // namespace korvalin
