// The walk over real folders made in a private temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "job/file_collection.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "tests/platform/name_order_cases.h"
#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

class RealTree : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root / "locked", fs::perms::owner_all, ignored);
    }

    void write(const fs::path& relative, const std::string& content = "text") {
        test::writeFile(root / relative, content);
    }

    // Full paths relative to the root, sorted.
    std::vector<std::string> names(const TextList& files) const {
        std::vector<std::string> out;
        for (int i = 0; i < files.count(); ++i) {
            out.push_back(fs::path(files[i].text).lexically_relative(root).string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    using Names = std::vector<std::string>;
    test::ScratchFolder folder_{"korvalin-walk"};
    const fs::path root = folder_.path();
};

// Plain files come with no size: readdir's type tells them, and the open
// that searches a file learns its size. A link is followed, so its size is
// known and kept.
TEST_F(RealTree, ListsRealFoldersBreadthFirstWithSizesOfLinksOnly) {
    write("one.txt", "12345");
    write(".hidden.txt");
    write("Report.HTM");
    write("skip.dat");
    write("sub/two.txt");
    write("sub/deeper/three.txt");
    write("other/four.txt");
    fs::create_directory(root / "folder.txt");
    {
        // A sparse file beyond 4 GiB keeps its whole size.
        std::ofstream(root / "big.txt").close();
        fs::resize_file(root / "big.txt", 5000000000ULL);
        fs::create_symlink("big.txt", root / "biglink.txt");
    }

    TextList files;
    EXPECT_EQ(collectFiles(files, root.string() + "/", "*.txt *.htm", true,
                           systemEnvironment().fileSystem()),
              8);
    EXPECT_EQ(names(files), (Names{".hidden.txt", "Report.HTM", "big.txt", "biglink.txt", "one.txt",
                                   "other/four.txt", "sub/deeper/three.txt", "sub/two.txt"}));
    std::vector<long> depths;
    for (int i = 0; i < files.count(); ++i) {
        const std::string relative = fs::path(files[i].text).lexically_relative(root).string();
        depths.push_back(std::count(relative.begin(), relative.end(), '/'));
        EXPECT_EQ(files[i].text, (root / relative).string()) << "full paths are absolute";
        if (relative == "biglink.txt") {
            EXPECT_EQ(files[i].size, 5000000000LL);
        } else {
            EXPECT_EQ(files[i].size, -1) << relative;
        }
    }
    EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end())) << "breadth-first";

    TextList top;
    collectFiles(top, root.string(), "*.txt *.htm", false, systemEnvironment().fileSystem());
    EXPECT_EQ(names(top),
              (Names{".hidden.txt", "Report.HTM", "big.txt", "biglink.txt", "one.txt"}));
}

TEST_F(RealTree, CollectsOnlyRegularFilesAndLinksToThem) {
    write("real.txt");
    fs::create_symlink("real.txt", root / "link.txt");
    fs::create_symlink("nowhere.txt", root / "dangling.txt");
    ASSERT_EQ(mkfifo((root / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink("pipe.txt", root / "pipelink.txt");
    const std::string socketPath = (root / "sock.txt").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path) << "temporary folder path too long";
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(sock);

    TextList files;
    collectFiles(files, root.string(), "*.txt", true, systemEnvironment().fileSystem());
    EXPECT_EQ(names(files), (Names{"link.txt", "real.txt"}));

    // Neither a FIFO nor a link to a file is a folder to list.
    TextList none;
    EXPECT_EQ(collectFiles(none, (root / "pipe.txt").string(), "*", true,
                           systemEnvironment().fileSystem()),
              0);
    EXPECT_EQ(collectFiles(none, (root / "link.txt").string(), "*", true,
                           systemEnvironment().fileSystem()),
              0);
}

TEST_F(RealTree, LinksBackIntoTheTreeDoNotRepeatIt) {
    write("f.txt");
    write("a/g.txt");
    fs::create_directory_symlink("..", root / "a" / "up");
    fs::create_directory_symlink(".", root / "self");
    fs::create_directory_symlink(root / "a", root / "again");

    TextList files;
    collectFiles(files, root.string(), "*.txt", true, systemEnvironment().fileSystem());
    ASSERT_EQ(files.count(), 2);
    EXPECT_EQ(fs::path(files[0].text).filename(), "f.txt");
    EXPECT_EQ(fs::path(files[1].text).filename(), "g.txt");
}

TEST_F(RealTree, MissingStartFolderGivesNoFiles) {
    TextList files;
    EXPECT_EQ(collectFiles(files, (root / "missing").string(), "*", true,
                           systemEnvironment().fileSystem()),
              0);
}

TEST_F(RealTree, UnreadableFoldersArePassedOverAndTold) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop root; the listing seam covers this case";
    }
    write("locked/hidden.txt");
    write("open/seen.txt");
    fs::permissions(root / "locked", fs::perms::none);
    TextList files;
    EXPECT_EQ(collectFiles(files, root.string(), "*.txt", true, systemEnvironment().fileSystem()),
              1);
    EXPECT_EQ(names(files), (Names{"open/seen.txt"}));

    struct Recorder final : WalkObserver {
        void folderSkipped(const std::string& path, const std::string& reason) override {
            told += path + ":" + reason;
        }
        std::string told;
    } observer;
    files.deleteAll();
    collectFiles(files, root.string(), "*.txt", true, systemEnvironment().fileSystem(), observer);
    EXPECT_EQ(observer.told, (root / "locked").string() + ":Permission denied");
    fs::permissions(root / "locked", fs::perms::owner_all);
}

