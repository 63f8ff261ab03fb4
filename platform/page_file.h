// PageFile: the text-mode writer of the result page. Every line feed written
// reaches the file as a carriage return followed by a line feed.
//
// A PageFile owns one descriptor and closes it in close() or its destructor.
// Writes are buffered; the first failing write is remembered (its errno) and
// everything written after it is dropped, so a caller writes the whole page
// and asks once, in close(), whether all of it reached the file.
//
// openPageFile writes the page whole or not at all: the bytes go to a fresh
// private file (mode 0600) beside the page's name, which close() renames
// onto the name only when every byte was written. Until then the old page
// (or none) stays, so no reader ever sees a partial page, and a failed write
// or a killed run never leaves a cut one. The page's name is never followed
// through a symbolic link and never takes the place of a file that is not
// the caller's own: an existing page must be a regular file owned by the
// effective user with exactly one link, both when the page is opened and
// when it is renamed into place. Scratch files ("<page>.XXXXXX") that a
// killed run left beside the page's name are removed when the next page is
// opened there: those of the effective user's whose writer is gone (it
// holds a lock on its scratch file on POSIX, its open handle on Windows)
// and that have not been written for a minute, so a page a run is still
// writing is never taken from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace korvalin {

class PageFile {
public:
    PageFile() = default;
    // Adopts `descriptor` (opened for writing); -1 gives a file that is not open.
    explicit PageFile(int descriptor) : descriptor_(descriptor) {}
    // Adopts `descriptor` on the private file `scratchPath`, which close()
    // renames onto `pagePath`.
    PageFile(int descriptor, std::string scratchPath, std::string pagePath)
        : descriptor_(descriptor),
          scratchPath_(std::move(scratchPath)),
          pagePath_(std::move(pagePath)) {}
    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;
    // Closes a file still open without putting it in place: the private file
    // of openPageFile is removed; an adopted descriptor is closed as by
    // close().
    ~PageFile();

    bool isOpen() const { return descriptor_ >= 0; }

    // Appends `text`, each "\n" as "\r\n". Does nothing once a write failed.
    void write(std::string_view text);

    // Writes out what is buffered, closes the descriptor and, for a page of
    // openPageFile, renames it into place. Returns 0 when every byte reached
    // the file and the page is in place, else the errno of the first failure
    // (EBADF when the file was never open); after a failure the private file
    // is gone and the old page is as it was.
    int close();

private:
    void flush();
    void discard();

    int descriptor_ = -1;
    int error_ = 0;
    std::string buffer_;
    std::string scratchPath_;  // empty for an adopted descriptor
    std::string pagePath_;
};

// Opens a fresh page for `path` as described above. On failure the returned
// file is not open, errno tells why, and nothing on disk has changed; EPERM
// means the name is held by something that is not the caller's own page
// (another user's file, a link, a folder, a file with a second name).
PageFile openPageFile(const std::string& path);

// The caller's private folder for pages inside `temporaryFolder`, for when
// every page name there is held by others: "korvalin-<user>", made when
// missing, open to the caller alone (mode 0700 on POSIX; on Windows an
// access list naming the user alone). An existing one is used only when it
// is a folder of the caller's own and not a link (POSIX: its mode is
// narrowed to 0700). `folder` gets the folder's path; returns 0 when it may
// be used, else the error number (EPERM for a link, not a folder, or
// another's folder).
int privatePageFolder(const std::string& temporaryFolder, std::string& folder);

// Takes back a page this run put in place at `path` (the run was stopped
// after all): removes it when it is still the caller's own page by the rule
// of openPageFile (a regular file of the caller's with one name, no link).
// Returns 0 when no page of the caller's is left there, else the error
// number (EPERM: what is there now is not the caller's page, and stays).
int withdrawPage(const std::string& path);

// The seam through which the page writer opens its file (the environment's
// pageFiles); tests install one that hands out a failing descriptor.
class PageFileOpener {
public:
    virtual ~PageFileOpener() = default;
    virtual PageFile open(const std::string& path) = 0;
    // withdrawPage's rule.
    virtual int withdraw(const std::string& path) { return withdrawPage(path); }
    // privatePageFolder's rule; a test may refuse the folder.
    virtual int privateFolder(const std::string& temporaryFolder, std::string& folder) {
        return privatePageFolder(temporaryFolder, folder);
    }
};

}  // namespace korvalin
