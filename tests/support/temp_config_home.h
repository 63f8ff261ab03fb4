// A private folder for one test, with HOME, XDG_CONFIG_HOME and TEMPDIR
// pointed at it; everything is put back and removed afterwards. The fixture
// owns the folder; a folder that cannot be made fails the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

namespace korvalin {

class TempConfigHome : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "TEMPDIR"}) {
            ::setenv(variable, root.c_str(), 1);
        }
        std::filesystem::create_directories(root + "/Mivu");
    }

    test::SavedEnvironment saved{"HOME", "XDG_CONFIG_HOME", "TEMPDIR"};
    test::ScratchFolder folder{"korvalin-history"};
    const std::string root = folder.path();
    const std::string settingsPath = root + "/Mivu/Korvalin.conf";
};

}  // namespace korvalin
