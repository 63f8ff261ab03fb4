// The Win32 platform layer on a real (or Wine's) Windows: paths and file
// URLs, names outside the ANSI code page, long paths, sizes past 4 GiB,
// sharing, links back up the tree, the page file's checks, the temporary
// folder, the launchers, the registry store read back with `reg query` and
// the installer's PATH edit.
#include <windows.h>
#include <atomic>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/text_mode_reader.h"
#include "platform/browser_launcher.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/file_reader.h"
#include "platform/file_system.h"
#include "platform/page_file.h"
#include "platform/raw_reader.h"
#include "platform/settings_store.h"
#include "platform/win32/path_variable.h"
#include "platform/win32/system_errors.h"
#include "platform/win32/wide_text.h"
#include "tests/support/file_holder.h"
#include "tests/support/link_loop.h"
#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

using test::readFile;
using test::ScratchFolder;
using test::writeFile;

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::unique_ptr<FolderListing> openListing(const std::string& folder) {
    std::string reason;
    return systemEnvironment().fileSystem().openFolder(folder, reason);
}

// Every entry of `folder` but "." and "..", by name.
std::vector<DirectoryEntry> listFolder(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<FolderListing> listing = openListing(folder);
    EXPECT_NE(listing, nullptr) << folder;
    if (!listing) {
        return entries;
    }
    DirectoryEntry entry;
    while (listing->next(entry)) {
        if (!entry.isDotEntry) {
            entries.push_back(entry);
        }
    }
    return entries;
}

