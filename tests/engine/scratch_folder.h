// A private folder for one test's files, removed with everything in it.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvalin {

// Owns one folder made by mkdtemp under TEMPDIR, else TMPDIR, else /tmp. Copying is deleted so
// that only one object removes the folder.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TEMPDIR");
        if (base == nullptr)
            base = std::getenv("TMPDIR");
        std::string templ = std::string(base != nullptr ? base : "/tmp") + "/korvalin-test-XXXXXX";
        // mkdtemp fills in the XXXXXX in place. If it fails, path_ stays empty and the destructor
        // removes nothing.
        if (mkdtemp(templ.data()) != nullptr)
            path_ = templ;
    }
    ~ScratchFolder() {
        if (!path_.empty()) {
            // FTW_DEPTH visits each entry after its contents, so files go before their folder.
            // FTW_PHYS removes links themselves rather than following them.
            nftw(
                path_.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); },
                16, FTW_DEPTH | FTW_PHYS);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

    // Writes `bytes` to a file in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path_ + "/" + name;
        // If the file cannot be opened, nothing is written, but the path is still returned.
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return file;
    }

private:
    std::string path_;
};

}  // namespace korvalin
