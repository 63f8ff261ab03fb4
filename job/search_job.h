// Search job: one START from the pattern expression to the opened page.
#pragma once

#include <string>

#include "job/progress_sink.h"
#include "job/search_flags.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"

namespace korvalin {

// Splits `expression` at "&" and "|" into trimmed patterns appended to
// `patterns`; returns the mode bits of the operators used.
PatternMode splitPatternExpression(const std::string& expression, TextList& patterns);

// Everything one job needs. The references must outlive runSearchJob.
struct SearchRequest {
    const TextList& patterns;
    PatternMode mode;  // 2 runs the any-of loop, 0 and 1 the all-of loop
    std::string expression;
    std::string masks;
    std::string folder;
    SearchFlags flags;
    bool recurse;
    const int& addTitles;       // read when the page is written
    const int& abortRequested;  // read between steps; set by STOP
    ProgressSink& progress;
    char& nameDigit;
    WarningSink& owner;
    BrowserLauncher& launcher;
};

void runSearchJob(const SearchRequest& request);

}  // namespace korvalin
