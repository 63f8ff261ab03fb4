/*
 * Tests writeResultPage, which lists found files on an HTML page, stores it in the temporary
 * folder as $RES$ plus a name digit, and hands its path to a launcher; also the temporary-folder
 * lookup and the stored digit. The fixture points the temporary variables at a scratch tmp folder,
 * keeps sample files under data, and starts the digit at '4', so a first page is $RES$5.html.
 * Cases cover exact bytes, escaping, wrapping from 9 to 0, file modes, held names with a
 * private-folder fallback, write failures, stale scratch files, STOP, and digits taken by racing
 * processes.
 */
#include "job/result_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>

#include "platform/file_system.h"
#include "platform/settings_store.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

// The lines every page starts with.
const std::string kHead =
    "<HTML>\r\n<META charset=\"utf-8\">\r\n<BODY>\r\n<TITLE>Search Results</TITLE>\r\n"
    "<P><SMALL>Korvalin full-text search</SMALL></P>\r\n";
// Every page ends with these lines; each expected body includes them.
const std::string kTail = "</FONT>\r\n</BODY>\r\n</HTML>\r\n";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again; each "{D}" in an expected page becomes the data folder.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Each test gets fresh scratch tmp and data folders, with the temporary variables reduced to the
// tmp folder through TempVariables::only. variables is declared before root, so by member order it
// is built first and destroyed last.
class ResultPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        makeFolder(root / "tmp");
        makeFolder(root / "data");
        TempVariables::only(root / "tmp");
    }

    std::string data(const std::string& name) const { return root / "data/" + name; }
    std::string page(char digit) const {
        // The page for a digit sits in the tmp folder as "$RES$", the digit, ".html"; for '5' that
        // is tmp/$RES$5.html.
        return root / "tmp/$RES$" + std::string(1, digit) + ".html";
    }

    // Writes the page for `names` (below data/) and returns its bytes.
    std::string writeFor(const std::vector<std::string>& names, const std::string& expression,
                         bool addTitles) {
        TextList files;
        for (const std::string& name : names) {
            files.emplace(data(name));
        }
        const char before = digits.digit;
        writeResultPage(files, expression, addTitles, digits, warnings, launcher,
                        systemEnvironment());
        // writeResultPage must advance the digit by exactly one, warn nothing, and open only the
        // new page. An unreadable page reads back as "<no page>", so the comparison fails and
        // shows that.
        EXPECT_EQ(digits.digit, before + 1);
        EXPECT_TRUE(warnings.warnings.empty());
        EXPECT_EQ(launcher.opened, std::vector<std::string>{page(digits.digit)});
        return readFile(page(digits.digit)).value_or("<no page>");
    }

    TempVariables variables;
    ScratchFolder root;
    RecordingLauncher launcher;
    RecordingWarnings warnings;
    test::MemoryNameDigits digits{'4'};
};

struct PageCase {
    const char* label;
    std::vector<std::string> names;  // below data/; "-" marks a missing file
    std::vector<std::pair<std::string, std::string>> contents;  // files to create
    const char* expression;
    bool addTitles;
    std::string expected;  // after kHead; {D} stands for the data folder
};

// The no-file page: a plural count, a red "No document found" line, and the list closed right
// after it.
const std::string kNoFile =
    "<H4>0 documents found for pattern<BR><I>\"a|b\"</I></H4>\r\n<FONT SIZE=2>\r\n<DL>\r\n"
    "<p><FONT COLOR=RED>No document found</FONT>\r\n</DL>" +
    kTail;

