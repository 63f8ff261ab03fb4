// Search job: one START from the pattern expression to the opened page.
//
// The job borrows everything its request names for the length of the run
// and owns only its file list. It never throws for a bad file: a file that
// cannot be opened or read and a sub-folder that cannot be listed are told
// through ProgressSink::skipped and listed on the page; a start folder that
// cannot be listed and a page that cannot be written are reported once
// through the request's warning sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stop_token.h"
#include "job/progress_sink.h"
#include "job/search_flags.h"
#include "job/text_item.h"
#include "platform/browser_launcher.h"

namespace korvalin {

class Environment;      // platform/environment.h
class IndexFilter;      // job/index_filter.h
class NameDigitSource;  // job/result_page.h

// Splits `expression` at "&" and "|" into trimmed patterns appended to
// `patterns`; returns the mode bits of the operators used (3 for both; the
// list is filled then too). A backslash right before "&" or "|" makes that
// character part of the pattern and is dropped; other backslashes are
// ordinary characters. Pieces may be of any length. With `regex` the
// pieces are regular expressions: only an operator outside every group and
// class splits, and a backslash and the character after it stay together
// and as they are (so "\|" is a literal "|" of the expression).
PatternMode splitPatternExpression(const std::string& expression, TextList& patterns,
                                   bool regex = false);

// Why a pattern cannot be a regular expression under the request's rules
// ("" when every pattern can): the first refused pattern, where in it, and
// the regular-expression engine's reason.
std::string regularExpressionProblem(const TextList& patterns, SearchFlags flags, bool byteRules);

// Everything one job needs. The references must outlive runSearchJob.
struct SearchRequest {
    const TextList& patterns;
    PatternMode mode;  // 2 runs the any-of loop, 0 and 1 the all-of loop
    std::string expression;
    std::string masks;
    std::string folder;
    SearchFlags flags;
    bool recurse;
    const int& addTitles;   // read when the page is written
    const StopToken& stop;  // asked between steps and while files are read; set by STOP
    ProgressSink& progress;
    NameDigitSource& nameDigits;  // the page name's digit is taken from it
    WarningSink& owner;
    BrowserLauncher& launcher;
    // Told of each qualifying file as soon as it is certain: at once for one
    // pattern or any of several, during the last pattern's pass for all of
    // several. Optional.
    ResultSink* results = nullptr;
    // false: no page is written or opened and nameDigit is left alone (the
    // front end wants the list of files only).
    bool writePage = true;
    // Threads that read the files: 0 for one per core, 1 for none (the job
    // reads each file, for all its patterns, at the file's first step).
    // Every count gives the same events.
    int threads = 0;
    // true: the byte rules everywhere (Ignore Case folds ASCII letters only,
    // Word knows ASCII word bytes only, files are read as they are);
    // false: the Unicode text rules (fixed_string_matcher.h).
    bool byteRules = false;
    // true: each pattern is a regular expression (regex_matcher.h); a
    // pattern that is not valid ends the job before the walk, with the
    // message of regularExpressionProblem through `owner`.
    bool regularExpressions = false;
    // Test seam: where the engine's memory comes from (malloc when null);
    // returning null simulates exhausted memory.
    void* (*engineMemory)(std::size_t size) = nullptr;
    // Where folders are listed, files opened and the page written (the
    // system's environment when null).
    Environment* environment = nullptr;
    // Matching lines shown for each qualifying file: -1 none (the plain
    // page), 0 every one, N the first N. Gathered in the read that decides
    // each file, by the thread that decides it.
    int showLines = -1;
    // Whether the lines of HTML pages get their links (a list of lines
    // prints none, and spares the work).
    bool lineLinks = true;
    // An index of the folder (null: none): files it rules out are neither
    // opened nor read, files read in full are handed to it. Built for these
    // patterns, this mode and these rules. Every event stays the same.
    IndexFilter* index = nullptr;
};

// The request's environment, or the system's.
Environment& environmentOf(const SearchRequest& request);

// Collects the files, decides each of them against the patterns (reporting
// through request.progress and asking request.stop between steps and
// during reads), then writes and opens the result page unless the job was
// aborted or request.writePage is false.
// A start folder that cannot be listed gives a warning naming it and the
// reason, and no search and no page. A file that cannot be opened or read is
// dropped and told through request.progress.skipped; nothing is thrown. When
// something was skipped, the closing status says how much. An engine
// failure (memory exhausted) ends the search: the job shows the message
// through request.owner and writes no page. With several threads, memory
// that runs short first makes the worker threads stand down one by one
// (step_answers.h); only the job's own thread, left alone, ends the search.
void runSearchJob(const SearchRequest& request);

// What a job ended with, for front ends that report it themselves.
struct SearchOutcome {
    bool aborted = false;            // the stop token was set (in the walk too): no page
    bool folderUnlisted = false;     // the start folder could not be listed: no page
    std::vector<std::string> files;  // the qualifying paths in page order; empty when aborted
    std::int64_t skipped = 0;        // files and folders that could not be searched
    std::string failure;             // the engine failure that ended the search: no page
};

// The status while the walk runs: "Scanning folders: 12,345 files".
std::string walkStatusText(std::int64_t filesFound);

// The threads a request for `threads` gets (0: one per core).
int workerCount(int threads);

// As runSearchJob, and fills `outcome`.
void runSearchJob(const SearchRequest& request, SearchOutcome& outcome);

}  // namespace korvalin
