// A private folder for one test, with HOME, XDG_CONFIG_HOME and TEMPDIR
// pointed at it; everything is put back and removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvalin {

class TempConfigHome : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing six X's in place, so the pattern is copied into a writable
        // buffer that ends in NUL.
        std::string pattern = ::testing::TempDir() + "korvalin-history-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        root = name.data();
        for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "TEMPDIR"}) {
            const char* old = ::getenv(variable);
            // Each variable's earlier value, or the fact that it was unset, is saved before it is
            // overwritten. TearDown can then restore it or unset it again.
            saved.emplace_back(variable, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(variable, root.c_str(), 1);
        }
        settingsPath = root + "/Mivu/Korvalin.conf";
        // Only the folder is created here; settingsPath is left for the test to write or leave
        // absent.
        std::filesystem::create_directories(root + "/Mivu");
    }
    void TearDown() override {
        for (const auto& [variable, old] : saved) {
            if (old) {
                ::setenv(variable.c_str(), old->c_str(), 1);
            } else {
                ::unsetenv(variable.c_str());
            }
        }
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static void writeFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        // The failure message names the file that could not be written.
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // The file is read whole, in binary. A missing file gives an empty string because the
        // stream fails at once.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string root;
    std::string settingsPath;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace korvalin
