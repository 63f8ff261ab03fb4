// The page writer's parts every platform shares: moving a PageFile, the
// buffered writing that turns each line feed into CR LF, and the system
// opener. Opening, flushing, closing and moving the page into place are the
// platform's own (posix/page_file.cpp, win32/page_file.cpp).
#include "platform/page_file.h"

#include <utility>

namespace korvalin {

namespace {

// Bytes kept before they go to the descriptor in one write.
constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

PageFile::PageFile(PageFile&& other) noexcept
    : descriptor_(other.descriptor_),
      error_(other.error_),
      buffer_(std::move(other.buffer_)),
      scratchPath_(std::move(other.scratchPath_)),
      pagePath_(std::move(other.pagePath_)) {
    other.descriptor_ = -1;
    other.error_ = 0;
    other.buffer_.clear();
    other.scratchPath_.clear();
    other.pagePath_.clear();
}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    if (this != &other) {
        discard();
        descriptor_ = other.descriptor_;
        error_ = other.error_;
        buffer_ = std::move(other.buffer_);
        scratchPath_ = std::move(other.scratchPath_);
        pagePath_ = std::move(other.pagePath_);
        other.descriptor_ = -1;
        other.error_ = 0;
        other.buffer_.clear();
        other.scratchPath_.clear();
        other.pagePath_.clear();
    }
    return *this;
}

PageFile::~PageFile() {
    discard();
}

void PageFile::write(std::string_view text) {
    if (descriptor_ < 0 || error_ != 0) {
        return;
    }
    for (char c : text) {
        if (c == '\n') {
            buffer_ += '\r';
        }
        buffer_ += c;
    }
    if (buffer_.size() >= kFlushSize) {
        flush();
    }
}

namespace {

class SystemPageFileOpener : public PageFileOpener {
public:
    PageFile open(const std::string& path) override { return openPageFile(path); }
};

}  // namespace

PageFileOpener& systemPageFileOpener() {
    static SystemPageFileOpener opener;
    return opener;
}

}  // namespace korvalin
