// Test helpers for real files: a private scratch folder, environment
// variables put back after a test, and whole-file reads and writes.
//
// A ScratchFolder owns its folder and removes it with everything in it when
// it goes; a removal that fails is reported as a test failure. Creating one
// throws std::runtime_error when no folder can be made. A SavedEnvironment
// restores the variables it saved (unset when they were unset). writeFile
// reports a failed write as a test failure; readFile gives nullopt for a file
// that cannot be opened. Paths given as strings are UTF-8 on every platform,
// as inside the program.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvalin::test {

// The separator the program puts between a folder and a name.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// The file-system path of the UTF-8 `path` (on Windows a narrow string would
// be read in the ANSI code page).
inline std::filesystem::path nativePath(const std::string& path) {
    return std::filesystem::u8path(path);
}

// The UTF-8 form of `path`.
inline std::string utf8Path(const std::filesystem::path& path) {
    return path.u8string();
}

// A fresh folder "<prefix>-XXXXXX" (six random letters) below the system's
// temporary directory, or below `base`, named by its absolute, lexically
// normal path.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix = "korvalin")
        : ScratchFolder(prefix, std::filesystem::temp_directory_path()) {}
    ScratchFolder(const std::string& prefix, const std::filesystem::path& below) {
        const std::filesystem::path base = std::filesystem::absolute(below);
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            std::string name = prefix + "-";
            for (int i = 0; i < 6; ++i) {
                name += kLetters[pick(random)];
            }
            const std::filesystem::path candidate = (base / name).lexically_normal();
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                path_ = utf8Path(candidate);
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot create a scratch folder below " + utf8Path(base));
        }
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(nativePath(path_), error);
        if (error) {
            ADD_FAILURE() << "could not remove " << path_ << ": " << error.message();
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` (which may hold separators) inside the folder.
    // "/" in `name` is written as the platform's separator.
    std::string operator/(const std::string& name) const {
        std::string path = path_ + kSeparator + name;
        for (std::size_t i = path_.size(); i < path.size(); ++i) {
            if (path[i] == '/') {
                path[i] = kSeparator;
            }
        }
        return path;
    }

private:
    std::string path_;
};

// Sets `name` to `value`; nullptr unsets it.
inline void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");  // "" removes it
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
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

// The same for UTF-8 paths.
inline void writeFile(const std::string& path, const std::string& bytes) {
    writeFile(nativePath(path), bytes);
}
inline void writeFile(const char* path, const std::string& bytes) {
    writeFile(nativePath(path), bytes);
}
inline std::optional<std::string> readFile(const std::string& path) {
    return readFile(nativePath(path));
}
inline std::optional<std::string> readFile(const char* path) {
    return readFile(nativePath(path));
}
inline std::string readFileOrEmpty(const std::string& path) {
    return readFileOrEmpty(nativePath(path));
}
inline std::string readFileOrEmpty(const char* path) {
    return readFileOrEmpty(nativePath(path));
}

}  // namespace korvalin::test
