// Texts both front ends show alike, kept in one place: the version (the
// project's version in CMake, handed to every user of korvalin_job), the
// default file masks and the warning for an expression that mixes "&" and
// "|". Constants only; nothing to own or fail.
#pragma once

#ifndef KORVALIN_VERSION
#error "KORVALIN_VERSION comes from the project version in CMake (korvalin_job)"
#endif

namespace korvalin {

inline constexpr const char* kVersion = KORVALIN_VERSION;
inline constexpr const char* kDefaultMasks = "*.htm; *.html; *.txt";
inline constexpr const char* kMixedOperatorsWarning = "'&' and '|' cannot be used concurrently !";

}  // namespace korvalin
