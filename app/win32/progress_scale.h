// ProgressScale: fits a progress range of any size (64-bit) onto a progress
// bar control, whose range is a 32-bit int. Ranges that fit are kept as
// they are; larger ones are scaled onto kScaledSteps steps. Pure arithmetic;
// owns nothing and cannot fail.
#pragma once

#include <cstdint>

namespace korvalin {

class ProgressScale {
public:
    static constexpr int kScaledSteps = 1 << 20;

    // The new range is 0..upper; a negative upper counts as 0.
    void setUpper(std::int64_t upper);
    // The control's range, 0..controlUpper(); at least 1, so that an empty
    // range never turns the bar into a busy indicator.
    int controlUpper() const;
    // The control's position for `position`, clamped into 0..upper.
    int controlPosition(std::int64_t position) const;

private:
    std::int64_t upper_ = 0;
};

}  // namespace korvalin
