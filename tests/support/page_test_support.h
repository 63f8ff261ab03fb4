// Shared pieces of the result-page tests: the shared scratch folder, file
// and recorder helpers, the system environment (systemEnvironment) that
// pages and titles are written and read through, a folder maker and the temporary-folder variables
// pointed where a test wants them (and put back afterwards). makeFolder
// fails the test when the folder cannot be made.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_folder.h"

namespace korvalin::test {

inline void makeFolder(const std::string& path) {
    std::error_code error;
    ASSERT_TRUE(std::filesystem::create_directory(nativePath(path), error)) << path;
    std::filesystem::permissions(nativePath(path), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
}

// Saves the four temporary-folder variables for one test and restores them.
class TempVariables : public SavedEnvironment {
public:
    TempVariables() : SavedEnvironment({"TEMPDIR", "TEMP", "TMP", "TMPDIR"}) {}

    // nullptr unsets the variable.
    static void set(const char* name, const char* value) { setVariable(name, value); }
    // TEMPDIR = folder, the other three unset.
    static void only(const std::string& folder) {
        set("TEMPDIR", folder.c_str());
        for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
            set(name, nullptr);
        }
    }
};

}  // namespace korvalin::test

namespace korvalin {

// The page tests name these without their namespace.
using test::makeFolder;
using test::readFile;
using test::RecordingLauncher;
using test::RecordingWarnings;
using test::ScratchFolder;
using test::TempVariables;
using test::writeFile;

}  // namespace korvalin
