// The option and exit-status parts of "korvalin-search --help", made at
// build time by cli/generate_help.py from cli/help_sections.txt, the text
// the manual page's OPTIONS and EXIT STATUS are made from too. Constants
// only: each is whole lines, each ending in a line feed.
#pragma once

namespace korvalin {

extern const char kOptionsHelp[];
extern const char kExitStatusHelp[];

}  // namespace korvalin
