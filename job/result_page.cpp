#include "job/result_page.h"

#include <cerrno>
#include <cstdint>

#include "job/lines_page.h"
#include "job/page_markup.h"
#include "job/title_cell.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/settings_store.h"

namespace korvalin {

// Text placed in the page's markup: &, <, > and " as character references.
void appendEscapedHtml(std::string& out, const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        // Runs that need no reference go in whole.
        std::size_t run = i;
        while (run < size && data[run] != '&' && data[run] != '<' && data[run] != '>' &&
               data[run] != '"')
            ++run;
        out.append(data + i, run - i);
        if (run == size) {
            break;
        }
        switch (data[run]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += "&quot;";
        }
        i = run + 1;
    }
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(out, text.data(), text.size());
    return out;
}

std::string absolute(const std::string& path, FileSystem& files) {
    if (isAbsolutePath(path)) {
        return path;
    }
    std::string full = absolutePath(path, files.currentDirectory());
    return full.empty() ? path : full;  // no current directory: keep it as found
}

// "file://" and the absolute path with every byte the platform does not
// keep as it is (at least those that could end the attribute or change the
// link) percent-encoded.
std::string fileUrl(const std::string& path) {
    const FileUrlPath parts = fileUrlPath(path);
    std::string url = "file://" + parts.fixed;
    appendPercentEncoded(url, parts.components, urlKeepsByte);
    return url;
}

void appendPercentEncoded(std::string& out, const std::string& text, bool (*keep)(unsigned char)) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (keep(byte)) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
}

std::string documentCount(int count) {
    return count == 1 ? std::string("1 document") : std::to_string(count) + " documents";
}

namespace {

// After the list: how many files and folders could not be searched, then
// the first of them with their reasons and a count of the rest.
void writeSkippedSection(PageFile& page, const SkippedItems& skipped) {
    page.write("\n<P><FONT COLOR=RED>");
    page.write(skippedSummary(skipped));
    page.write("</FONT>\n<DL>\n");
    for (const SkippedItem& item : skipped.listed()) {
        page.write("<BR><I>" + escapeHtml(item.path) + "</I>: " + escapeHtml(item.reason) + "\n");
    }
    const std::int64_t rest = skipped.total() - static_cast<std::int64_t>(skipped.listed().size());
    if (rest > 0) {
        page.write("<BR>and " + std::to_string(rest) + " more\n");
    }
    page.write("</DL>");
}

void writePage(PageFile& page, Environment& environment, const TextList& files,
               const std::string& expression, bool addTitles, const SkippedItems& skipped,
               bool decodeTitles) {
    const int count = files.count();
    const bool table = addTitles && count > 0;
    page.write("<HTML>\n<META charset=\"utf-8\">\n<BODY>\n");
    page.write("<TITLE>Search Results</TITLE>\n");
    page.write("<P><SMALL>Korvalin full-text search</SMALL></P>\n");
    page.write("<H4>");
    page.write(documentCount(count));
    page.write(" found for pattern<BR><I>\"");
    page.write(escapeHtml(expression));
    page.write("\"</I></H4>\n");
    page.write("<FONT SIZE=2>\n");
    page.write(table ? "<TABLE BORDER=1><TR><TH>URL</TH><TH>Title</TH></TR>\n" : "<DL>\n");
    if (count == 0) {
        page.write("<p><FONT COLOR=RED>No document found</FONT>\n");
    }
    for (int i = 0; i < count; ++i) {
        const std::string& path = files[i].text;
        const std::string link = "<A HREF=\"" + fileUrl(absolute(path, environment.fileSystem())) +
                                 "\">" + escapeHtml(path) + "</A></I>";
        if (table) {
            page.write("<TR><TD><I>" + link + "</TD>");
            writeTitleCell(page, environment, path, decodeTitles);
        } else {
            page.write("<BR><I>" + link + "\n");
        }
    }
    page.write(table ? "</TABLE>" : "</DL>");
    if (!skipped.empty()) {
        writeSkippedSection(page, skipped);
    }
    page.write("</FONT>\n</BODY>\n</HTML>\n");
}

}  // namespace

