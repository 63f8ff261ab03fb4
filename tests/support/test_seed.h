// Seeds for randomised tests: KORVALIN_TEST_SEED repeats a failing run,
// otherwise every run draws a new seed (printed with any failure).
#pragma once

#include <cstdlib>
#include <random>

namespace korvalin {

inline unsigned testSeed() {
    if (const char* fixed = std::getenv("KORVALIN_TEST_SEED")) {
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    }
    return std::random_device{}();
}

}  // namespace korvalin
