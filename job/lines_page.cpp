// The result page with matching lines.
#include "job/lines_page.h"

#include <cstdint>
#include <optional>

#include "job/page_markup.h"
#include "job/title_cell.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/page_file.h"

namespace korvalin {

namespace {

// The whole style sheet is written into the head, so the page loads nothing else. Colours come
// from custom properties that the prefers-color-scheme dark block redefines, so every rule that
// reads var(--...) works in both light and dark schemes.
const char kStyle[] =
    "<style>\n"
    ":root{color-scheme:light dark;--fg:#1f2328;--muted:#59636e;--line:#d1d9e0;"
    "--back:#f6f8fa;--mark:#fff0a6}\n"
    "@media (prefers-color-scheme:dark){:root{--fg:#e6edf3;--muted:#9198a1;--line:#3d444d;"
    "--back:#151b23;--mark:#5c4a00}}\n"
    "body{font:15px/1.45 system-ui,sans-serif;color:var(--fg);margin:0 auto;max-width:72rem;"
    "padding:1.5rem}\n"
    "header{border-bottom:1px solid var(--line);margin-bottom:1rem}\n"
    "h1{font-size:1.4rem;margin:0 0 .3rem}\n"
    "header p,header dl{margin:.2rem 0 .8rem;color:var(--muted)}\n"
    "header dl{display:grid;grid-template-columns:max-content 1fr;gap:.1rem 1rem}\n"
    "header dt{font-weight:600}header dd{margin:0}\n"
    "code{font:13px/1.4 ui-monospace,monospace}\n"
    "section{border:1px solid var(--line);border-radius:6px;margin:0 0 1rem;overflow:hidden}\n"
    "section h2{font-size:1rem;margin:0;padding:.5rem .8rem;background:var(--back);"
    "border-bottom:1px solid var(--line);overflow-wrap:anywhere}\n"
    "section p{margin:.4rem .8rem;color:var(--muted);overflow-wrap:anywhere}\n"
    ".folder{font-size:.85rem;font-weight:400;margin-left:.6rem}\n"
    "table{border-collapse:collapse;width:100%;font:13px/1.5 ui-monospace,monospace}\n"
    "th{text-align:right;vertical-align:top;padding:0 .6rem;color:var(--muted);"
    "font-weight:400;width:1%;white-space:nowrap;user-select:none}\n"
    "td{padding:0 .8rem 0 0;white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "mark{background:var(--mark);color:inherit;border-radius:2px}\n"
    ".error{color:#d1242f}\n"
    "footer{color:var(--muted);font-size:.8rem}\n"
    "</style>\n";

// Lists the options that are on, in this fixed order, joined by ", ". With none on it returns
// "none". For example, ignore case plus recurse gives "Ignore Case, Recurse".
std::string optionText(SearchFlags flags) {
    std::string text;
    const auto add = [&](bool on, const char* name) {
        if (on) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    };
    add(wantsIgnoreCase(flags), "Ignore Case");
    add(wantsWholeWord(flags), "Word");
    add((flags & kFlagAddTitles) != 0, "Add Titles");
    add((flags & kFlagRecurse) != 0, "Recurse");
    return text.empty() ? "none" : text;
}

// Only a count of exactly 1 takes the singular: countText(1, "hit", "hits") gives "1 hit", and
// counts of 0 or 2 give "0 hits" and "2 hits".
std::string countText(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Appends the link to the file at `url` (its fileUrl) opened where the
// text directive matches.
void appendFragmentUrl(std::string& out, const std::string& url, const std::string& directive) {
    out += url;
    // The directive is appended as given; nothing here escapes it.
    out += "#:~:text=";
    out += directive;
}

// How many lines matched, and how many more hits lie inside the markup.
std::string linesCountText(const FileLines& lines) {
    std::string text;
    // When both counts are zero the result is empty, and writeFile then writes no count paragraph.
    if (lines.matchingLines > 0) {
        text = countText(lines.matchingLines, "matching line", "matching lines");
        if (lines.hitsInMarkup > 0) {
            text +=
                "; " + countText(lines.hitsInMarkup, "more hit", "more hits") + " inside markup";
        }
    } else if (lines.hitsInMarkup > 0) {
        // Covers an HTML page whose every hit fell in tags or references, so no line is shown but
        // the hits are still reported.
        text = "No hit in the visible text; " + countText(lines.hitsInMarkup, "hit", "hits") +
               " inside markup";
    }
    return text;
}

// Appends the shown text with its marks, escaped.
void appendMarkedText(std::string& out, const ShownLine& line) {
    // The marks are byte ranges into line.text and must come in ascending, non-overlapping order,
    // because each gap is measured from the previous mark's end. For example, "abcdef" with mark
    // {1,3} gives "a", then "<mark>bc</mark>", then "def".
    const char* const text = line.text.data();
    std::size_t at = 0;
    for (const auto& [begin, end] : line.marks) {
        appendEscapedHtml(out, text + at, begin - at);
        out += "<mark>";
        appendEscapedHtml(out, text + begin, end - begin);
        out += "</mark>";
        at = end;
    }
    appendEscapedHtml(out, text + at, line.text.size() - at);
}

// Writes one section per file: a heading with the file and folder links, an optional title, an
// error line, a count line, then a table of numbered lines.
void writeFile(PageFile& page, Environment& environment, const std::string& path,
               const FileLines& lines, bool addTitles, bool decodeTitles) {
    // A relative path is made absolute against the file system's current directory before linking,
    // but the heading still shows the path as given.
    const std::string linked = absolute(path, environment.fileSystem());
    const std::string url = fileUrl(linked);
    page.write("<section>\n<h2><a href=\"" + url + "\">" + escapeHtml(path) + "</a>");
    page.write("<a class=\"folder\" href=\"" + fileUrl(folderOf(linked)) + "\">folder</a></h2>\n");
    if (addTitles) {
        // The cell's text keeps the title rule's own escaping.
        if (std::optional<std::string> cell = readTitleCell(environment, path, decodeTitles)) {
            // Drops the cell's first 4 and last 11 bytes and writes the rest unescaped.
            const std::string title = cell->substr(4, cell->size() - 4 - 11);
            page.write("<p>" + title + "</p>\n");
        }
    }
    // An error does not hide the lines: a file that failed part way still shows its count and the
    // lines kept so far.
    if (!lines.error.empty()) {
        page.write("<p class=\"error\">" + escapeHtml(lines.error) + "</p>\n");
    }
    const std::string count = linesCountText(lines);
    if (!count.empty()) {
        page.write("<p>" + count + "</p>\n");
    }
    if (!lines.lines.empty()) {
        page.write("<table>\n");
        // Each row made in one buffer, kept from row to row.
        std::string row;
        for (const ShownLine& line : lines.lines) {
            row = "<tr><th>";
            // Only lines that carry a text directive get a number that links into the file at the
            // hit; all others show a bare number.
            if (!line.fragment.empty()) {
                row += "<a href=\"";
                appendFragmentUrl(row, url, line.fragment);
                row += "\">" + std::to_string(line.number) + "</a>";
            } else {
                row += std::to_string(line.number);
            }
            row += "</th><td>";
            appendMarkedText(row, line);
            row += "</td></tr>\n";
            page.write(row);
        }
        page.write("</table>\n");
    }
    page.write("</section>\n");
}

}  // namespace

std::string folderOf(const std::string& path) {
    // Splits at the last '/' or platform separator. "a/b.htm" gives "a", "/b.htm" gives "/"
    // because a separator at 0 keeps the root, and "b.htm" gives ".".
    std::size_t last = path.find_last_of(std::string("/") + kPathSeparator);
    if (last == std::string::npos) {
        return ".";
    }
    return last == 0 ? path.substr(0, 1) : path.substr(0, last);
}

// Builds the same link form that the table rows use, for callers outside this file.
std::string fragmentUrl(const std::string& path, const std::string& directive) {
    std::string url;
    appendFragmentUrl(url, fileUrl(path), directive);
    return url;
}

void writeLinesPage(PageFile& page, Environment& environment, const TextList& files,
                    const std::string& expression, bool addTitles, const LinesPage& lines,
                    const SkippedItems& skipped, bool decodeTitles) {
    // The heading's document count comes from the file list, while the line total sums
    // matchingLines over the gathered results, so the two can differ in length.
    const int count = files.count();
    std::int64_t total = 0;
    for (const FileLines* file : lines.lines) {
        total += file->matchingLines;
    }
    page.write("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
    page.write("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    page.write("<title>Search Results</title>\n");
    page.write(kStyle);
    page.write("</head>\n<body>\n<header>\n<h1>" + documentCount(count) + " found</h1>\n");
    page.write("<p>" + countText(total, "matching line", "matching lines") + " for <code>" +
               escapeHtml(expression) + "</code></p>\n");
    page.write("<dl>\n<dt>Folder</dt><dd><a href=\"" +
               fileUrl(absolute(lines.folder, environment.fileSystem())) + "\">" +
               escapeHtml(lines.folder) + "</a></dd>\n");
    page.write("<dt>Files</dt><dd><code>" + escapeHtml(lines.masks) + "</code></dd>\n");
    page.write("<dt>Options</dt><dd>" + optionText(lines.flags) + "</dd>\n</dl>\n</header>\n");
    page.write("<main>\n");
    // An empty list still gets the full header and the skipped section; only the file sections are
    // missing.
    if (count == 0) {
        page.write("<p class=\"error\">No document found</p>\n");
    }
    for (int i = 0; i < count; ++i) {
        // Files past the end of lines.lines are written with an empty result, so each listed file
        // still gets its section and links, with no count or table.
        static const FileLines kNone;
        const FileLines& found = static_cast<std::size_t>(i) < lines.lines.size()
                                     ? *lines.lines[static_cast<std::size_t>(i)]
                                     : kNone;
        writeFile(page, environment, files[i].text, found, addTitles, decodeTitles);
    }
    if (!skipped.empty()) {
        page.write("<section>\n<h2 class=\"error\">" + escapeHtml(skippedSummary(skipped)) +
                   "</h2>\n<table>\n");
        for (const SkippedItem& item : skipped.listed()) {
            page.write("<tr><td>" + escapeHtml(item.path) + ": " + escapeHtml(item.reason) +
                       "</td></tr>\n");
        }
        // The listed items may be fewer than all skipped items; the remainder is reported as one
        // row, e.g. a total of 120 with 100 listed gives "and 20 more".
        const std::int64_t rest =
            skipped.total() - static_cast<std::int64_t>(skipped.listed().size());
        if (rest > 0) {
            page.write("<tr><td>and " + std::to_string(rest) + " more</td></tr>\n");
        }
        page.write("</table>\n</section>\n");
    }
    // The closing tags come last, after every section, so the page stays well formed however many
    // files were written.
    page.write("</main>\n<footer>Korvalin full-text search</footer>\n</body>\n</html>\n");
}

}  // namespace korvalin
