// The terminal's view of a search job: status texts and skipped items as
// lines on standard error and a progress bar on the same stream when it is a
// terminal. (Ctrl-C reaches the job through its stop token, set by the
// signal handler; a drain has nothing to do here.) Owns no descriptor;
// writes that fail are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "job/progress_sink.h"

namespace korvalin {

class TerminalProgress : public ProgressSink, public WarningSink {
public:
    // `skipMessages` false silences the lines for skipped items (they are
    // still counted).
    TerminalProgress(std::FILE* stream, bool quiet, bool skipMessages, bool drawBar);
    ~TerminalProgress() override;

    void showStatus(const std::string& text) override;
    void setProgressRange(std::int64_t upper) override;
    void setProgressPos(std::int64_t position) override;
    void drainMessages() override;
    // "korvalin-search: PATH: reason", even when quiet.
    void skipped(const std::string& path, const std::string& reason) override;
    std::int64_t skippedCount() const { return skipped_; }

    // Warnings are errors for this program: shown even when quiet.
    void showWarning(const std::string& text) override;
    int warningCount() const { return warnings_; }
    // The same line, even when quiet, but not counted as an error.
    void showNotice(const std::string& text) override;

    // Removes the bar from the screen, if it is shown.
    void clearBar();

private:
    std::FILE* stream_;
    bool quiet_;
    bool skipMessages_;
    bool drawBar_;
    bool escapes_ = false;  // the terminal erases a line on "ESC [K"
    std::int64_t upper_ = 0;
    int shownPercent_ = -1;  // -1: no bar on the screen
    int warnings_ = 0;
    std::int64_t skipped_ = 0;
};

}  // namespace korvalin
