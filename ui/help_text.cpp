/*
 * Holds the one help text that both windows show, built once as a function-local static. Its lines
 * end in CR LF, and a window that shows only line feeds converts them itself.
 */
#include "ui/help_text.h"

namespace korvalin {

const std::string& helpBoxText() {
    // Initialised once, on the first call, even when threads reach it together; later calls return
    // the same object, so a reference a caller keeps stays valid.
    static const std::string text =
        "Korvalin performs full-text search on your files, generates results in form of "
        "HTML-page, and starts your favourite browser to show it. It is especially designed to "
        "search on HTML-pages of downloaded sites, shows titles if AddTitles is checked. "
        "Use'|' to OR patterns, or '&' to AND them (e.g. pat1|pat2|pat3 or pat1&pat2&pat3 "
        "respectively). Check Word if you want to find only whole words. \r\n"
        "To search for '&' or '|' themselves, put a backslash before them (e.g. AT\\&T).\r\n"
        "Ignore Case folds the letters of every script (e.g. \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2"
        "\xD0\xB5\xD1\x82 finds \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2), and "
        "Word knows the letters, marks and digits of every script. Files are read as UTF-8; "
        "UTF-16 files with a byte-order mark and web pages that declare their charset are "
        "read in that encoding.\r\n"
        "Korvalin remembers your patterns, masks and folders: pick them from the lists.\r\n";
    return text;
}

}  // namespace korvalin