std::string resultPagePath(const std::string& folder, char digit) {
    return folder + kPathSeparator + "$RES$" + digit + ".html";
}

namespace {

char digitOf(const std::string& stored) {
    return !stored.empty() && stored[0] >= '0' && stored[0] <= '9' ? stored[0] : '0';
}

}  // namespace

char readNameDigit(SettingsStore& settings) {
    return digitOf(settings.readString("Settings", "BaseChar", "0"));
}

char takeStoredNameDigit(SettingsStore& settings) {
    // The digit is the one made from the stored value under the store's
    // lock; reading it back afterwards could see another run's. A failed
    // save still leaves the advanced digit in the store.
    char taken = '0';
    settings.updateString("Settings", "BaseChar", [&taken](const std::string& stored) {
        taken = nextNameDigit(digitOf(stored));
        return std::string(1, taken);
    });
    return taken;
}

namespace {

// Opens the page under the next free name: a name held by another user (or
// by anything that is not the user's own page) is passed over for the next
// digit, and when all ten are held the page goes into the user's private
// folder, and the user is told why. Each digit is taken before its name is
// tried, so a page that cannot be written does not hold up the next name.
// On failure the page is not open and the warning has been shown.
PageFile openPageByName(Environment& environment, NameDigitSource& digits, WarningSink& owner,
                        std::string& path) {
    constexpr int kNameDigits = 10;
    const std::string folder = environment.temporaryFolder();
    PageFile page;
    int error = EPERM;
    for (int tried = 0; tried < kNameDigits && error == EPERM; ++tried) {
        path = resultPagePath(folder, digits.takeNameDigit());
        page = environment.pageFiles().open(path);
        error = page.isOpen() ? 0 : errno;
    }
    if (error == 0) {
        return page;
    }
    if (error != EPERM) {
        owner.showWarning("Cannot open the file \"" + path + "\": " + systemErrorText(error));
        return page;
    }
    const std::string held = "Every result page name in \"" + folder + "\" is held by another user";
    std::string privateFolder;
    error = environment.pageFiles().privateFolder(folder, privateFolder);
    if (error != 0) {
        owner.showWarning(held + ", and the private folder \"" + privateFolder +
                          "\" cannot be used: " + systemErrorText(error));
        return page;
    }
    path = resultPagePath(privateFolder, digits.takeNameDigit());
    page = environment.pageFiles().open(path);
    if (!page.isOpen()) {
        owner.showWarning("Cannot open the file \"" + path + "\": " + systemErrorText(errno));
        return page;
    }
    owner.showNotice(held + "; the page is written to \"" + privateFolder + "\" instead");
    return page;
}

}  // namespace

std::string writeResultPage(const TextList& files, const std::string& expression, bool addTitles,
                            NameDigitSource& digits, WarningSink& owner, BrowserLauncher& launcher,
                            Environment& environment, const SkippedItems& skipped,
                            const LinesPage* lines, bool decodeTitles, const StopToken* stop) {
    const auto stopped = [stop] { return stop != nullptr && stop->stopRequested(); };
    std::string path;
    PageFile page = openPageByName(environment, digits, owner, path);
    if (!page.isOpen()) {
        return std::string();
    }
    if (lines != nullptr) {
        writeLinesPage(page, environment, files, expression, addTitles, *lines, skipped,
                       decodeTitles);
    } else {
        writePage(page, environment, files, expression, addTitles, skipped, decodeTitles);
    }
    if (stopped()) {
        return std::string();  // the page's scratch file goes with `page`
    }
    if (const int error = page.close()) {
        // A cut-short page is not shown as if it were the result.
        owner.showWarning("Cannot write the file \"" + path + "\": " + systemErrorText(error));
        return std::string();
    }
    if (!stopped()) {
        launcher.openPage(absolute(path, environment.fileSystem()));
    }
    return path;
}

}  // namespace korvalin