// Both no-file rows expect the same bytes, so titles change nothing without files. The count is
// singular for one document. In the expression, quotes, angle brackets and "&" become entities
// while spaces stay. With titles the list becomes a table, taking the title element of an HTML
// file and the first non-blank line of a text file, trimmed: "\n  First line\n" gives "First
// line".
const std::vector<PageCase> kPageCases = {
    {"no file", {}, {}, "a|b", false, kNoFile},
    {"no file with titles", {}, {}, "a|b", true, kNoFile},
    {"one file",
     {"index.htm"},
     {},
     "a|b",
     false,
     "<H4>1 document found for pattern<BR><I>\"a|b\"</I></H4>\r\n<FONT SIZE=2>\r\n<DL>\r\n"
     "<BR><I><A HREF=\"file://{D}/index.htm\">{D}/index.htm</A></I>\r\n</DL>" +
         kTail},
    {"two files, markup in the expression",
     {"a.txt", "b.htm"},
     {},
     " \"<b>\" & x ",
     false,
     "<H4>2 documents found for pattern<BR><I>\" &quot;&lt;b&gt;&quot; &amp; x \"</I></H4>\r\n"
     "<FONT SIZE=2>\r\n<DL>\r\n"
     "<BR><I><A HREF=\"file://{D}/a.txt\">{D}/a.txt</A></I>\r\n"
     "<BR><I><A HREF=\"file://{D}/b.htm\">{D}/b.htm</A></I>\r\n</DL>" +
         kTail},
    {"table: a title, a title-less row, a missing file, a text file",
     {"a.htm", "b.htm", "gone.htm", "c.txt"},
     {{"a.htm", "<html><head><title>Home</title></head></html>\n"},
      {"b.htm", "<html><body>no title anywhere in here</body></html>\n"},
      {"c.txt", "\n  First line\nsecond\n"}},
     "home",
     true,
     "<H4>4 documents found for pattern<BR><I>\"home\"</I></H4>\r\n<FONT SIZE=2>\r\n"
     "<TABLE BORDER=1><TR><TH>URL</TH><TH>Title</TH></TR>\r\n"
     "<TR><TD><I><A HREF=\"file://{D}/a.htm\">{D}/a.htm</A></I></TD><TD>Home</TD></TR>\r\n"
     "<TR><TD><I><A HREF=\"file://{D}/b.htm\">{D}/b.htm</A></I></TD>"
     "<TR><TD><I><A HREF=\"file://{D}/gone.htm\">{D}/gone.htm</A></I></TD>"
     "<TR><TD><I><A HREF=\"file://{D}/c.txt\">{D}/c.txt</A></I></TD><TD>First line</TD></TR>\r\n"
     "</TABLE>" +
         kTail},
};

TEST_F(ResultPageTest, WholePageBytes) {
    for (const PageCase& c : kPageCases) {
        SCOPED_TRACE(c.label);
        // Files written for earlier rows stay in data, and the digit keeps advancing across rows,
        // from '5' to '9'.
        for (const auto& [name, bytes] : c.contents) {
            writeFile(data(name), bytes);
        }
        const std::string expected = replaceAll(kHead + c.expected, "{D}", root / "data");
        EXPECT_EQ(writeFor(c.names, c.expression, c.addTitles), expected);
        // writeFor expects the launcher to hold only the new page, so the previous row's entry is
        // dropped.
        launcher.opened.clear();
    }
}

TEST_F(ResultPageTest, SkippedItemsFollowTheListEscapedAndCappedAtOneThousand) {
    TextList files;
    files.emplace(data("a.txt"));
    SkippedItems skipped;
    // Skipped files and folders follow the found list with their reasons, paths and reasons both
    // escaped, under one red count line such as "1 file and 1 folder could not be searched".
    skipped.addFile("/d/<b>&\"x\".txt", "Permission denied");
    skipped.addFolder("/d/sub", "Input/output error <&>");
    writeResultPage(files, "a", false, digits, warnings, launcher, systemEnvironment(), skipped);
    const std::string expected = replaceAll(
        kHead +
            "<H4>1 document found for pattern<BR><I>\"a\"</I></H4>\r\n<FONT SIZE=2>\r\n<DL>\r\n"
            "<BR><I><A HREF=\"file://{D}/a.txt\">{D}/a.txt</A></I>\r\n</DL>\r\n"
            "<P><FONT COLOR=RED>1 file and 1 folder could not be searched</FONT>\r\n<DL>\r\n"
            "<BR><I>/d/&lt;b&gt;&amp;&quot;x&quot;.txt</I>: Permission denied\r\n"
            "<BR><I>/d/sub</I>: Input/output error &lt;&amp;&gt;\r\n</DL>" +
            kTail,
        "{D}", root / "data");
    EXPECT_EQ(readFile(page(digits.digit)).value_or("<no page>"), expected);

    SkippedItems many;
    // With 1003 skipped files only the first thousand, f0 to f999, are listed, and the remaining
    // three are summed up as "and 3 more".
    for (int i = 0; i < 1003; ++i) {
        many.addFile("/d/f" + std::to_string(i), "Permission denied");
    }
    // No found files but titles on; the skipped list still appears.
    writeResultPage(TextList(), "a", true, digits, warnings, launcher, systemEnvironment(), many);
    const std::string page1003 = readFile(page(digits.digit)).value_or("<no page>");
    EXPECT_NE(page1003.find("1003 files could not be searched"), std::string::npos);
    EXPECT_NE(page1003.find("<I>/d/f999</I>"), std::string::npos);
    EXPECT_EQ(page1003.find("<I>/d/f1000</I>"), std::string::npos);
    EXPECT_NE(page1003.find("<BR>and 3 more\r\n</DL></FONT>"), std::string::npos);
    EXPECT_TRUE(warnings.warnings.empty());
}