// An entry a mask selects but that cannot be examined is told with the
// reason, never dropped in silence; one no mask selects, and things that
// are simply not files, are left alone.
TEST_F(RealTree, EntriesThatCannotBeExaminedAreToldWithTheReason) {
    write("real.txt");
    fs::create_symlink("nowhere.txt", root / "dangling.txt");
    fs::create_symlink("nowhere.bin", root / "dangling.bin");
    fs::create_symlink("loop2.txt", root / "loop.txt");
    fs::create_symlink("loop.txt", root / "loop2.txt");
    ASSERT_EQ(mkfifo((root / "pipe.txt").c_str(), 0600), 0);
    std::vector<std::string> expected = {
        "dangling.txt:No such file or directory",
        "loop.txt:Too many levels of symbolic links",
        "loop2.txt:Too many levels of symbolic links",
    };
    if (geteuid() != 0) {  // permissions do not stop root
        write("locked/inside.txt");
        fs::permissions(root / "locked", fs::perms::owner_read);  // listed, not searched
        expected.push_back("locked/inside.txt:Permission denied");
    }
    struct Recorder final : WalkObserver {
        explicit Recorder(const fs::path& top) : top_(top) {}
        void folderSkipped(const std::string& path, const std::string& reason) override {
            told.push_back("folder " + path + ":" + reason);
        }
        void entrySkipped(const std::string& path, const std::string& reason) override {
            told.push_back(fs::path(path).lexically_relative(top_).string() + ":" + reason);
        }
        const fs::path top_;
        std::vector<std::string> told;
    } observer(root);
    TextList files;
    collectFiles(files, root.string(), "*.txt", true, systemEnvironment().fileSystem(), observer);
    std::sort(observer.told.begin(), observer.told.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(observer.told, expected);
    EXPECT_EQ(names(files), (Names{"real.txt"}));
}

// The row of a folder that can be listed but not searched, when the tests
// run as root (whom permissions do not stop): a child process becomes the
// unprivileged user 65534 and walks a tree of that user's, reached through
// a descriptor opened before, so the scratch folder's parents need not be
// open to it.
TEST_F(RealTree, AFolderWithoutSearchPermissionIsToldToAnUnprivilegedUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "not root: EntriesThatCannotBeExaminedAreToldWithTheReason runs this row";
    }
    constexpr uid_t kNobody = 65534;
    write("plain/seen.txt");
    write("locked/inside.txt");
    for (const char* relative : {"", "plain", "plain/seen.txt", "locked", "locked/inside.txt"}) {
        ASSERT_EQ(chown((root / relative).c_str(), kNobody, kNobody), 0) << relative;
    }
    fs::permissions(root / "locked", fs::perms::owner_read);  // listed, not searched
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ends[0]);
        std::string told;
        const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        if (top < 0 || setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
            prctl(PR_SET_DUMPABLE, 1) != 0) {
            told = std::string("cannot become user 65534: ") + std::strerror(errno);
        } else {
            const std::string start = "/proc/self/fd/" + std::to_string(top);
            struct Recorder final : WalkObserver {
                explicit Recorder(std::string top) : top_(std::move(top)) {}
                void folderSkipped(const std::string& path, const std::string& reason) override {
                    told += "folder " + relative(path) + ":" + reason + "\n";
                }
                void entrySkipped(const std::string& path, const std::string& reason) override {
                    told += relative(path) + ":" + reason + "\n";
                }
                std::string relative(const std::string& path) const {
                    return fs::path(path).lexically_relative(top_).string();
                }
                const std::string top_;
                std::string told;
            } observer(start);
            TextList files;
            collectFiles(files, start, "*.txt", true, systemEnvironment().fileSystem(), observer);
            told = observer.told;
            for (int i = 0; i < files.count(); ++i) {
                told += "collected " + observer.relative(files[i].text) + "\n";
            }
        }
        const bool sent =
            ::write(ends[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    std::string told;
    char buffer[512];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        told.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (told.rfind("cannot become", 0) == 0) {
        GTEST_SKIP() << told;
    }
    EXPECT_EQ(told, "locked/inside.txt:Permission denied\ncollected plain/seen.txt\n");
}

TEST_F(RealTree, RelativeStartFolderIsTakenFromTheCurrentDirectory) {
    write("sub/two.txt");
    const fs::path before = fs::current_path();
    fs::current_path(root);
    const std::string cwd = systemEnvironment().fileSystem().currentDirectory();
    TextList files;
    collectFiles(files, "./sub/", "*", true, systemEnvironment().fileSystem());
    fs::current_path(before);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0].text, cwd + "/sub/two.txt");
    EXPECT_TRUE(fs::equivalent(cwd, root));
}

