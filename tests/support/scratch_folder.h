// Test helpers for real files: a private scratch folder, environment
// variables put back after a test, and whole-file reads and writes.
//
// A ScratchFolder owns its folder and removes it with everything in it when
// it goes; a removal that fails is reported as a test failure. Creating one
// throws std::runtime_error when no folder can be made. A SavedEnvironment
// restores the variables it saved (unset when they were unset). writeFile
// reports a failed write as a test failure; readFile gives nullopt for a file
// that cannot be opened.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvalin::test {

// A fresh folder "<prefix>-XXXXXX" below the system's temporary directory,
// named by its absolute, lexically normal path.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "korvalin") {
        const std::filesystem::path base =
            std::filesystem::absolute(std::filesystem::temp_directory_path());
        std::string pattern = (base / (prefix + "-XXXXXX")).lexically_normal().string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch folder from " + pattern);
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) {
            ADD_FAILURE() << "could not remove " << path_ << ": " << error.message();
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` (which may hold separators) inside the folder.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets `name` to `value`; nullptr unsets it.
inline void setVariable(const char* name, const char* value) {
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

// Saves the named environment variables and puts them back when it goes.
class SavedEnvironment {
public:
    SavedEnvironment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = ::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) {
            setVariable(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Writes `bytes` as the whole file at `path`, creating the folders above it.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// The whole file at `path`, or nullopt when it cannot be opened.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole file at `path`, or "" when it cannot be opened.
inline std::string readFileOrEmpty(const std::filesystem::path& path) {
    return readFile(path).value_or(std::string());
}

}  // namespace korvalin::test