TEST_F(ResultPageTest, LongPathsAndExpressionStayWhole) {
    // A 605-character name with a folder part, together with a 5000-character expression, must
    // appear in full.
    const std::string name = std::string(300, 'x') + "/" + std::string(300, 'y') + ".htm";
    const std::string expression(5000, 'e');
    const std::string page = writeFor({name}, expression, false);
    EXPECT_NE(page.find("<I>\"" + expression + "\"</I>"), std::string::npos);
    const std::string path = data(name);
    EXPECT_NE(page.find("<BR><I><A HREF=\"file://" + path + "\">" + path + "</A></I>\r\n</DL>"),
              std::string::npos);
}

TEST_F(ResultPageTest, DigitRotatesFromNineToZeroAndOldPageIsReplacedWhole) {
    const std::string old(100000, 'o');
    writeFile(page('0'), old);
    // The old page is far larger than a new one and has the 0600 mode a new page gets, so it
    // stands as the user's own earlier page at '0'.
    ASSERT_EQ(chmod(page('0').c_str(), 0600), 0);
    // From '9' the next digit wraps to '0'.
    digits.digit = '9';
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_EQ(digits.digit, '0');
    EXPECT_EQ(launcher.opened, std::vector<std::string>{page('0')});
    const std::string written = readFile(page('0')).value_or("");
    EXPECT_EQ(written.rfind(kHead, 0), 0u);
    // No run of 21 'o's may remain, so none of the old bytes survive past the shorter new page,
    // which must start with kHead and end with kTail.
    EXPECT_EQ(written.find('o' + std::string(20, 'o')), std::string::npos);
    EXPECT_EQ(written.substr(written.size() - kTail.size()), kTail);

    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_EQ(digits.digit, '1');
    // The following run takes '1', continuing the sequence after the wrap.
    EXPECT_TRUE(readFile(page('1')));
}

TEST_F(ResultPageTest, NewPageIsPrivateToTheUser) {
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    struct stat status {};
    // The fixture's start at '4' puts the page at '5'; of its permission bits only owner read and
    // write may be set.
    ASSERT_EQ(stat(page('5').c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The folder is the first of TEMPDIR, TEMP, TMP and TMPDIR that is set and not empty, else /tmp; a
// relative value comes back unchanged, trailing slash included. In the second row TEMPDIR is
// empty, so TEMP's "/b" wins.
TEST(TemporaryFolder, VariablesInOrderSkippingEmptyOnes) {
    TempVariables variables;
    struct Row {
        const char* tempdir;
        const char* temp;
        const char* tmp;
        const char* tmpdir;
        const char* expected;
    };
    const Row rows[] = {
        {"/a", "/b", "/c", "/d", "/a"},
        {"", "/b", "/c", "/d", "/b"},
        {nullptr, nullptr, "/c", "/d", "/c"},
        {"", "", "", "/d", "/d"},
        {"", "", "", "", "/tmp"},
        {nullptr, nullptr, nullptr, nullptr, "/tmp"},
        {"rel/dir/", nullptr, nullptr, nullptr, "rel/dir/"},
    };
    for (const Row& row : rows) {
        // Rows with nullptr and rows with "" are expected to give the same folder.
        TempVariables::set("TEMPDIR", row.tempdir);
        TempVariables::set("TEMP", row.temp);
        TempVariables::set("TMP", row.tmp);
        TempVariables::set("TMPDIR", row.tmpdir);
        EXPECT_EQ(systemEnvironment().temporaryFolder(), row.expected)
            << "expected " << row.expected;
    }
}

TEST_F(ResultPageTest, PageGoesToTmpWhenTempdirIsEmptyAndTempUnset) {
    makeFolder(root / "other");
    // With TEMPDIR empty and TMP pointing at the other folder, the page lands there as $RES$5.html
    // and nothing is written to the fixture's tmp folder.
    TempVariables::set("TEMPDIR", "");
    TempVariables::set("TMP", (root / "other").c_str());
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_TRUE(warnings.warnings.empty());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{root / "other/$RES$5.html"});
    EXPECT_TRUE(readFile(root / "other/$RES$5.html"));
    EXPECT_FALSE(readFile(page('5')));
}

TEST_F(ResultPageTest, RelativeFolderIsOpenedByItsAbsolutePath) {
    // Runs from the scratch root so that the relative "tmp" names the fixture's tmp folder; the
    // launcher must still get the absolute page path.
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    TempVariables::only("tmp");
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{page('5')});
    // Leaves the scratch folder before the test ends and it is removed.
    ASSERT_EQ(chdir("/"), 0);
}

// Each setup leaves something at the page's place that is not the user's
// own page; `victim` is a file that must stay as it was.
struct HeldCase {
    const char* label;
    std::function<void(const std::string& page, const std::string& victim)> plant;
};

const HeldCase kHeldCases[] = {
    {"symlink to another file",
     [](const std::string& page, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), page.c_str()), 0);
     }},
    {"dangling symlink",
     [](const std::string& page, const std::string& victim) {
         ASSERT_EQ(symlink((victim + ".new").c_str(), page.c_str()), 0);
     }},
    {"hard link to another file",
     [](const std::string& page, const std::string& victim) {
         ASSERT_EQ(link(victim.c_str(), page.c_str()), 0);
     }},
    {"FIFO",
     [](const std::string& page, const std::string&) { ASSERT_EQ(mkfifo(page.c_str(), 0600), 0); }},
    {"directory", [](const std::string& page, const std::string&) { makeFolder(page); }},
};