// The whole text-mode content of `path`, or nullopt when it does not open.
std::optional<std::string> readText(const std::string& path) {
    std::unique_ptr<Reader> raw = openFileReader(path);
    if (!raw) {
        return std::nullopt;
    }
    TextModeReader reader(std::move(raw));
    std::string text;
    char buffer[7];  // small, so line ends fall across reads
    std::ptrdiff_t got;
    while ((got = reader.read(buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Runs `commandLine`, returns what it wrote to standard output.
std::string runAndRead(const std::string& commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe";
        return std::string();
    }
    Handle reader(readEnd);
    Handle writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    std::wstring line = toWide(commandLine);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "cannot run " << commandLine;
        return std::string();
    }
    Handle child(process.hProcess);
    CloseHandle(process.hThread);
    writer.reset();
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        output.append(buffer, got);
    }
    WaitForSingleObject(child.get(), INFINITE);
    return output;
}

TEST(WindowsPaths, AbsoluteFormsRootsAndJoins) {
    const struct {
        const char* path;
        const char* current;
        const char* absolute;
    } cases[] = {
        {"C:\\a\\b", "D:\\x", "C:\\a\\b"},
        {"c:/a//b/", "", "c:\\a\\b"},
        {"sub\\..\\f", "C:\\w", "C:\\w\\f"},
        {".\\sub\\.", "C:\\", "C:\\sub"},
        {"\\top", "D:\\w\\v", "D:\\top"},
        {"D:rel", "D:\\w", "D:\\w\\rel"},
        {"E:rel", "D:\\w", "E:\\rel"},
        {"..\\..\\..", "C:\\a", "C:\\"},
        {"C:\\", "", "C:\\"},
        {"\\\\srv\\share\\d\\..\\e", "", "\\\\srv\\share\\e"},
        {"f", "\\\\srv\\share", "\\\\srv\\share\\f"},
        {"rel", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(absolutePath(c.path, c.current), c.absolute)
            << "path \"" << c.path << "\" from \"" << c.current << "\"";
    }
    EXPECT_TRUE(isRootPath("C:\\"));
    EXPECT_TRUE(isRootPath("\\\\srv\\share"));
    EXPECT_FALSE(isRootPath("C:\\a"));
    EXPECT_TRUE(isAbsolutePath("C:\\a"));
    EXPECT_TRUE(isAbsolutePath("\\\\srv\\share\\a"));
    EXPECT_FALSE(isAbsolutePath("a\\b"));
    EXPECT_FALSE(isAbsolutePath("C:a"));
    EXPECT_EQ(joinPath("C:\\", "a"), "C:\\a");
    EXPECT_EQ(joinPath("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(kPathSeparator, '\\');
}

TEST(WindowsPaths, FileUrlsUseTheDriveLetterForm) {
    const struct {
        const char* path;
        const char* fixed;
        const char* components;
    } cases[] = {
        {"C:\\a b\\c.htm", "/C|", "/a b/c.htm"},
        {"d:\\", "/d|", "/"},
        {"\\\\?\\D:\\x\\y", "/D|", "/x/y"},
        {"\\\\srv\\share\\f", "", "//srv/share/f"},
        {"\\\\?\\UNC\\srv\\share\\f", "", "//srv/share/f"},
    };
    for (const auto& c : cases) {
        const FileUrlPath url = fileUrlPath(c.path);
        EXPECT_EQ(url.fixed, c.fixed) << c.path;
        EXPECT_EQ(url.components, c.components) << c.path;
    }
}

// The reasons are the system's own texts, not the C runtime's.
TEST(WindowsListing, AFolderThatCannotBeListedSaysWhyInTheSystemsWords) {
    ScratchFolder folder;
    writeFile(folder / "file.txt", "x");
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {folder / "missing", ERROR_FILE_NOT_FOUND},
        {folder / "missing\\deeper", ERROR_PATH_NOT_FOUND},
        {folder / "file.txt", ERROR_DIRECTORY},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(systemEnvironment().fileSystem().openFolder(c.path, reason), nullptr) << c.path;
        EXPECT_EQ(reason, win32ErrorText(c.error)) << c.path;
        EXPECT_NE(reason.find_first_not_of("0123456789 error"), std::string::npos) << reason;
        for (const char* posix : {"No such file or directory", "Not a directory"}) {
            EXPECT_NE(reason, posix) << c.path;
        }
    }
    // Errors carried as errno values read the same as the system's texts.
    EXPECT_STREQ(errorDescription(ENOENT), win32ErrorText(ERROR_FILE_NOT_FOUND).c_str());
    EXPECT_STREQ(errorDescription(EBUSY), win32ErrorText(ERROR_SHARING_VIOLATION).c_str());
    std::string reason;
    std::unique_ptr<FolderListing> listing =
        systemEnvironment().fileSystem().openFolder(folder.path(), reason);
    ASSERT_NE(listing, nullptr);
    DirectoryEntry entry;
    while (listing->next(entry)) {
    }
    EXPECT_EQ(listing->readError(), "");
}

TEST(WindowsNames, OutsideTheAnsiCodePageAreListedReadAndLowerCased) {
    ScratchFolder folder;
    // Japanese, Greek and a letter from above the basic plane: no ANSI code
    // page holds all of them.
    const std::string name = "\xe6\x97\xa5\xe6\x9c\xac-\xce\xa9-\xf0\x90\x90\x80.TXT";
    writeFile(folder / name,
              "one\r\ntwo\r\n\x1a"
              "after");
    const std::vector<DirectoryEntry> entries = listFolder(folder.path());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, name);
    EXPECT_EQ(entries[0].fullPath, folder / name);
    EXPECT_TRUE(entries[0].isRegularFile);
    EXPECT_EQ(entries[0].size, 16);
    EXPECT_EQ(readText(entries[0].fullPath), "one\ntwo\n");
    EXPECT_EQ(lowerCaseFileName(name), "\xe6\x97\xa5\xe6\x9c\xac-\xcf\x89-\xf0\x90\x90\xa8.txt");

    const struct {
        const char* name;
        const char* lower;
    } cases[] = {
        {"\xc3\x89T\xc3\x89.HTM", "\xc3\xa9t\xc3\xa9.htm"},                // ÉTÉ
        {"\xd0\x94\xd0\x9e\xd0\x9c.TXT", "\xd0\xb4\xd0\xbe\xd0\xbc.txt"},  // ДОМ
        {"\xc9T\xc9.TXT", "\xc9t\xc9.txt"},                                // not UTF-8: A-Z only
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowerCaseFileName(c.name), c.lower) << c.name;
    }
}

TEST(WindowsLongPaths, FoldersAndFilesPastMaxPathWork) {
    ScratchFolder folder;
    std::string deep = folder.path();
    const std::string part(40, 'd');
    std::vector<std::string> made;
    while (deep.size() < 400) {
        deep = joinPath(deep, part);
        ASSERT_TRUE(CreateDirectoryW(toLongPath(deep).c_str(), nullptr)) << deep.size();
        made.push_back(deep);
    }
    const std::string file = joinPath(deep, "long.txt");
    {
        PageFile page = openPageFile(file);
        ASSERT_TRUE(page.isOpen());
        page.write("deep\nline\n");
        EXPECT_EQ(page.close(), 0);
    }
    const std::vector<DirectoryEntry> entries = listFolder(deep);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].fullPath, file);
    EXPECT_EQ(entries[0].size, 12);
    EXPECT_EQ(readText(file), "deep\nline\n");
    RawFile raw(file);
    ASSERT_TRUE(raw.isOpen());
    char bytes[12];
    EXPECT_EQ(raw.read(bytes, sizeof bytes), 12);
    EXPECT_EQ(std::string(bytes, 12), "deep\r\nline\r\n");
    raw.close();

    // The scratch folder's own removal does not take "\\?\" paths.
    EXPECT_TRUE(DeleteFileW(toLongPath(file).c_str()));
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        EXPECT_TRUE(RemoveDirectoryW(toLongPath(*it).c_str())) << *it;
    }
}