// The folders among `candidates` that may be written to, one for each file
// system among them, with the file system's type number.
std::vector<std::pair<fs::path, long>> oneFolderPerFileSystem(
    const std::vector<fs::path>& candidates) {
    std::vector<std::pair<fs::path, long>> kept;
    for (const fs::path& candidate : candidates) {
        struct statfs info;
        if (access(candidate.c_str(), W_OK | X_OK) != 0 || statfs(candidate.c_str(), &info) != 0) {
            continue;
        }
        const long type = static_cast<long>(info.f_type);
        if (std::none_of(kept.begin(), kept.end(),
                         [type](const auto& k) { return k.second == type; })) {
            kept.emplace_back(candidate, type);
        }
    }
    return kept;
}

// A folder's files and sub-folders come by name as Windows lists them,
// whatever order they were made in, on every kind of file system at hand:
// the temporary folder's, a tmpfs (/dev/shm, which lists the newest entry
// first) and a disk (/var/tmp, listed in the order of its own index). Names
// equal ignoring case, which only POSIX allows, follow by their bytes; a
// byte that is not UTF-8 counts as a lone surrogate, after the pairs and
// before U+E000 and up.
TEST(ListingOrder, EntriesComeByNameAsWindowsListsThemOnEveryFileSystem) {
    const std::vector<std::string> posixOnly = {
        "README",
        "ReadMe",
        "readme",
        "\xf0\x9f\x98\x80",  // U+1F600, the pair D83D DE00
        "\xc3",              // cut short: DCC3
        "\xe9t\xe9",         // Latin-1: DCE9
        "\xff",              // DCFF
        "\xef\xbc\xa1"
        "x",  // fullwidth Ａ, FF21
    };
    const auto folders =
        oneFolderPerFileSystem({fs::temp_directory_path(), "/dev/shm", "/var/tmp"});
    ASSERT_FALSE(folders.empty());
    for (const auto& [base, type] : folders) {
        SCOPED_TRACE(base.string() + ", file system type " + std::to_string(type));
        for (const auto& names : {test::kNamesInListingOrder, posixOnly}) {
            test::ScratchFolder top("korvalin-order", base);
            EXPECT_EQ(test::walkOfNamesMadeOutOfOrder(top.path(), names),
                      test::walkInNameOrder(names));
        }
    }
}

TEST(LowerCaseFileName, FoldsAsciiAlwaysAndOtherLettersOnlyInUtf8) {
    const struct {
        const char* name;
        const char* lower;
    } cases[] = {
        {"Report.HTM", "report.htm"},
        {"\xc3\x89T\xc3\x89.TXT", "\xc3\xa9t\xc3\xa9.txt"},  // ÉTÉ
        {"\xce\xa3\xce\x9f\xce\xa6\xce\x99\xce\x91", "\xcf\x83\xce\xbf\xcf\x86\xce\xb9\xce\xb1"},
        {"\xe2\x84\xaa"
         "B",
         "kb"},                                        // Kelvin sign
        {"\xc3\x9f\xe1\xba\x9e", "\xc3\x9f\xc3\x9f"},  // ß, capital ẞ
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},      // Deseret, 4 bytes
        {"\xc9T\xc9.TXT", "\xc9t\xc9.txt"},            // Latin-1, not UTF-8
        {"\xc3\x89\xff"
         "A",
         "\xc3\x89\xff"
         "a"},  // invalid tail
        {"\xc0\x81"
         "A",
         "\xc0\x81"
         "a"},  // overlong
        {"\xed\xa0\x80"
         "A",
         "\xed\xa0\x80"
         "a"},             // surrogate
        {"\xc3", "\xc3"},  // cut short
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowerCaseFileName(c.name), c.lower) << "name \"" << c.name << "\"";
    }
}

}  // namespace
}  // namespace korvalin
