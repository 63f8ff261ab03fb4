// PageFile: the text-mode writer of the result page. Every line feed written
// reaches the file as a carriage return followed by a line feed.
//
// A PageFile owns one descriptor and closes it in close() or its destructor.
// Writes are buffered; the first failing write is remembered (its errno) and
// everything written after it is dropped, so a caller writes the whole page
// and asks once, in close(), whether all of it reached the file.
//
// openPageFile never follows a symbolic link and never writes into a file
// that is not the caller's own: the page is created with mode 0600, or an
// existing one is reused only when it is a regular file owned by the
// effective user with exactly one link; only then is it truncated.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvalin {

class PageFile {
public:
    PageFile() = default;
    // Adopts `descriptor` (opened for writing); -1 gives a file that is not open.
    explicit PageFile(int descriptor) : descriptor_(descriptor) {}
    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    // Closes a file still open; a failure then is lost (call close() first).
    ~PageFile();

    bool isOpen() const { return descriptor_ >= 0; }

    // Appends `text`, each "\n" as "\r\n". Does nothing once a write failed.
    void write(std::string_view text);

    // Writes out what is buffered and closes the descriptor. Returns 0 when
    // every byte reached the file and the close succeeded, else the errno of
    // the first failure (EBADF when the file was never open).
    int close();

private:
    void flush();

    int descriptor_ = -1;
    int error_ = 0;
    std::string buffer_;
};

// Opens `path` for a fresh page as described above. On failure the returned
// file is not open, errno tells why, and nothing on disk has changed
// (except that a missing page may have been created empty).
PageFile openPageFile(const std::string& path);

// The seam through which the page writer opens its file; tests install one
// that hands out a failing descriptor.
class PageFileOpener {
public:
    virtual ~PageFileOpener() = default;
    virtual PageFile open(const std::string& path) = 0;
};

// The opener that calls openPageFile; lives for the whole run.
PageFileOpener& systemPageFileOpener();

}  // namespace korvalin