// A name held by something that is not the user's page is left as it is
// and passed over for the next digit, without a word.
TEST_F(ResultPageTest, HeldNameIsPassedOverForTheNextDigit) {
    const std::string victim = root / "data/victim.txt";
    const std::string victimBytes = "keep me\n";
    for (const HeldCase& c : kHeldCases) {
        SCOPED_TRACE(c.label);
        writeFile(victim, victimBytes);
        // Each case starts from '4', so '5' is the held name and '6' the one expected.
        digits.digit = '4';
        launcher.opened.clear();
        c.plant(page('5'), victim);

        TextList files;
        files.emplace(victim);
        writeResultPage(files, "x", true, digits, warnings, launcher, systemEnvironment());

        EXPECT_EQ(digits.digit, '6');
        EXPECT_TRUE(warnings.warnings.empty());
        // Passing over a name is silent: it brings neither a warning nor a notice.
        EXPECT_TRUE(warnings.notices.empty());
        EXPECT_EQ(launcher.opened, std::vector<std::string>{page('6')});
        EXPECT_TRUE(readFile(page('6')));
        EXPECT_EQ(readFile(victim), victimBytes);
        // The dangling link's target must not have been created through it.
        EXPECT_FALSE(readFile(victim + ".new"));
        // rm -rf clears both names whatever was planted, folders and FIFOs included, so the next
        // case starts clean.
        std::string command = "rm -rf '" + page('5') + "' '" + page('6') + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
}

TEST_F(ResultPageTest, MissingFolderWarnsWithTheSystemReason) {
    // A missing folder is not treated as a held name: one digit is taken ('5'), the warning
    // carries the ENOENT text, and nothing is opened.
    TempVariables::only("/nonexistent/k");
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_EQ(digits.digit, '5');
    EXPECT_EQ(warnings.warnings, std::vector<std::string>{"Cannot open the file \"" +
                                                          resultPagePath("/nonexistent/k", '5') +
                                                          "\": " + systemErrorText(ENOENT)});
    EXPECT_TRUE(launcher.opened.empty());
}

// Names planted by another user (decided by the owner, so this holds for
// root too): some are passed over; with all ten held the page goes into
// the user's private folder, which the next run uses again.
TEST_F(ResultPageTest, PagesOfAnotherUserArePassedOverThenThePrivateFolderIsUsed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs files owned by another user, which only root can make";
    }
    // Plants a page at a digit's name and gives it to user and group 65534; giving a file to
    // another owner needs root.
    const auto plant = [this](char digit) {
        writeFile(page(digit), "someone else's\n");
        ASSERT_EQ(chown(page(digit).c_str(), 65534, 65534), 0);
    };
    // With '5', '6' and '8' held, the run starting after '4' passes over 5 and 6 and writes '7'.
    for (char digit : {'5', '6', '8'}) {
        plant(digit);
    }
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_EQ(digits.digit, '7');
    EXPECT_EQ(launcher.opened, std::vector<std::string>{page('7')});
    EXPECT_TRUE(warnings.warnings.empty());
    EXPECT_TRUE(warnings.notices.empty());

    // Now every name is held, including 7, whose own page is replaced first.
    for (char digit : {'0', '1', '2', '3', '4', '7', '9'}) {
        std::filesystem::remove(page(digit));
        plant(digit);
    }
    const std::string privateFolder = root / "tmp/korvalin-0";
    // Each run tries all ten held names and then takes one more digit for the private folder. From
    // '7' it walks 8 through 7 and lands on '8'; the next run, from '8', lands on '9'. The folder
    // is korvalin-0 because root's user id is 0.
    for (char expected : {'8', '9'}) {  // eleven digits taken per run
        SCOPED_TRACE(expected);
        launcher.opened.clear();
        warnings.notices.clear();
        writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
        EXPECT_EQ(digits.digit, expected);
        const std::string placed = privateFolder + "/$RES$" + expected + ".html";
        EXPECT_EQ(launcher.opened, std::vector<std::string>{placed});
        EXPECT_TRUE(readFile(placed));
        EXPECT_EQ(warnings.warnings, std::vector<std::string>{});
        // Using the private folder brings a notice rather than a warning, and the notice comes
        // again on each run.
        EXPECT_EQ(warnings.notices,
                  std::vector<std::string>{"Every result page name in \"" + root / "tmp" +
                                           "\" is held by another user; the page is written "
                                           "to \"" +
                                           privateFolder + "\" instead"});
    }
    struct stat status {};
    // lstat does not follow links, so the private folder must be a real directory, with mode
    // exactly 0700.
    ASSERT_EQ(lstat(privateFolder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Every planted page is left untouched.
    for (char digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(readFile(page(digit)), "someone else's\n");
    }
}

// With every name held, a private folder that is a link, not a folder, or
// another user's is refused with the reason, and nothing is written or
// opened; one of the user's own that others may enter is narrowed to 0700.
TEST_F(ResultPageTest, PrivateFolderIsUsedOnlyWhenItIsTheUsersOwn) {
    for (char digit = '0'; digit <= '9'; ++digit) {
        // Links to /dev/null hold all ten names, so every run falls back to the private folder,
        // which is named after the effective user id.
        ASSERT_EQ(symlink("/dev/null", page(digit).c_str()), 0);
    }
    const std::string privateFolder = root / "tmp/korvalin-" + std::to_string(geteuid());
    const std::string elsewhere = root / "data/elsewhere";
    makeFolder(elsewhere);
    struct FolderCase {
        const char* label;
        std::function<void()> plant;
        bool refused;
    };
    // Unless the test runs as root, the third row plants nothing; the folder is then made fresh
    // and the row expects success, since refused is false.
    const FolderCase cases[] = {
        {"link to a folder",
         [&] { ASSERT_EQ(symlink(elsewhere.c_str(), privateFolder.c_str()), 0); }, true},
        {"file", [&] { writeFile(privateFolder, "x"); }, true},
        {"another user's folder",
         [&] {
             if (geteuid() != 0) {
                 return;  // only root can give it away; the row is then not run
             }
             makeFolder(privateFolder);
             ASSERT_EQ(chmod(privateFolder.c_str(), 0700), 0);
             ASSERT_EQ(chown(privateFolder.c_str(), 65534, 65534), 0);
         },
         geteuid() == 0},
        {"own folder open to others",
         [&] {
             makeFolder(privateFolder);
             ASSERT_EQ(chmod(privateFolder.c_str(), 0777), 0);
         },
         false},
    };
    TextList none;
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.label);
        // remove_all deletes a planted link itself, not the folder it points to, so elsewhere
        // survives between rows.
        std::filesystem::remove_all(privateFolder);
        c.plant();
        launcher.opened.clear();
        warnings.warnings.clear();
        warnings.notices.clear();
        writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
        // Nothing may be written into elsewhere through a link.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        if (!c.refused) {
            EXPECT_EQ(launcher.opened.size(), 1u);
            EXPECT_EQ(warnings.notices.size(), 1u);
            EXPECT_TRUE(warnings.warnings.empty());
            struct stat status {};
            ASSERT_EQ(lstat(privateFolder.c_str(), &status), 0);
            // The user's own folder left open to all is narrowed to 0700 and then used, with one
            // notice.
            EXPECT_EQ(status.st_mode & 07777, 0700u);
            continue;
        }
        EXPECT_TRUE(launcher.opened.empty());
        EXPECT_TRUE(warnings.notices.empty());
        // Every refusal carries the EPERM text, for the link and the file as well as for the
        // foreign folder.
        EXPECT_EQ(warnings.warnings,
                  std::vector<std::string>{"Every result page name in \"" + root / "tmp" +
                                           "\" is held by another user, and the private folder "
                                           "\"" +
                                           privateFolder +
                                           "\" cannot be used: " + systemErrorText(EPERM)});
    }
}

