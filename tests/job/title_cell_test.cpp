/*
 * Each row of the table names a file, which is written into a scratch folder unless its bytes are
 * nullopt; the row's path is handed to writeTitleCell together with a freshly opened page, and the
 * page's bytes are compared with the row's expected cell, or with nothing. The tests after it hold
 * readTitleCell to the same rules from other sides: heads read as bytes and not decoded, invalid
 * UTF-8, opens and reads through a failing environment, and a FIFO that must not be waited on.
 */
#include "job/title_cell.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "platform/page_file.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

// One case of the table: a file name, whose extension chooses between the markup rule and the
// text-file rule, the file's bytes and the cell expected on the page.
struct TitleRow {
    const char* name;
    std::optional<std::string> bytes;     // nullopt: the file does not exist
    std::optional<std::string> expected;  // the cell as it reaches the page, or nothing
};

// Cells written to a page end in CR LF, while readTitleCell's results below end in a bare LF, so
// that helper is not used there.
std::string cell(const std::string& title) {
    return "<TD>" + title + "</TD></TR>\r\n";
}

// Put after a closing tag so that the file does not end right at it: crlf.htm still gets its cell,
// while 15.htm and 18.htm, whose files end at the tag, get none, so open-comment.htm and
// no-end.htm fail by the markup rule alone.
const std::string kPad(40, '.');

// UTF-16 with its byte-order mark.
std::string utf16(const std::u16string& text, bool littleEndian) {
    // The byte-order mark comes first: FF FE for little-endian, FE FF for big-endian.
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF);
        const char high = static_cast<char>(c >> 8);
        // Each code unit goes out as two bytes in the chosen order; a surrogate pair would simply
        // be written as two units.
        out += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

// The rows show what each rule keeps: markup titles are the first plain <TITLE> element outside
// comments, cut at a NUL, with markup escaped; text files give their first line without leading
// blanks, with a CR turned into a space. In long.txt only 2045 of the 3000 z's remain, those that
// fit into the head after the three blanks.
const std::vector<TitleRow> kTitleRows = {
    // Markup rule.
    {"home.htm", "<html><head><title>Home</title></head></html>\n", cell("Home")},
    {"crlf.htm", "<TITLE>Two\r\nWords</TITLE>" + kPad, cell("Two  Words")},
    {"comment.htm", "<!-- <TITLE>Old</TITLE> --><TITLE>Real</TITLE>\n", cell("Real")},
    {"short-comment.htm", "<!--><TITLE>After</TITLE>\n", cell("After")},
    {"dash-comment.htm", "<!---><TITLE>After</TITLE>\n", cell("After")},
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
    // Decoded heads.
    {"utf16.txt", utf16(u"Hello\r\nrest", true), cell("Hello ")},
    {"utf16be.htm", utf16(u"<title>\u041f\u0440\u0438</title>\n", false), cell("При")},
    {"cp1251.htm", "<meta charset=windows-1251><title>\xCF\xF0\xE8</title>\n", cell("При")},
    {"declared.txt", "<meta charset=windows-1251>\xCF\n",
     cell("&lt;meta charset=windows-1251&gt;\uFFFD")},
    {"sjis.htm", "<meta charset=shift_jis><title>\x93\xFA\x96\x7B\x8C\xEA</title>\n",
     cell("日本語")},
    {"euc-kr.htm",
     "<meta http-equiv=content-type content='text/html; charset=euc-kr'>"
     "<title>\xC7\xD1\xB1\xDB</title>\n",
     cell("한글")},
    {"unsupported.htm", "<meta charset=iso-2022-kr><title>Title</title>\n", std::nullopt},
    {"bom.txt", "\xEF\xBB\xBFHello\n", cell("Hello")},
    {"bom-wins.htm", "\xEF\xBB\xBF<meta charset=windows-1251><title>\xD0\x9F</title>\n",
     cell("\xD0\x9F")},
};

// The same page.html is reopened for every row, and each row expects it to hold only that row's
// cell.
TEST(TitleCell, RowsByRule) {
    ScratchFolder folder;
    for (const TitleRow& row : kTitleRows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder / row.name;
        // Rows without bytes leave the path absent, to test a file that does not exist.
        if (row.bytes) {
            writeFile(path, *row.bytes);
        }
        const std::string pagePath = folder / "page.html";
        {
            // The inner scope closes the page before it is read back; close must return 0, or the
            // bytes read could be incomplete.
            PageFile page = openPageFile(pagePath);
            ASSERT_TRUE(page.isOpen());
            writeTitleCell(page, systemEnvironment(), path);
            ASSERT_EQ(page.close(), 0);
        }
        // A row without a cell expects an empty page: writeTitleCell writes nothing at all.
        EXPECT_EQ(readFile(pagePath), row.expected.value_or(""));
    }
}

