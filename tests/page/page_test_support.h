// Shared pieces of the result-page tests: a private folder, the temporary
// folder variables pointed into it, and recording launcher and warning sinks.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/progress_sink.h"
#include "platform/browser_launcher.h"

namespace korvalin::testing {

// A fresh folder below the test temporary directory, removed at the end.
class TempFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so the created name is read back
    // from pattern; failure throws rather than leaving an empty path.
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "korvalin-page-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    // Removes the folder and everything in it through the shell, with the path in single quotes; a
    // failed removal is a non-fatal test failure, not an exception.
    ~TempFolder() {
        std::string command = "rm -rf '" + path_ + "'";
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "could not remove " << path_;
        }
    }
    // Copying is deleted so that exactly one object removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Joins with "/" as given, with no normalising: a folder at "/t/k" with "a/b" gives
    // "/t/k/a/b".
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Binary and truncating, so the bytes land exactly as passed and replace any earlier content; a
// failed assertion only returns from this helper.
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// nullopt for a file that cannot be opened, so a missing file differs from an empty one.
inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Fails the assertion when the folder already exists, since mkdir then returns -1.
inline void makeFolder(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

// Sets the four temporary-folder variables for one test and restores them.
class TempVariables {
public:
    static constexpr const char* kNames[] = {"TEMPDIR", "TEMP", "TMP", "TMPDIR"};

    // An unset variable is saved as nullopt, so the destructor unsets it instead of setting it
    // empty.
    TempVariables() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // saved_[i] belongs to kNames[i], so restoring goes by index.
    ~TempVariables() {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }
    TempVariables(const TempVariables&) = delete;
    TempVariables& operator=(const TempVariables&) = delete;

    // nullptr unsets the variable.
    static void set(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // TEMPDIR = folder, the other three unset.
    static void only(const std::string& folder) {
        set("TEMPDIR", folder.c_str());
        // Of the four variables only TEMPDIR stays set.
        for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
            set(name, nullptr);
        }
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

class RecordingLauncher : public BrowserLauncher {
public:
    // Records the path and always reports success; nothing is launched.
    bool openPage(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::vector<std::string> opened;
};

class RecordingWarnings : public WarningSink {
public:
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> warnings;
};

}  // namespace korvalin::testing
