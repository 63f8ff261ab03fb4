// ProgressSink: how the search job reports to whatever front end runs it.
// The window's main frame implements it with its status bar; the command-line
// program implements it on standard error. Calls come from the thread that
// runs the job; none of them may throw. The job borrows the sinks for one
// run and owns nothing of them; their calls return nothing to fail with.
#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

struct FileLines;  // job/matching_lines.h

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Shows `text` in the status pane at once.
    virtual void showStatus(const std::string& text) = 0;
    // Sets the progress range to 0..upper (upper may exceed 65535).
    virtual void setProgressRange(std::int64_t upper) = 0;
    virtual void setProgressPos(std::int64_t position) = 0;
    // Handles every pending event (STOP among them), then one idle pass.
    virtual void drainMessages() = 0;
    // Tells of one file or folder that could not be searched, when it
    // happens: its path and the system's reason ("Permission denied").
    virtual void skipped(const std::string& path, const std::string& reason) = 0;
    // While the folders are walked: called after each folder and every few
    // hundred entries, with the count of files found so far. A window
    // serves its events here (STOP among them) every few milliseconds and
    // may show walkStatusText(filesFound); often called, so cheap when
    // nothing is due. A front end without events may leave it alone.
    virtual void walking(std::int64_t filesFound) { (void)filesFound; }
};

// How often a window serves its events during the walk, at the least.
constexpr int kWalkDrainMilliseconds = 20;

// ResultSink: hears of each qualifying file as soon as the job is sure of it
// (a command-line list prints it then). Borrowed for one run like the others.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    // `path` qualifies; calls come in page order.
    virtual void fileQualified(const std::string& path) = 0;
    // With lines asked for: the file's matching lines, right after
    // fileQualified for it.
    virtual void linesFound(const std::string& /*path*/, const FileLines& /*lines*/) {}
};

// WarningSink: shows a warning to the user (a message box in the window,
// a line on standard error in the command-line program).
class WarningSink {
public:
    virtual ~WarningSink() = default;
    virtual void showWarning(const std::string& text) = 0;
    // Tells the user of something that went otherwise than asked but did
    // not fail (the run's outcome stands); shown as a warning unless the
    // front end has a quieter way.
    virtual void showNotice(const std::string& text) { showWarning(text); }
};

}  // namespace korvalin