TEST(TitleCell, ByteRulesDoNotDecodeTheHead) {
    ScratchFolder folder;
    const std::string path = folder / "cp1251.htm";
    writeFile(path, "<meta charset=windows-1251><title>\xCF\xF0\xE8</title>\n");
    {
        PageFile page = openPageFile(folder / "page.html");
        // The false fourth argument keeps the head as bytes, so the windows-1251 meta tag is not
        // honoured and the three bytes are each invalid UTF-8.
        writeTitleCell(page, systemEnvironment(), path, false);
        ASSERT_EQ(page.close(), 0);
    }
    // Not UTF-8 either: the page shows what a browser shows of the bytes.
    EXPECT_EQ(readFile(folder / "page.html"), cell("\uFFFD\uFFFD\uFFFD"));
}

// The page is UTF-8: a title's invalid UTF-8 reaches it as U+FFFD, one for
// each sequence a browser replaces, whether the head is decoded or not.
TEST(TitleCell, InvalidUtf8BecomesReplacementCharacters) {
    // The title as stored in the file and how the page must show it.
    const struct {
        const char* name;
        std::string title;
        std::string shown;
    } cases[] = {
        {"valid", "caf\xC3\xA9 \xF0\x9F\x98\x80", "café 😀"},
        {"stray bytes",
         "a\xFF"
         "b\x80",
         "a\uFFFD"
         "b\uFFFD"},
        {"cut sequence", "\xE2\x82(\xF0\x9F\x98", "\uFFFD(\uFFFD"},
        {"lead before a lead", "\xC3\xC3\xA9", "\uFFFDé"},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"escaped beside", "<\xFF>", "&lt;\uFFFD&gt;"},
    };
    ScratchFolder folder;
    const std::string path = folder / "page.htm";
    for (const auto& c : cases) {
        writeFile(path, "<title>" + c.title + "</title>\n");
        // Each title is checked with the head decoded and as plain bytes, and both give the same
        // cell.
        for (const bool decode : {true, false}) {
            EXPECT_EQ(readTitleCell(systemEnvironment(), path, decode),
                      "<TD>" + c.shown + "</TD></TR>\n")
                << c.name << (decode ? "" : ", bytes");
        }
    }
    // A character cut by the end of the head is left out, not replaced.
    const std::string text = folder / "long.txt";
    // The two bytes of é straddle the end of the head, kTitleHeadSize - 1 x's coming before it, so
    // only its first byte is read and the cell stops at the x's.
    writeFile(text, std::string(kTitleHeadSize - 1, 'x') + "\xC3\xA9 and on\n");
    for (const bool decode : {true, false}) {
        EXPECT_EQ(readTitleCell(systemEnvironment(), text, decode),
                  "<TD>" + std::string(kTitleHeadSize - 1, 'x') + "</TD></TR>\n");
    }
}

// Titles are read through the environment the page is written with: a
// file it cannot open or read there gives no cell, whatever the disk says.
TEST(TitleCell, ReadThroughTheEnvironment) {
    // The first read, with no faults, shows that the file itself gives a cell.
    ScratchFolder folder;
    const std::string path = folder / "page.htm";
    writeFile(path, "<html><title>Home</title>\n");
    test::FaultyEnvironment environment;
    EXPECT_EQ(readTitleCell(environment, path), "<TD>Home</TD></TR>\n");
    const struct {
        const char* what;
        std::function<void(test::FaultyEnvironment&)> fault;
    } cases[] = {
        {"open", [](test::FaultyEnvironment& e) { e.failOpen("page.htm", EACCES); }},
        {"read", [](test::FaultyEnvironment& e) { e.failReads("page.htm", EIO); }},
        {"first open",
         [](test::FaultyEnvironment& e) {
             // The first open fails even though no file name is given.
             e.failNth(test::FaultyEnvironment::Operation::Open, 1, EACCES);
         }},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh environment, so one fault never carries over into the next case.
        test::FaultyEnvironment failing;
        c.fault(failing);
        EXPECT_EQ(readTitleCell(failing, path), std::nullopt) << c.what;
    }
}

#ifndef _WIN32  // FIFOs are POSIX only
// Writing the cell must return without waiting for a writer on the pipe and must leave the page
// empty.
TEST(TitleCell, FifoGivesNothingWithoutWaiting) {
    ScratchFolder folder;
    const std::string path = folder / "pipe.htm";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    PageFile page = openPageFile(folder / "page.html");
    writeTitleCell(page, systemEnvironment(),
                   path);  // would block forever if the FIFO were opened plainly
    ASSERT_EQ(page.close(), 0);
    EXPECT_EQ(readFile(folder / "page.html"), "");
}
#endif

}  // namespace
}  // namespace korvalin
