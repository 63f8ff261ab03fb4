// The progress bar's range and position for ranges of every size: small
// ones kept as they are, ones beyond 32 bits scaled, never an empty range.
#include "app/win32/progress_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace korvalin {
namespace {

// Each case gives an upper bound and the control range it should produce: zero or negative bounds
// give a one-step range, bounds up to int max pass through unchanged, and anything from int max
// plus one upward becomes kScaledSteps.
TEST(ProgressScale, RangesThatFitAreKeptWholeAndEmptyOnesBecomeOneStep) {
    struct Case {
        std::int64_t upper;
        int controlUpper;
    };
    const Case cases[] = {
        {0, 1},
        {-5, 1},
        {10, 10},
        {65536 + 7, 65536 + 7},  // no 16-bit truncation
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()},
        {std::int64_t{std::numeric_limits<int>::max()} + 1, ProgressScale::kScaledSteps},
        {std::numeric_limits<std::int64_t>::max(), ProgressScale::kScaledSteps},
    };
    for (const Case& c : cases) {
        ProgressScale scale;
        scale.setUpper(c.upper);
        EXPECT_EQ(scale.controlUpper(), c.controlUpper) << "upper " << c.upper;
    }
}

TEST(ProgressScale, PositionsAreClampedAndScaledInProportion) {
    struct Case {
        std::int64_t upper;
        std::int64_t position;
        int expected;
    };
    // 2^40 is far beyond 32 bits, so this range is scaled: half of it should land on kScaledSteps
    // / 2 and a quarter on kScaledSteps / 4.
    const std::int64_t huge = std::int64_t{1} << 40;
    // Positions are clamped to the caller's bounds: -3 gives 0 and 250 of 100 gives 100. With
    // upper 0, position 5 gives 0, not the control's one step.
    const Case cases[] = {
        {100, 40, 40},
        {100, -3, 0},
        {100, 250, 100},
        {0, 5, 0},
        {huge, 0, 0},
        {huge, huge / 2, ProgressScale::kScaledSteps / 2},
        {huge, huge / 4, ProgressScale::kScaledSteps / 4},
        {huge, huge, ProgressScale::kScaledSteps},
        {huge, huge * 2, ProgressScale::kScaledSteps},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh scale, so no earlier setUpper carries over.
        ProgressScale scale;
        scale.setUpper(c.upper);
        EXPECT_EQ(scale.controlPosition(c.position), c.expected)
            << "upper " << c.upper << ", position " << c.position;
    }
}

}  // namespace
}  // namespace korvalin
