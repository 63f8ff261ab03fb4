// The result page that shows where each file matched: per file its link,
// a link to its folder, its title (with Add Titles), how many lines matched
// and the first of them, numbered, with every hit marked. Line numbers of
// HTML pages shown as visible text link to the page opened at the hit;
// hits inside their markup are only counted.
// Modern HTML with a small style sheet of its own; no script, nothing
// loaded from elsewhere. Everything taken from files or typed is escaped.
//
// Borrows everything for one call; writes through the page file, which
// keeps its own write failures (platform/page_file.h).
#pragma once

#include <string>
#include <vector>

#include "job/matching_lines.h"
#include "job/search_flags.h"
#include "job/skipped_items.h"
#include "job/text_item.h"

namespace korvalin {

class Environment;  // platform/environment.h
class PageFile;     // platform/page_file.h

struct LinesPage {
    const std::vector<const FileLines*>& lines;  // one per file of the list, in its order
    const std::string& folder;                   // the start folder searched
    const std::string& masks;
    SearchFlags flags;
};

// Titles (with Add Titles) are read through `environment` and decoded as
// on the plain page: unless `decodeTitles` is false (the byte rules).
// Relative paths are linked as absolute ones against the current directory
// of its file system.
void writeLinesPage(PageFile& page, Environment& environment, const TextList& files,
                    const std::string& expression, bool addTitles, const LinesPage& lines,
                    const SkippedItems& skipped, bool decodeTitles = true);

// The link to the HTML page at the absolute `path` opened where a text
// directive (textDirective, job/text_fragment.h) matches: the page's URL,
// "#:~:text=" and the directive.
std::string fragmentUrl(const std::string& path, const std::string& directive);

// The folder part of a path: up to its last separator (the root stays).
std::string folderOf(const std::string& path);

}  // namespace korvalin
