// The result page on Windows: written to "$RES$<digit>.html" in the
// temporary folder, links in the drive-letter file URL form with the usual
// encoding, link texts and relative paths in the Windows form.
#include <windows.h>

#include <algorithm>

#include "job/result_page.h"
#include "platform/win32/wide_text.h"
#include "tests/support/page_test_support.h"

namespace korvalin {
namespace {

// "C:\dir\name" as what its file URL holds after "file://", for a path
// whose every byte is URL-safe apart from the backslashes.
std::string plainUrlPath(const std::string& path) {
    std::string url = "/" + path.substr(0, 1) + "|" + path.substr(2);
    std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

TEST(WindowsResultPage, DriveLetterLinksInTheTemporaryFolder) {
    TempVariables variables;
    ScratchFolder root;
    ASSERT_EQ(root.path().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-._~:\\"),
              std::string::npos)
        << "the scratch folder's own path needs encoding: " << root.path();
    ASSERT_EQ(root.path()[1], ':');
    makeFolder(root / "tmp");
    makeFolder(root / "data");
    TempVariables::only(root / "tmp");
    const std::string plain = root / "data/index.htm";
    const std::string foreign = root / "data/\xe6\x97\xa5\xe6\x9c\xac #1.htm";
    writeFile(plain, "x");
    writeFile(foreign, "x");

    // A relative path is completed against the current folder.
    wchar_t before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(toWide(root / "data").c_str()));
    TextList files;
    files.emplace(plain);
    files.emplace(foreign);
    files.emplace("sub\\..\\index.htm");
    RecordingLauncher launcher;
    RecordingWarnings warnings;
    test::MemoryNameDigits digits('4');
    writeResultPage(files, "a|b", false, digits, warnings, launcher, systemEnvironment());
    SetCurrentDirectoryW(before);

    const std::string page = root.path() + "\\tmp\\$RES$5.html";
    EXPECT_EQ(digits.digit, '5');
    EXPECT_TRUE(warnings.warnings.empty());
    EXPECT_EQ(launcher.opened, std::vector<std::string>{page});
    const std::string data = plainUrlPath(root / "data");
    EXPECT_EQ(readFile(page),
              "<HTML>\r\n<META charset=\"utf-8\">\r\n<BODY>\r\n<TITLE>Search Results</TITLE>\r\n"
              "<P><SMALL>Korvalin full-text search</SMALL></P>\r\n"
              "<H4>3 documents found for pattern<BR><I>\"a|b\"</I></H4>\r\n<FONT SIZE=2>\r\n"
              "<DL>\r\n"
              "<BR><I><A HREF=\"file://" +
                  data + "/index.htm\">" + plain +
                  "</A></I>\r\n"
                  "<BR><I><A HREF=\"file://" +
                  data + "/%E6%97%A5%E6%9C%AC %231.htm\">" + foreign +
                  "</A></I>\r\n"
                  "<BR><I><A HREF=\"file://" +
                  data +
                  "/index.htm\">sub\\..\\index.htm</A></I>\r\n</DL></FONT>\r\n"
                  "</BODY>\r\n</HTML>\r\n");
}

// The link keeps the path's own text ("\" as "/", ":" as "|"), blanks and
// punctuation included; only what would end the attribute or change the
// link is encoded.
TEST(WindowsResultPage, LinksKeepThePathsTextButWhatWouldBreakTheLink) {
    TempVariables variables;
    ScratchFolder root;
    makeFolder(root / "tmp");
    TempVariables::only(root / "tmp");
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"C:\\sub dir\\z b.txt", "file:///C|/sub dir/z b.txt"},
        {"D:\\$ ( ) ' + , ; = @ ! [ ] { } ^ ` ~.htm",
         "file:///D|/$ ( ) ' + , ; = @ ! [ ] { } ^ ` ~.htm"},
        {"E:\\q\"h#p%w?l<g>a&.txt", "file:///E|/q%22h%23p%25w%3Fl%3Cg%3Ea%26.txt"},
        {"F:\\tab\there\x7f.txt", "file:///F|/tab%09here%7F.txt"},
        {"G:\\caf\xc3\xa9.htm", "file:///G|/caf%C3%A9.htm"},
        {"\\\\srv\\share\\a b.htm", "file:////srv/share/a b.htm"},
    };
    TextList files;
    for (const auto& c : cases) {
        files.emplace(c.path);
    }
    RecordingLauncher launcher;
    RecordingWarnings warnings;
    test::MemoryNameDigits digits('0');
    writeResultPage(files, "x", false, digits, warnings, launcher, systemEnvironment());
    const std::string page = readFile(root.path() + "\\tmp\\$RES$1.html").value_or("");
    for (const auto& c : cases) {
        const std::string link = std::string("<A HREF=\"") + c.url + "\">";
        EXPECT_NE(page.find(link), std::string::npos) << c.path << "\n" << page;
    }
}

}  // namespace
}  // namespace korvalin
