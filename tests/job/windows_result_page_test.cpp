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
    writeResultPage(files, "a|b", false, digits, warnings, launcher);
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
                  data + "/%E6%97%A5%E6%9C%AC%20%231.htm\">" + foreign +
                  "</A></I>\r\n"
                  "<BR><I><A HREF=\"file://" +
                  data +
                  "/index.htm\">sub\\..\\index.htm</A></I>\r\n</DL></FONT>\r\n"
                  "</BODY>\r\n</HTML>\r\n");
}

}  // namespace
}  // namespace korvalin
