// A listed folder's own descriptor on POSIX, kept open for openat of what
// the listing showed in it (its sub-folders, its files). The anchor owns the
// descriptor and closes it when destroyed; nothing here fails.
#pragma once

#include <unistd.h>

#include "platform/file_system.h"

namespace korvalin {

class PosixFolderAnchor final : public FolderAnchor {
public:
    explicit PosixFolderAnchor(int descriptor) : descriptor_(descriptor) {}
    ~PosixFolderAnchor() override { close(descriptor_); }
    PosixFolderAnchor(const PosixFolderAnchor&) = delete;
    PosixFolderAnchor& operator=(const PosixFolderAnchor&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

}  // namespace korvalin
