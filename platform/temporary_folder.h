// The temporary folder the result page goes to. Reads the environment of the
// process; owns nothing.
#pragma once

#include <string>

namespace korvalin {

// The first of TEMPDIR, TEMP and TMP that is set and not empty, used as
// found; else on POSIX TMPDIR, then "/tmp"; on Windows GetTempPathW's folder
// (without its trailing separator). Values are UTF-8.
std::string systemTemporaryFolder();

}  // namespace korvalin
