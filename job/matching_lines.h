// Matching lines: what the result page shows of each qualifying file when
// lines are asked for. The lines are gathered in the read that decides the
// file, once it qualifies (engine/line_searcher.h), and kept small at once:
// numbered, HTML pages as their visible text, cut around the hits, made
// valid UTF-8, hits marked.
// An HTML page's lines are those with a hit in its visible text; hits
// inside its markup are counted apart, and each shown line links to the
// page opened at its hit (job/text_fragment.h).
//
// Everything here is plain data and pure functions except the gatherer and
// gatherFileLines, which borrow what they are given. A file whose
// lines cannot be read keeps its place with `error` set; nothing throws but
// bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_searcher.h"
#include "engine/lines_sink.h"
#include "engine/reader.h"
#include "engine/stop_token.h"
#include "job/html_text.h"
#include "job/text_fragment.h"

namespace korvalin {

// Characters of context kept on each side of a hit on a long line.
constexpr std::size_t kLineContextChars = 100;
// A shown line holds at most about this many bytes.
constexpr std::size_t kShownLineBytes = 2048;
// The most lines kept of one file, whatever number was asked for (0: all).
constexpr std::size_t kMaxKeptLines = 1000;
// Asked for as the number of lines: none kept, all counted.
constexpr std::size_t kCountOnly = static_cast<std::size_t>(-1);
// The most bytes of lines (see keptBytes) that wait in memory for the
// page; the files told after that keep their counts only.
constexpr std::size_t kPageLinesBudget = std::size_t{40} << 20;
// The most bytes of an HTML page's visible text kept, from its start, to
// choose its links' context; lines beyond it get the context of their own.
constexpr std::size_t kPageTextLimit = std::size_t{4} << 20;

struct ShownLine {
    std::int64_t number = 0;  // counted from 1; LF (and CR LF) ends a line
    std::string text;  // valid UTF-8, control bytes as their pictures, cuts marked with "…"
    std::vector<std::pair<std::size_t, std::size_t>> marks;  // hit byte ranges in text
    // For a line of an HTML page, shown whole: the text directive
    // (textDirective) that opens the page at the line's first hit.
    std::string fragment;
};

struct FileLines {
    // Lines with a hit; of an HTML page, lines with a hit in its visible text.
    std::int64_t matchingLines = 0;
    // Of an HTML page: the hits inside its markup (tags, comments, scripts,
    // character references), on any line, which no shown line marks.
    std::int64_t hitsInMarkup = 0;
    std::vector<ShownLine> lines;  // the first matching lines, in order
    std::string error;             // why the lines could not be read, else empty
    int readError = 0;             // errno of the open or read behind `error`, else 0
};

// True for names the page treats as HTML: *.htm and *.html, lower-cased.
bool isHtmlFileName(const std::string& path);

// One line as shown: `hits` (sorted, disjoint, offsets in `data`) cut out
// with their context; `cutBefore` / `cutAfter` add the cut marks at the ends.
ShownLine showLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                   const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter);

// Text as shown on the page: valid UTF-8 (U+FFFD for each byte that is not),
// control bytes but tab as their Unicode pictures (NUL as U+2400, CR as U+240D).
std::string shownText(const std::uint8_t* data, std::size_t size);

// What the line read keeps from file to file, sparing allocations per
// line: an HTML line's visible text, where each of its bytes went and its
// hits there, and the page's visible text so far. One thread uses it at a
// time.
struct LinesScratch {
    std::string visible;  // a line's, where the page's is not kept
    std::vector<TextStop> lineStops;
    std::vector<std::int32_t> offsets;
    std::vector<LineHit> hits;  // the line's hits in its visible text
    std::string pageText;       // the page's, from its start (kPageTextLimit at most)
    std::vector<TextStop> pageStops;
};

// The lines of one file as a search hands its bytes over (see LinesSink):
// the first `wanted` kept (0: all; kCountOnly: none), kMaxKeptLines at
// most. `html` shows lines as visible text, counts only those with a hit
// there, and gives them links unless `links` is false (a list shows none:
// the page's text is then not kept). The gatherer borrows the matchers and
// `scratch` (reused from file to file; may be null) and serves one file.
class FileLinesGatherer {
public:
    FileLinesGatherer(const std::vector<const FixedStringMatcher*>& matchers, std::size_t wanted,
                      bool html, LinesScratch* scratch = nullptr, bool links = true);
    ~FileLinesGatherer();
    FileLinesGatherer(const FileLinesGatherer&) = delete;
    FileLinesGatherer& operator=(const FileLinesGatherer&) = delete;

    // What the search hands the file's bytes to.
    LineSink& sink();
    // The lines, once the search that handed them over returned `result`:
    // a failed read, a stop or a file without the hits that qualified it
    // (changed since) sets their `error`.
    FileLines finish(const ScanResult& result);

private:
    class Keeper;
    FileLines lines_;
    LinesScratch ownScratch_;
    const std::vector<const FixedStringMatcher*>& matchers_;
    const bool html_;
    std::unique_ptr<Keeper> keeper_;
    std::unique_ptr<LinesSink> sink_;
};

// A reader's lines from its position to its end, read with `searcher`, as
// FileLinesGatherer gathers them.
FileLines gatherFileLines(Reader& reader, const std::vector<const FixedStringMatcher*>& matchers,
                          std::size_t wanted, bool html, LineSearcher& searcher,
                          const StopToken* stop = nullptr, LinesScratch* scratch = nullptr,
                          bool links = true);

// The error text of a file whose lines could not be read: "lines could not
// be read: " and the reason.
std::string linesErrorText(const std::string& reason);

// About how many bytes of memory the lines take.
std::size_t keptBytes(const FileLines& lines);

// Keeps the lines for the page while `kept` (the bytes kept so far, which
// grows by theirs) stays within kPageLinesBudget; from the first file past
// it on, drops the shown lines, keeping the count, and says so in `error`.
void keepWithinBudget(FileLines& lines, std::size_t& kept);

}  // namespace korvalin
