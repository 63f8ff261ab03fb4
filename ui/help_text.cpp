#include "ui/help_text.h"

namespace korvalin {

const std::string& helpBoxText() {
    static const std::string text =
        "Korvalin performs full-text search on your files, generates results in form of "
        "HTML-page, and starts your favourite browser to show it. It is especially designed to "
        "search on HTML-pages of downloaded sites, shows titles if AddTitles is checked. "
        "Use'|' to OR patterns, or '&' to AND them (e.g. pat1|pat2|pat3 or pat1&pat2&pat3 "
        "respectively). Check Word if you want to find only whole words. \r\n"
        "To search for '&' or '|' themselves, put a backslash before them (e.g. AT\\&T).\r\n"
        "Korvalin remembers your patterns, masks and folders: pick them from the lists.\r\n";
    return text;
}

}  // namespace korvalin