TEST_F(ResultPageTest, WriteFailureIsReportedAndNothingIsOpened) {
    TextList files;
    for (int i = 0; i < 3000; ++i) {  // more than one buffer's worth
        files.emplace(data("file" + std::to_string(i) + ".htm"));
    }
    // The same failure must be reported for a page spanning several buffers and for one with a
    // single file; the list is cut from its end down to the wanted count.
    for (int count : {3000, 1}) {
        SCOPED_TRACE(count);
        while (files.count() > count) {
            files.deleteAt(files.count() - 1);
        }
        test::FaultyEnvironment fullDisk;
        // The expected warning shows that page writes in this environment fail with ENOSPC.
        fullDisk.fillDisk();
        warnings.warnings.clear();
        digits.digit = '8';
        writeResultPage(files, "x", false, digits, warnings, launcher, fullDisk);
        // The digit is still taken and the page file opened at '9', but the launcher gets nothing.
        EXPECT_EQ(digits.digit, '9');
        EXPECT_EQ(fullDisk.pagesOpened, std::vector<std::string>{page('9')});
        EXPECT_EQ(warnings.warnings,
                  std::vector<std::string>{"Cannot write the file \"" + page('9') +
                                           "\": " + systemErrorText(ENOSPC)});
        EXPECT_TRUE(launcher.opened.empty());
    }
}

