// The terminal's view of a search job: status texts and skipped items as
// lines on standard error, a progress bar on the same stream when it is a terminal, and the
// bridge from Ctrl-C to the job's abort flag. Owns no descriptor; writes
// that fail are ignored.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "job/progress_sink.h"

namespace korvalin {

class TerminalProgress : public ProgressSink, public WarningSink {
public:
    // `abortRequested` is the job's abort flag; a drain sets it once
    // `interrupted` has been raised (by the SIGINT handler).
    // `skipMessages` false silences the lines for skipped items (they are
    // still counted).
    TerminalProgress(std::FILE* stream, bool quiet, bool skipMessages, bool drawBar,
                     int& abortRequested, const volatile std::sig_atomic_t& interrupted);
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

    // Removes the bar from the screen, if it is shown.
    void clearBar();

private:
    std::FILE* stream_;
    bool quiet_;
    bool skipMessages_;
    bool drawBar_;
    int& abortRequested_;
    const volatile std::sig_atomic_t& interrupted_;
    std::int64_t upper_ = 0;
    int shownPercent_ = -1;  // -1: no bar on the screen
    int warnings_ = 0;
    std::int64_t skipped_ = 0;
};

}  // namespace korvalin
