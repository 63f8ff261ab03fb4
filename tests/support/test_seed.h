// Seeds for randomised tests: KORVALIN_TEST_SEED repeats a failing run,
// otherwise every run draws a new seed (printed with any failure).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>

namespace korvalin {

inline unsigned testSeed() {
    if (const char* fixed = std::getenv("KORVALIN_TEST_SEED")) {
        return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    }
    return std::random_device{}();
}

// Whole numbers drawn evenly below n (n > 0), and strings of bytes drawn
// from an alphabet, from one seeded generator.
class SeededPick {
public:
    explicit SeededPick(unsigned seed) : rng_(seed) {}
    std::size_t operator()(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    std::string string(const std::string& alphabet, std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s += alphabet[(*this)(alphabet.size())];
        }
        return s;
    }

private:
    std::mt19937 rng_;
};

}  // namespace korvalin