// Scratch pages a killed run left more than an hour ago, of the user's
// own, are removed by the next page; fresh ones (a run still writing) and
// other names stay.
TEST_F(ResultPageTest, StaleScratchPagesAreRemovedByTheNextPage) {
    // Of four cut-short scratch files, only the one with a page name, a six-character suffix and a
    // time two hours back is removed. fresh keeps its current time, other lacks a page name, and
    // longer has a seven-character suffix.
    const std::string stale = page('3') + ".abcdef";
    const std::string fresh = page('4') + ".ghijkl";
    const std::string other = root / "tmp/notes.html.abcdef";  // not a page's
    const std::string longer = page('6') + ".abcdefg";
    for (const std::string& path : {stale, fresh, other, longer}) {
        writeFile(path, "cut short");
    }
    // utimensat sets both the access and the modification time to two hours ago.
    const timespec twoHoursAgo[2] = {{std::time(nullptr) - 7200, 0},
                                     {std::time(nullptr) - 7200, 0}};
    for (const std::string& path : {stale, other, longer}) {
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), twoHoursAgo, 0), 0);
    }
    TextList none;
    writeResultPage(none, "x", false, digits, warnings, launcher, systemEnvironment());
    EXPECT_FALSE(readFile(stale));
    EXPECT_TRUE(readFile(fresh));
    EXPECT_TRUE(readFile(other));
    EXPECT_TRUE(readFile(longer));
}

