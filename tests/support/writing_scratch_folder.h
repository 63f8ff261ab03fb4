// A private folder for one test's files, removed with everything in it (the
// shared one from tests/support), plus a writer that names the file it made.
#pragma once

#include <string>

#include "tests/support/scratch_folder.h"

namespace korvalin {

class ScratchFolder : public test::ScratchFolder {
public:
    ScratchFolder() : test::ScratchFolder("korvalin-test") {}

    // Writes `bytes` to a file in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = *this / name;
        test::writeFile(file, bytes);
        return file;
    }
};

}  // namespace korvalin