TEST(WindowsSizes, AFilePastFourGibibytesIsListedByItsRealSize) {
    ScratchFolder folder;
    const std::string path = folder / "big.txt";
    {
        Handle file(CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
        DWORD ignored = 0;
        // Sparse where the file system can, so the test needs no 5 GiB of disk.
        DeviceIoControl(file.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = 5LL << 30;
        ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.get()));
    }
    const std::vector<DirectoryEntry> entries = listFolder(folder.path());
    ASSERT_EQ(entries.size(), 1u);
    DirectoryEntry entry = entries[0];
    std::unique_ptr<FolderListing> listing = openListing(folder.path());
    ASSERT_TRUE(listing->readSize(entry));
    EXPECT_EQ(entry.size, 5LL << 30);
}

TEST(WindowsSharing, TextReadsShareWithEditorsAndLetTheFileBeRenamed) {
    ScratchFolder folder;
    const std::string path = folder / "open.txt";
    writeFile(path, "held\r\n");
    // An editor holding the file for writing, sharing read and write.
    Handle editor(CreateFileW(toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(editor.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(readText(path), "held\n");
    editor.reset();

    std::unique_ptr<Reader> raw = openFileReader(path);
    ASSERT_NE(raw, nullptr);
    auto reader = std::make_unique<TextModeReader>(std::move(raw));
    // Delete sharing: the file may be renamed while it is being read.
    EXPECT_TRUE(MoveFileExW(toWide(path).c_str(), toWide(folder / "moved.txt").c_str(), 0));
    char buffer[16];
    EXPECT_EQ(reader->read(buffer, sizeof buffer), 5);
    reader.reset();
    EXPECT_EQ(openFileReader(folder.path()), nullptr);  // a folder is not a text file
}

TEST(WindowsSharing, AFileAnotherProcessHoldsWithNoSharingDoesNotOpen) {
    ScratchFolder folder;
    const std::string path = folder / "locked.txt";
    writeFile(path, "locked\r\n");
    {
        test::FileHolder holder(test::programFolder() + KORVALIN_TEST_HELPER, path);
        ASSERT_TRUE(holder.holding());
        errno = 0;
        EXPECT_EQ(openFileReader(path), nullptr);
        EXPECT_EQ(errno, EBUSY);  // in use, told apart from a denied access
        EXPECT_FALSE(RawFile(path).isOpen());
        const std::vector<DirectoryEntry> entries = listFolder(folder.path());
        ASSERT_EQ(entries.size(), 1u);  // still listed: only reading it fails
        EXPECT_TRUE(entries[0].isRegularFile);
    }
    EXPECT_EQ(readText(path), "locked\n");
    EXPECT_TRUE(RawFile(path).isOpen());
}

TEST(WindowsLinks, AFolderReachedAgainThroughALinkHasTheSameIdentity) {
    ScratchFolder folder;
    const std::string root = test::linkLoopTree(folder);
    ASSERT_FALSE(root.empty()) << "no junction could be made and KORVALIN_LINK_LOOP is not set";
    std::unique_ptr<FolderListing> top = openListing(root);
    std::unique_ptr<FolderListing> back = openListing(root + "\\sub\\up");
    std::unique_ptr<FolderListing> sub = openListing(root + "\\sub");
    ASSERT_TRUE(top && back && sub);
    EXPECT_EQ(back->identity(), top->identity());
    EXPECT_FALSE(sub->identity() == top->identity());
    bool sawLink = false;
    for (const DirectoryEntry& entry : listFolder(root + "\\sub")) {
        if (entry.name == "up") {
            sawLink = true;
            EXPECT_TRUE(entry.isDirectory);
            EXPECT_FALSE(entry.isRegularFile);
        }
    }
    EXPECT_TRUE(sawLink);
    // The junction goes first, so the scratch folder's removal does not
    // follow it (a host link is not ours to remove).
    RemoveDirectoryW(toWide(folder / "loop\\sub\\up").c_str());
}

TEST(WindowsPageFile, OnlyAPlainFileOfOursWithOneLinkIsWritten) {
    ScratchFolder folder;
    const std::string page = folder / "$RES$1.html";
    writeFile(page, "an older and longer page");
    {
        PageFile file = openPageFile(page);
        ASSERT_TRUE(file.isOpen());
        file.write("<HTML>\n</HTML>\n");
        EXPECT_EQ(file.close(), 0);
    }
    EXPECT_EQ(readFile(page), "<HTML>\r\n</HTML>\r\n");
    {
        // Given up before close(): the old page stays whole.
        PageFile file = openPageFile(page);
        ASSERT_TRUE(file.isOpen());
        file.write("half a page");
    }
    EXPECT_EQ(readFile(page), "<HTML>\r\n</HTML>\r\n");
    EXPECT_EQ(listFolder(folder.path()).size(), 1u) << "a private file was left behind";

    // A second name for another file: writing would change that file.
    const std::string other = folder / "keep.txt";
    writeFile(other, "keep me");
    const std::string linked = folder / "$RES$2.html";
    ASSERT_TRUE(CreateHardLinkW(toWide(linked).c_str(), toWide(other).c_str(), nullptr));
    EXPECT_FALSE(openPageFile(linked).isOpen());
    EXPECT_EQ(readFile(other), "keep me");

    const std::string taken = folder / "$RES$3.html";
    ASSERT_TRUE(CreateDirectoryW(toWide(taken).c_str(), nullptr));
    EXPECT_FALSE(openPageFile(taken).isOpen());
    EXPECT_FALSE(openPageFile(folder / "missing\\$RES$4.html").isOpen());
}

// A page held open for a moment (another run checking it before it replaces
// it too) is replaced once it is let go, not refused.
TEST(WindowsPageFile, APageHeldForAMomentIsReplacedOnceLetGo) {
    ScratchFolder folder;
    const std::string page = folder / "$RES$6.html";
    writeFile(page, "an older page");
    HANDLE held = CreateFileW(toWide(page).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread letGo([held] {
        Sleep(150);
        CloseHandle(held);
    });
    PageFile file = openPageFile(page);
    ASSERT_TRUE(file.isOpen());
    file.write("<HTML>\n</HTML>\n");
    EXPECT_EQ(file.close(), 0);
    letGo.join();
    EXPECT_EQ(readFile(page), "<HTML>\r\n</HTML>\r\n");
}

TEST(WindowsPageFile, SomeoneElsesFileIsLeftAlone) {
    ScratchFolder folder;
    const std::string foreign = folder / "$RES$5.html";
    writeFile(foreign, "not ours");
    {
        // Given to the system account; only a process allowed to take
        // ownership can do it, and Wine keeps no owners.
        Handle file(CreateFileW(toWide(foreign).c_str(), WRITE_OWNER | READ_CONTROL, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
        PSID system = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-18", &system));
        SetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, system, nullptr,
                        nullptr, nullptr);
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const bool given =
            GetSecurityInfo(file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
            owner != nullptr && EqualSid(owner, system);
        LocalFree(descriptor);
        LocalFree(system);
        if (!given) {
            GTEST_SKIP() << "the file cannot be given to another owner here";
        }
    }
    EXPECT_FALSE(openPageFile(foreign).isOpen());
    EXPECT_EQ(readFile(foreign), "not ours");
}

// A page name held by something not the user's page is refused with EPERM
// (the writer then goes on to the next digit); the private folder is made
// once, used again, and refused when a file has its name.
TEST(WindowsPageFile, HeldNamesAndThePrivateFolder) {
    ScratchFolder folder;
    const std::string held = folder / "$RES$1.html";
    ASSERT_TRUE(CreateDirectoryW(toWide(held).c_str(), nullptr));
    errno = 0;
    EXPECT_FALSE(openPageFile(held).isOpen());
    EXPECT_EQ(errno, EPERM);

    std::string made;
    ASSERT_EQ(privatePageFolder(folder.path(), made), 0);
    EXPECT_EQ(made.rfind(folder / "korvalin-S-1-", 0), 0u) << made;
    const DWORD attributes = GetFileAttributesW(toWide(made).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    {
        PageFile page = openPageFile(made + "\\$RES$2.html");
        ASSERT_TRUE(page.isOpen());
        page.write("x");
        EXPECT_EQ(page.close(), 0);
    }
    std::string again;
    EXPECT_EQ(privatePageFolder(folder.path(), again), 0);
    EXPECT_EQ(again, made);
    EXPECT_EQ(readFile(made + "\\$RES$2.html"), "x");

    ScratchFolder other;
    std::string name;
    privatePageFolder(other.path(), name);  // learns the name
    ASSERT_TRUE(RemoveDirectoryW(toWide(name).c_str()));
    writeFile(name, "not a folder");
    EXPECT_EQ(privatePageFolder(other.path(), name), EPERM);
}

TEST(WindowsTemporaryFolder, TempDirThenTempThenTmpThenTheSystemFolder) {
    test::SavedEnvironment saved({"TEMPDIR", "TEMP", "TMP"});
    test::setVariable("TEMPDIR", "C:\\first");
    test::setVariable("TEMP", "C:\\second");
    test::setVariable("TMP", "C:\\third");
    EXPECT_EQ(systemEnvironment().temporaryFolder(), "C:\\first");
    test::setVariable("TEMPDIR", nullptr);
    EXPECT_EQ(systemEnvironment().temporaryFolder(), "C:\\second");
    test::setVariable("TEMP", nullptr);
    EXPECT_EQ(systemEnvironment().temporaryFolder(), "C:\\third");
    // A name outside the ANSI code page arrives whole.
    SetEnvironmentVariableW(L"TMP", L"C:\\\u65e5\u672c");
    EXPECT_EQ(systemEnvironment().temporaryFolder(), "C:\\\xe6\x97\xa5\xe6\x9c\xac");
    test::setVariable("TMP", nullptr);
    const std::string system = systemEnvironment().temporaryFolder();
    ASSERT_FALSE(system.empty());
    EXPECT_NE(system.back(), '\\');
    EXPECT_NE(GetFileAttributesW(toWide(system).c_str()), INVALID_FILE_ATTRIBUTES) << system;
}

TEST(WindowsLaunchers, TheProgramGetsThePathWholeAndTheShellReportsFailure) {
    ScratchFolder folder;
    const std::string page = folder / "p\xc3\xa4ge \xe6\x97\xa5 1.html";
    writeFile(page, "<HTML></HTML>");
    std::unique_ptr<BrowserLauncher> launcher =
        makeProgramLauncher(test::programFolder() + KORVALIN_TEST_HELPER);
    ASSERT_EQ(launcher->openPage(page).state(), PageOpening::kOpened);
    // The helper runs on its own; wait for what it saw.
    std::optional<std::string> seen;
    for (int i = 0; i < 600 && !seen; ++i) {
        Sleep(50);
        seen = readFile(page + ".seen");
    }
    EXPECT_EQ(seen, page);

    EXPECT_EQ(makeProgramLauncher(folder / "no-such-program.exe")->openPage(page).state(),
              PageOpening::kFailed);
    EXPECT_EQ(systemEnvironment().browser().openPage(folder / "no-such-page.html").state(),
              PageOpening::kFailed);
}

// The installer's PATH edit: one folder in or out, every other entry
// exactly as it was.
TEST(PathVariable, OneFolderGoesInOrOutAndTheRestStays) {
    const std::wstring k = L"C:\\Program Files\\Korvalin";
    const std::wstring longList = std::wstring(20000, L'x') + L";%SystemRoot%\\system32";
    struct Case {
        std::wstring list, folder, added, removed;
    };
    const Case cases[] = {
        {L"", k, k, L""},
        {L"C:\\a;C:\\b", k, L"C:\\a;C:\\b;" + k, L"C:\\a;C:\\b"},
        {L"C:\\a;", k, L"C:\\a;;" + k, L"C:\\a;"},
        // Any case, a trailing backslash or quotes: the same folder, every
        // time it is there.
        {L"c:\\program files\\KORVALIN\\;%SystemRoot%;;x;\"" + k + L"\"", k,
         L"c:\\program files\\KORVALIN\\;%SystemRoot%;;x;\"" + k + L"\"", L"%SystemRoot%;;x"},
        {L"C:\\\u041f\u0430\u043f\u043a\u0430;y", L"c:\\\u043f\u0410\u041f\u041a\u0410",
         L"C:\\\u041f\u0430\u043f\u043a\u0430;y", L"y"},
        // A ";" inside quotes belongs to the entry; a folder with one goes
        // in quoted.
        {L"\"C:\\p;q\";" + k, k, L"\"C:\\p;q\";" + k, L"\"C:\\p;q\""},
        {L"a", L"C:\\x;y", L"a;\"C:\\x;y\"", L"a"},
        {longList, k, longList + L";" + k, longList},
        {k + L";" + longList, k, k + L";" + longList, longList},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addFolderToPathList(c.list, c.folder), c.added) << toUtf8(c.list);
        EXPECT_EQ(removeFolderFromPathList(c.list, c.folder), c.removed) << toUtf8(c.list);
        EXPECT_EQ(removeFolderFromPathList(c.added, c.folder), c.removed) << toUtf8(c.list);
    }
}

// The stored value is read and written whole, far past what an installer's
// own strings hold, and keeps its type.
TEST(PathVariable, TheStoredValueIsEditedWholeAndKeepsItsType) {
    const std::wstring subkey = L"Software\\Mivu\\KorvalinPathTest";
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &created, nullptr),
              ERROR_SUCCESS);
    const auto set = [&](DWORD type, const std::wstring& text) {
        return RegSetValueExW(created, L"Path", 0, type,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    const auto stored = [&](DWORD& type) {
        std::vector<wchar_t> text(40000);
        DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(created, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) != ERROR_SUCCESS) {
            return std::wstring(L"(none)");
        }
        return std::wstring(text.data(), size / sizeof(wchar_t) - 1);
    };
    const std::wstring folder = L"C:\\Program Files\\Korvalin";
    const auto add = [&](const std::wstring& list) { return addFolderToPathList(list, folder); };
    const auto remove = [&](const std::wstring& list) {
        return removeFolderFromPathList(list, folder);
    };
    const std::wstring original = L"%SystemRoot%\\system32;" + std::wstring(20000, L'p');
    bool changed = false;
    DWORD type = 0;

    ASSERT_EQ(set(REG_EXPAND_SZ, original), ERROR_SUCCESS);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed), ERROR_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(stored(type), original + L";" + folder);
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed), ERROR_SUCCESS);
    EXPECT_FALSE(changed);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", remove, changed), ERROR_SUCCESS);
    EXPECT_TRUE(changed);
    EXPECT_EQ(stored(type), original);
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));

    // A plain string stays one; a missing value is made.
    ASSERT_EQ(set(REG_SZ, L"C:\\a"), ERROR_SUCCESS);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed), ERROR_SUCCESS);
    EXPECT_EQ(stored(type), L"C:\\a;" + folder);
    EXPECT_EQ(type, DWORD(REG_SZ));
    ASSERT_EQ(RegDeleteValueW(created, L"Path"), ERROR_SUCCESS);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed), ERROR_SUCCESS);
    EXPECT_EQ(stored(type), folder);
    EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));

    // What cannot be a PATH is left alone.
    const std::wstring full(kLongestVariable - 5, L'f');
    ASSERT_EQ(set(REG_EXPAND_SZ, full), ERROR_SUCCESS);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed),
              ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(stored(type), full);
    const DWORD number = 7;
    ASSERT_EQ(RegSetValueExW(created, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    EXPECT_EQ(editPathValue(HKEY_CURRENT_USER, subkey, L"Path", add, changed), ERROR_INVALID_DATA);
    EXPECT_FALSE(changed);

    RegCloseKey(created);
    RegDeleteKeyW(HKEY_CURRENT_USER, subkey.c_str());
}

// What the console's stop handling calls; a lock-free flag, as the
// program's own stop token is.
std::atomic<int> stopCalls{0};
void countStop() {
    ++stopCalls;
}

TEST(WindowsConsole, CtrlCAsksTheSearchToStopOnce) {
    // A console of the test's own, so the event reaches no other program
    // (under Wine a program whose output is a pipe has none to send it to),
    // and Ctrl-C handling switched on whatever the parent set.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleCtrlHandler(nullptr, FALSE);
    stopCalls = 0;
    {
        StopRequests requests(countStop);
        ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
        // The handler runs on a thread of its own.
        for (int i = 0; i < 1000 && stopCalls == 0; ++i) {
            Sleep(10);
        }
        EXPECT_EQ(stopCalls, 1);
        requests.finished();
    }
}

// A handler that is slow to ask for the stop, counting who entered it and
// who left it.
std::atomic<int> slowEntered{0};
std::atomic<int> slowLeft{0};
void slowStop() {
    ++slowEntered;
    Sleep(5);
    ++slowLeft;
}

// Stands behind the guard's handler: a Ctrl-C that comes once the guard is
// gone is taken here instead of ending the test program.
BOOL WINAPI swallowEvent(DWORD) {
    return TRUE;
}

// Ctrl-C sent as the guard ends, at many moments around its end: a handler
// that has begun is waited for, so when the guard is gone no handler is
// still using its state, and none starts on it afterwards.
TEST(WindowsConsole, CtrlCAtTheEndIsWaitedForOrFindsNoGuard) {
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleCtrlHandler(nullptr, FALSE);
    ASSERT_TRUE(SetConsoleCtrlHandler(swallowEvent, TRUE));
    int waitedFor = 0;
    for (int round = 0; round < 60; ++round) {
        slowEntered = 0;
        slowLeft = 0;
        {
            StopRequests requests(slowStop);
            ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
            Sleep(static_cast<DWORD>(round % 4));  // the event meets the end at varying moments
            requests.finished();
        }
        const int left = slowLeft;
        EXPECT_EQ(slowEntered.load(), left) << "round " << round;
        waitedFor += left;
        Sleep(10);  // a late event finds no guard: nothing is called
        EXPECT_EQ(slowEntered.load(), left) << "round " << round;
    }
    // Some events met the guard while it was there (the rest came too late).
    EXPECT_GT(waitedFor, 0);
    SetConsoleCtrlHandler(swallowEvent, FALSE);
}

TEST(WindowsConsole, AFileIsNoTerminal) {
    ScratchFolder folder;
    writeFile(folder / "file.txt", "x");
    std::FILE* file = _wfopen(toWide(folder / "file.txt").c_str(), L"rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(isTerminal(file));
    std::fclose(file);
}

class RegistryKey {
public:
    RegistryKey()
        : key_("Software\\Mivu\\KorvalinTest-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(GetTickCount64())) {}
    ~RegistryKey() { RegDeleteTreeW(HKEY_CURRENT_USER, toWide(key_).c_str()); }
    const std::string& key() const { return key_; }

private:
    std::string key_;
};

TEST(WindowsRegistry, ValuesRoundTripAndRegQueryReadsThem) {
    EXPECT_EQ(userSettingsPath(), "HKEY_CURRENT_USER\\Software\\Mivu\\Korvalin");
    RegistryKey registry;
    const std::string query = "reg query \"HKCU\\" + registry.key() + "\\Settings\" /v BaseChar";
    const std::string patterns = "na\xc3\xafve|\xe6\x97\xa5\xe6\x9c\xac|" + std::string(5000, 'p');
    {
        std::unique_ptr<SettingsStore> store =
            openSettingsFile("HKEY_CURRENT_USER\\" + registry.key());
        EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "0");
        ASSERT_TRUE(store->writeString("Settings", "BaseChar", "7"));
        ASSERT_TRUE(store->writeString("Settings", "WindowPos", "10,20,400,300"));
        ASSERT_TRUE(store->writeString("Patterns", "Pattern0", patterns));
        ASSERT_TRUE(store->writeString("Files", "Files0", "bad \xff byte"));
        EXPECT_EQ(store->readString("Settings", "BaseChar"), "7");  // pending, read back
        EXPECT_EQ(runAndRead(query).find("REG_SZ"), std::string::npos) << "written before sync()";
        ASSERT_TRUE(store->sync());
    }
    const std::string output = runAndRead(query);
    EXPECT_NE(output.find("BaseChar"), std::string::npos) << output;
    EXPECT_NE(output.find("REG_SZ"), std::string::npos) << output;
    EXPECT_NE(output.find("7"), std::string::npos) << output;

    std::unique_ptr<SettingsStore> again = openSettingsFile(registry.key());
    EXPECT_EQ(again->readString("Settings", "BaseChar"), "7");
    EXPECT_EQ(again->readString("Settings", "WindowPos"), "10,20,400,300");
    EXPECT_EQ(again->readString("Patterns", "Pattern0"), patterns);
    EXPECT_EQ(again->readString("Files", "Files0"), "bad \xef\xbf\xbd byte");
    EXPECT_EQ(again->readString("Directories", "Dir0", "none"), "none");
}

TEST(WindowsRegistry, UpdatesAtTheSameTimeEachBuildOnTheOther) {
    RegistryKey registry;
    constexpr int kRuns = 4;
    constexpr int kUpdates = 25;
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.emplace_back([&registry] {
            // Each run with its own store, as separate processes have.
            std::unique_ptr<SettingsStore> store = openSettingsFile(registry.key());
            for (int i = 0; i < kUpdates; ++i) {
                EXPECT_TRUE(store->updateString("Settings", "Count", [](const std::string& v) {
                    return std::to_string(v.empty() ? 1 : std::stoi(v) + 1);
                }));
            }
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    EXPECT_EQ(openSettingsFile(registry.key())->readString("Settings", "Count"),
              std::to_string(kRuns * kUpdates));
}

// A prefixed path is taken as it is, so it is made normal before the prefix
// is added: a temporary folder spelt with "/", "." or ".." still works.
TEST(LongPath, IsMadeNormalBeforeThePrefix) {
    const struct {
        const char* path;
        const wchar_t* expected;
    } cases[] = {
        {"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
        {"C:/a/./b/../c", L"\\\\?\\C:\\a\\c"},
        {"C:\\a\\..\\..\\d", L"\\\\?\\C:\\d"},
        {"\\\\server\\share\\x\\..\\y", L"\\\\?\\UNC\\server\\share\\y"},
        {"relative\\name", L"relative\\name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toLongPath(c.path), c.expected) << c.path;
    }
    // And the file system takes it: a folder below "..".
    ScratchFolder folder;
    const std::string odd = folder.path() + "/sub/../made";
    ASSERT_TRUE(CreateDirectoryW(toLongPath(odd).c_str(), nullptr)) << GetLastError();
    EXPECT_TRUE(RemoveDirectoryW(toLongPath(folder.path() + "\\made").c_str()));
}

}  // namespace
}  // namespace korvalin