// STOP (or Ctrl-C) while the page is written: it is not put in place, its
// scratch file goes, and nothing is opened.
TEST_F(ResultPageTest, StopWhileThePageIsWrittenPlacesAndOpensNothing) {
    // pageFiles returns an opener that requests STOP and then opens through FaultyEnvironment's
    // own opener, so the stop arrives just as the page is begun.
    struct StoppingPages : test::FaultyEnvironment {
        explicit StoppingPages(StopToken& stop) : stop_(stop), opener_(*this) {}
        PageFileOpener& pageFiles() override { return opener_; }
        struct Opener : PageFileOpener {
            explicit Opener(StoppingPages& owner) : owner_(owner) {}
            PageFile open(const std::string& path) override {
                owner_.stop_.requestStop();  // pressed once the page is begun
                return owner_.FaultyEnvironment::pageFiles().open(path);
            }
            StoppingPages& owner_;
        };
        StopToken& stop_;
        Opener opener_;
    };
    StopToken stop;
    StoppingPages environment(stop);
    TextList files;
    files.emplace(data("a.htm"));
    // The stop token is passed last; the run must neither warn nor open anything.
    writeResultPage(files, "x", false, digits, warnings, launcher, environment, SkippedItems(),
                    nullptr, true, &stop);
    EXPECT_TRUE(launcher.opened.empty());
    EXPECT_TRUE(warnings.warnings.empty());
    std::vector<std::string> left;
    // The tmp folder must be empty afterwards, holding neither a page nor a scratch file.
    for (const auto& entry : std::filesystem::directory_iterator(root / "tmp")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

TEST(NameDigit, StoredDigitIsReadAndTakenOnlyWhenItIsOne) {
    const struct {
        const char* stored;  // nullptr: no value
        char digit;          // read
        char taken;          // the next one, stored back
    } rows[] = {{nullptr, '0', '1'}, {"7", '7', '8'}, {"9", '9', '0'}, {"42", '4', '5'},
                {"", '0', '1'},      {"x", '0', '1'}, {"/", '0', '1'}, {":", '0', '1'}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored : "(none)");
        test::MemorySettingsStore store;
        if (row.stored != nullptr) {
            store.values["Settings/BaseChar"] = row.stored;
        }
        EXPECT_EQ(readNameDigit(store), row.digit);
        StoredNameDigits digits(store);
        EXPECT_EQ(digits.takeNameDigit(), row.taken);
        EXPECT_EQ(store.writes,
                  std::vector<std::string>{"Settings/BaseChar=" + std::string(1, row.taken)});
        EXPECT_EQ(store.syncs, 1) << "stored at once";
    }
}

// The digit taken is the one made under the store's lock, even when another
// run stores the next one before this run could read the value back.
TEST(NameDigit, TakenDigitIsTheOneMadeUnderTheLock) {
    struct RacedStore : test::MemorySettingsStore {
        bool updateString(const std::string& section, const std::string& name,
                          const std::function<std::string(const std::string&)>& next) override {
            // Runs the real update, then overwrites the value with "8" as if another run took a
            // digit right after. The taken digit must still be '7', made from '6' under the lock,
            // not the value read back.
            const bool stored = SettingsStore::updateString(section, name, next);
            values[section + '/' + name] = "8";  // another run's take, right after
            return stored;
        }
    };
    RacedStore store;
    store.values["Settings/BaseChar"] = "6";
    StoredNameDigits digits(store);
    EXPECT_EQ(digits.takeNameDigit(), '7');
}

// Processes taking digits from one settings file at the same time each get
// a digit nobody else got, and the stored digit ends after all of them.
TEST(NameDigit, ProcessesTakingDigitsAtOnceNeverShareOne) {
    ScratchFolder root;
    const std::string settings = root / "Korvalin.conf";
    constexpr int kChildren = 3;
    constexpr int kTakes = 3;  // 9 takes: every digit but the first at most once
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    std::vector<pid_t> children;
    for (int child = 0; child < kChildren; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(pipeEnds[0]);
            // Each child takes three digits, opening the settings file anew for each take, and
            // sends each digit down the pipe.
            for (int take = 0; take < kTakes; ++take) {
                auto store = openSettingsFile(settings);
                StoredNameDigits digits(*store);
                const char digit = digits.takeNameDigit();
                // A failed pipe write ends the child with status 1; _exit leaves the forked copy
                // without running the process's exit handlers.
                if (::write(pipeEnds[1], &digit, 1) != 1) {
                    ::_exit(1);
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    ::close(pipeEnds[1]);
    std::string taken;
    char digit;
    // The parent has closed its write end, so read returns 0 once every child has exited and the
    // pipe is drained.
    while (::read(pipeEnds[0], &digit, 1) == 1) {
        taken += digit;
    }
    ::close(pipeEnds[0]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // With no stored value the first take gives '1', so nine unshared takes give each of '1' to
    // '9' once and the store ends at '9'.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, "123456789");
    EXPECT_EQ(openSettingsFile(settings)->readString("Settings", "BaseChar"), "9");
}

}  // namespace
}  // namespace korvalin
