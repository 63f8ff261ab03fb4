/*
 * Writes a search job's progress to one stream: status texts, skip, warning and notice lines, and
 * a one-line percentage bar redrawn in place. Each method that prints a line calls clearBar first,
 * so no text lands on top of the bar. shownPercent_ records whether a bar is on screen and at
 * which percent, so the bar is redrawn only when the whole percent changes. Quiet suppresses
 * status texts and the bar only; skip lines follow skipMessages, and warnings and notices always
 * print.
 */
#include "cli/terminal_progress.h"

#include <algorithm>
#include <string>

#include "platform/console.h"

namespace korvalin {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

TerminalProgress::TerminalProgress(std::FILE* stream, bool quiet, bool skipMessages, bool drawBar)
    : stream_(stream), quiet_(quiet), skipMessages_(skipMessages), drawBar_(drawBar && !quiet) {
    // Escape support is checked only when a bar will be drawn; otherwise clearBar never needs it.
    escapes_ = drawBar_ && useTerminalEscapes(stream_);
}

TerminalProgress::~TerminalProgress() {
    clearBar();
}

void TerminalProgress::showStatus(const std::string& text) {
    if (quiet_) {
        return;
    }
    clearBar();
    // The empty status only clears the window's status pane: nothing to print.
    if (!text.empty()) {
        std::fprintf(stream_, "%s\n", text.c_str());
        std::fflush(stream_);
    }
}

void TerminalProgress::setProgressRange(std::int64_t upper) {
    // A negative range is stored as zero, which makes every later setProgressPos clear the bar
    // instead of dividing by zero.
    upper_ = std::max<std::int64_t>(upper, 0);
}

void TerminalProgress::setProgressPos(std::int64_t position) {
    if (!drawBar_) {
        return;
    }
    if (position <= 0 || upper_ <= 0) {
        clearBar();  // the job resets the bar at its end
        return;
    }
    const std::int64_t clamped = std::min(position, upper_);
    // For example, position 250 of 1000 gives 25 percent, so the bar below gets 25 * 40 / 100 = 10
    // '#' and 30 blanks.
    const int percent = static_cast<int>(clamped * 100 / upper_);
    // Most position updates leave the percent unchanged and cost no write.
    if (percent == shownPercent_) {
        return;
    }
    shownPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), ' ');
    // The carriage return and the missing line feed let each redraw overwrite the previous bar on
    // the same line.
    std::fprintf(stream_, "\r[%s] %3d%%", bar.c_str(), percent);
    std::fflush(stream_);
}

void TerminalProgress::drainMessages() {}

void TerminalProgress::skipped(const std::string& path, const std::string& reason) {
    ++skipped_;
    if (!skipMessages_) {
        return;
    }
    clearBar();
    std::fprintf(stream_, "korvalin-search: %s: %s\n", path.c_str(), reason.c_str());
    std::fflush(stream_);
}

void TerminalProgress::showWarning(const std::string& text) {
    ++warnings_;
    showNotice(text);
}

void TerminalProgress::showNotice(const std::string& text) {
    clearBar();
    std::fprintf(stream_, "korvalin-search: %s\n", text.c_str());
    std::fflush(stream_);
}

void TerminalProgress::clearBar() {
    if (shownPercent_ < 0) {
        return;
    }
    // Carriage return, then erase to the end of the line; where the
    // console knows no escapes, blanks over the bar.
    if (escapes_) {
        std::fputs("\r\033[K", stream_);
    } else {
        // The 47 blanks cover the whole bar as printed: "[", 40 cells, "] ", three digits and "%".
        std::fprintf(stream_, "\r%*s\r", kBarWidth + 7, "");
    }
    std::fflush(stream_);
    // Resetting to -1 also makes the next setProgressPos redraw even when its percent equals the
    // last one shown.
    shownPercent_ = -1;
}

}  // namespace korvalin
