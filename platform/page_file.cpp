// The page writer's parts every platform shares: moving a PageFile, the
// buffered writing that turns each line feed into CR LF, flushing, closing,
// putting the page in place, and the system opener. Opening and the raw
// calls are the platform's own (page_file_raw.h; posix/page_file.cpp,
// win32/page_file.cpp).
#include "platform/page_file.h"

#include <cerrno>
#include <utility>

#include "platform/page_file_raw.h"
#include "platform/system_services.h"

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
    // Runs between line feeds go in whole; each LF becomes CR LF.
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        if (lf == std::string_view::npos) {
            buffer_ += text;
            break;
        }
        buffer_.append(text.data(), lf);
        buffer_ += "\r\n";
        text.remove_prefix(lf + 1);
    }
    if (buffer_.size() >= kFlushSize) {
        flush();
    }
}

void PageFile::discard() {
    if (scratchPath_.empty()) {
        close();
        return;
    }
    if (descriptor_ >= 0) {
        rawPageClose(descriptor_);
        descriptor_ = -1;
    }
    removePageScratch(scratchPath_);
    scratchPath_.clear();
    buffer_.clear();
}

void PageFile::flush() {
    const char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && error_ == 0) {
        const ssize_t written = rawPageWrite(descriptor_, data, left);
        if (written <= 0) {
            // No progress is a failed write too.
            error_ = written < 0 && errno != 0 ? errno : EIO;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

int PageFile::close() {
    if (descriptor_ < 0) {
        return error_ != 0 ? error_ : EBADF;
    }
    if (error_ == 0) {
        flush();
    }
    // The descriptor is gone after close() even when it reports an error;
    // it is never closed twice.
    const int closeError = rawPageClose(descriptor_);
    if (error_ == 0) {
        error_ = closeError;
    }
    descriptor_ = -1;
    buffer_.clear();
    if (!scratchPath_.empty()) {
        if (error_ == 0) {
            error_ = pageMayBeReplaced(pagePath_);
        }
        if (error_ == 0) {
            error_ = movePageIntoPlace(scratchPath_, pagePath_);
        }
        if (error_ != 0) {
            removePageScratch(scratchPath_);
        }
        scratchPath_.clear();
    }
    return error_;
}

bool isPageScratchName(const std::string& name, const std::string& prefix) {
    static const std::string kMiddle = ".html.";
    const std::size_t digitAt = prefix.size();
    return name.size() == prefix.size() + 1 + kMiddle.size() + 6 &&
           name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(digitAt + 1, kMiddle.size(), kMiddle) == 0;
}

int withdrawPage(const std::string& path) {
    if (const int refused = pageMayBeReplaced(path)) {
        return refused;
    }
    return removePageFile(path);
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
