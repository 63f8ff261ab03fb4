#include "job/title_cell.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/page_file.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

struct TitleRow {
    const char* name;
    std::optional<std::string> bytes;     // nullopt: the file does not exist
    std::optional<std::string> expected;  // the cell as it reaches the page, or nothing
};

std::string cell(const std::string& title) {
    return "<TD>" + title + "</TD></TR>\r\n";
}

const std::string kPad(40, '.');

const std::vector<TitleRow> kTitleRows = {
    // Markup rule.
    {"home.htm", "<html><head><title>Home</title></head></html>\n", cell("Home")},
    {"crlf.htm", "<TITLE>Two\r\nWords</TITLE>" + kPad, cell("Two  Words")},
    {"comment.htm", "<!-- <TITLE>Old</TITLE> --><TITLE>Real</TITLE>\n", cell("Real")},
    {"short-comment.htm", "<!--><TITLE>After</TITLE>\n", cell("After")},
    {"open-comment.htm", "<!-- <TITLE>Hidden</TITLE>" + kPad, std::nullopt},
    {"16.htm", std::string("<TITLE></TITLE>\n"), cell("")},
    {"15.htm", std::string("<TITLE></TITLE>"), std::nullopt},
    {"19.htm", std::string("<TITLE>abc</TITLE>\n"), cell("abc")},
    {"18.htm", std::string("<TITLE>abc</TITLE>"), std::nullopt},
    {"bold.htm", "<title>x <b>y</b></title>\n", cell("x &lt;b&gt;y&lt;/b&gt;")},
    {"attributes.htm", "<TITLE lang=en>No</TITLE><Title>Yes</tItLe>\n", cell("Yes")},
    {"no-end.htm", "<TITLE>never ends" + kPad, std::nullopt},
    {"end-beyond-head.htm", "<TITLE>" + std::string(2100, 'a') + "</TITLE>\n", std::nullopt},
    {"end-in-head.htm", "<TITLE>" + std::string(2020, 'a') + "</TITLE>\n" + kPad,
     cell(std::string(2020, 'a'))},
    {"first-start-only.htm", "<TITLE>a<TITLE>b</TITLE>\n", cell("a&lt;TITLE&gt;b")},
    {"zero.htm", std::string("<TITLE>ab\0cd</TITLE>\n", 21), cell("ab")},
    {"bytes.htm", "<TITLE>a\tb\x01\x1f\x7f\xc3\xa9 &amp;</TITLE>\n",
     cell("a b  \x7f\xc3\xa9 &amp;")},
    {"empty.htm", std::string(), std::nullopt},
    {"notes.txt.htm", "plain first line\n" + kPad, std::nullopt},
    {"missing.htm", std::nullopt, std::nullopt},
    // Text-file rule.
    {"NOTES.TXT", "\n  Hello world\r\nmore text\n", cell("Hello world ")},
    {"markup.txt", "<TITLE>x</TITLE>\n", cell("&lt;TITLE&gt;x&lt;/TITLE&gt;")},
    {"empty.txt", std::string(), cell("")},
    {"blank.Txt", " \t\r\n\v\f ", cell("")},
    {"long.txt", "   " + std::string(3000, 'z'), cell(std::string(2045, 'z'))},
    {"zero.txt", std::string("ab\0cd\nnext\n", 11), cell("ab")},
    {"missing.txt", std::nullopt, std::nullopt},
};

TEST(TitleCell, RowsByRule) {
    ScratchFolder folder;
    for (const TitleRow& row : kTitleRows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder / row.name;
        if (row.bytes) {
            writeFile(path, *row.bytes);
        }
        const std::string pagePath = folder / "page.html";
        {
            PageFile page = openPageFile(pagePath);
            ASSERT_TRUE(page.isOpen());
            writeTitleCell(page, path);
            ASSERT_EQ(page.close(), 0);
        }
        EXPECT_EQ(readFile(pagePath), row.expected.value_or(""));
    }
}

#ifndef _WIN32  // FIFOs are POSIX only
TEST(TitleCell, FifoGivesNothingWithoutWaiting) {
    ScratchFolder folder;
    const std::string path = folder / "pipe.htm";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    PageFile page = openPageFile(folder / "page.html");
    writeTitleCell(page, path);  // would block forever if the FIFO were opened plainly
    ASSERT_EQ(page.close(), 0);
    EXPECT_EQ(readFile(folder / "page.html"), "");
}
#endif

}  // namespace
}  // namespace korvalin
