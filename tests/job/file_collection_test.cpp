/*
 * Tests parseMaskList and collectFiles, the walk that gathers regular files whose names match a
 * mask into a TextList. FakeFileSystem replaces the platform: folders are registered by path with
 * an identity, and each listing replays its registered entries in order. Every path the walk tries
 * to open is recorded, so a test can check which folders were visited, in what order, and how many
 * were opened through a parent's anchor. RecordingObserver collects the folders the walk reports
 * as skipped. Cases are written with POSIX paths and pass through native on the way in and posix
 * on the way back.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "job/file_collection.h"
#include "platform/file_system.h"

namespace korvalin {
namespace {

// The cases are written with POSIX paths; on Windows "/s/A" stands for
// "C:\\s\\A" on the way in (native) and back (posix).
std::string native(std::string path) {
#ifdef _WIN32
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    // Only a rooted path gets the drive. "rel" stays relative and an empty path stays empty.
    if (!path.empty() && path[0] == '\\') {
        path = "C:" + path;
    }
#endif
    return path;
}

std::string posix(std::string path) {
#ifdef _WIN32
    if (path.compare(0, 2, "C:") == 0) {
        path.erase(0, 2);
    }
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
#endif
    return path;
}

std::string texts(const TextList& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        out += (i ? "|" : "") + posix(list[i].text);
    }
    return out;
}

// Masks are lower-cased by the rule of names (lowerCaseFileName): A to Z
// always, every other letter where the mask is valid UTF-8.
TEST(ParseMaskList, SplitsOnSemicolonsAndWhiteSpaceLowerCasingAsNamesAre) {
    const struct {
        const char* text;
        const char* masks;  // joined with "|"; "<none>" when nothing is appended
    } cases[] = {
        {"", "<none>"},
        {"*.htm; *.html; *.txt", "*.htm|*.html|*.txt"},
        {"*.HTM *.Txt", "*.htm|*.txt"},
        {"   ", ""},
        {";*.htm", "|*.htm"},
        {"a;;b", "a||b"},
        {"a ; \t; b", "a||b"},
        {"a;", "a"},
        {" a ;b\n", "a|b"},
        {"\ta\r\x0b\x0c"
         "b",
         "a|b"},
        {"a\xa0"
         "b",
         "a\xa0"
         "b"},  // bytes above 0x7F are not white space
        {"[A-Z]?*", "[a-z]?*"},
        {"\xc3\x84pfel.txt", "\xc3\xa4pfel.txt"},                                  // Äpfel
        {"\xc3\x89T\xc3\x89.TXT *.\xce\xa3", "\xc3\xa9t\xc3\xa9.txt|*.\xcf\x83"},  // ÉTÉ, Σ
        {"\xd0\x9f*;\xce\xa9?", "\xd0\xbf*|\xcf\x89?"},                            // П, Ω
        {"\xc4pfel.TXT \xc3\x84\xff", "\xc4pfel.txt|\xc3\x84\xff"},  // not UTF-8: A to Z only
    };
    // Each case starts from an empty list. The table shows that "   " yields one empty mask, a
    // leading ";" yields an empty first mask, and a trailing ";" adds nothing.
    for (const auto& c : cases) {
        TextList masks;
        parseMaskList(c.text, masks);
        EXPECT_EQ(masks.count() == 0 ? "<none>" : texts(masks), c.masks)
            << "text \"" << c.text << "\"";
    }
    TextList masks;
    // The length 5 keeps the embedded NUL in the string, so the "c" after it checks that parsing
    // stops there.
    parseMaskList(std::string("a;b\0c", 5), masks);
    EXPECT_EQ(texts(masks), "a|b") << "the text ends at its first NUL";
}

// A folder tree held in memory, listed in exactly the order it was given.
class FakeFileSystem final : public FileSystem {
public:
    struct Entry {
        // kBreak: the listing fails with an I/O error at this point.
        enum Kind { kFile, kFolder, kOther, kVanishing, kBreak } kind;
        std::string name;
        std::int64_t size = 0;
    };

    // Identities share their first field and take the given inode, or a fresh one counting up from
    // 100. Two folders therefore look alike only when a test passes the same nonzero inode. Each
    // listing starts with "." and "..", so the walk must skip dot entries itself.
    void addFolder(const std::string& path, std::vector<Entry> entries, std::uint64_t inode = 0) {
        Folder& folder = folders_[native(path)];
        folder.identity = FolderIdentity{7, inode != 0 ? inode : nextInode_++};
        folder.entries.push_back({Entry::kFolder, "."});
        folder.entries.push_back({Entry::kFolder, ".."});
        for (Entry& entry : entries) {
            folder.entries.push_back(std::move(entry));
        }
    }

    std::unique_ptr<FolderListing> openFolder(const std::string& path,
                                              std::string& reason) override {
        // Every attempt is recorded, failed ones included. The lookup uses the path as given, so
        // it must be in the native form that addFolder stored.
        opened.push_back(posix(path));
        auto found = folders_.find(path);
        if (found == folders_.end()) {
            reason = "No such file or directory";
            return nullptr;
        }
        return std::make_unique<Listing>(path, found->second);
    }

    std::unique_ptr<FolderListing> openSubFolder(const FolderAnchor& parent,
                                                 const std::string& name, const std::string& path,
                                                 std::string& reason) override {
        // Checks that the path the walk passes equals the parent anchor's path joined with the
        // name, then counts the call and opens by path.
        EXPECT_EQ(joinPath(static_cast<const Anchor&>(parent).path, name), path);
        ++openedByAnchor;
        return openFolder(path, reason);
    }

    // An empty cwd stays empty, which the start-folder tests use to leave a relative path with
    // nothing to resolve against.
    std::string currentDirectory() override { return native(cwd); }
    int openedByAnchor = 0;

    std::string cwd = "/work";  // in the POSIX form of the cases
    std::vector<std::string> opened;

private:
    struct Folder {
        FolderIdentity identity;
        std::vector<Entry> entries;
    };

    struct Anchor final : FolderAnchor {
        explicit Anchor(std::string folder) : path(std::move(folder)) {}
        std::string path;
    };

    // Holds a reference into folders_; std::map keeps it valid when other folders are added later.
    class Listing final : public FolderListing {
    public:
        Listing(std::string path, const Folder& folder) : path_(std::move(path)), folder_(folder) {}
        FolderIdentity identity() const override { return folder_.identity; }
        bool next(DirectoryEntry& out) override {
            if (next_ == folder_.entries.size()) {
                return false;
            }
            const Entry& entry = folder_.entries[next_++];
            // Jumping to the end makes every later call return false as well. Entries after the
            // break are never returned, and readError reports the failure.
            if (entry.kind == Entry::kBreak) {
                next_ = folder_.entries.size();
                error_ = "Input/output error";
                return false;
            }
            out.name = entry.name;
            out.fullPath = joinPath(path_, entry.name);
            out.isDotEntry = entry.name == "." || entry.name == "..";
            out.isDirectory = entry.kind == Entry::kFolder;
            out.isRegularFile = entry.kind == Entry::kFile || entry.kind == Entry::kVanishing;
            // The size stays -1 until readSize. The entry's size and whether it vanishes are kept
            // for that call.
            out.size = -1;
            vanishing_ = entry.kind == Entry::kVanishing;
            size_ = entry.size;
            return true;
        }
        bool readSize(DirectoryEntry& out) override {
            out.size = size_;
            // A vanishing entry still fills its size but reports failure, so the walk must drop
            // that file.
            return !vanishing_;
        }
        std::string readError() const override { return error_; }
        // The anchor carries only this listing's path, which openSubFolder checks against the path
        // it is given.
        std::shared_ptr<FolderAnchor> anchor() override { return std::make_shared<Anchor>(path_); }

    private:
        std::string path_;
        const Folder& folder_;
        size_t next_ = 0;
        bool vanishing_ = false;
        std::int64_t size_ = 0;
        std::string error_;
    };

    std::map<std::string, Folder> folders_;
    std::uint64_t nextInode_ = 100;
};

// The default size of 1 keeps sizes nonzero where a test does not care about them.
FakeFileSystem::Entry file(const char* name, std::int64_t size = 1) {
    return {FakeFileSystem::Entry::kFile, name, size};
}
FakeFileSystem::Entry folder(const char* name) {
    return {FakeFileSystem::Entry::kFolder, name};
}
FakeFileSystem::Entry other(const char* name) {
    return {FakeFileSystem::Entry::kOther, name};
}
// Listed as a regular file, but gone (or replaced) by the time its size is read.
FakeFileSystem::Entry vanishing(const char* name) {
    return {FakeFileSystem::Entry::kVanishing, name};
}

FakeFileSystem::Entry listingBreak() {
    // The name is never seen, since next stops at this entry.
    return {FakeFileSystem::Entry::kBreak, "<break>"};
}

// Records the folders a walk could not list, as "path:reason".
class RecordingObserver final : public WalkObserver {
public:
    void folderSkipped(const std::string& path, const std::string& reason) override {
        skipped.push_back(path + ":" + reason);
    }
    std::vector<std::string> skipped;
};

std::string join(const std::vector<std::string>& paths) {
    std::string out;
    for (const std::string& path : paths) {
        // Works like texts, but for plain strings such as the opened paths.
        out += (out.empty() ? "" : "|") + posix(path);
    }
    return out;
}

// The start folder holds only A and B; A holds a1 and A1; A1 holds x; B
// holds b1. A is listed before B, so A1 is listed after B.
class WalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // dir.htm is a folder whose name matches "*.htm", and x's size does not fit in 32 bits.
        fs.addFolder("/s", {folder("A"), folder("B"), file("top.htm", 5), folder("dir.htm")});
        fs.addFolder("/s/A", {file("a1", 11), folder("A1")});
        fs.addFolder("/s/A/A1", {file("x", 5000000000LL)});
        fs.addFolder("/s/B", {file("b1", 22)});
        fs.addFolder("/s/dir.htm", {});
    }
    FakeFileSystem fs;
    TextList files;
};

TEST_F(WalkTest, RecurseListsFoldersBreadthFirstInListingOrder) {
    // /s gives top.htm and queues A, B and dir.htm. A gives a1 and queues A1, B gives b1, and
    // dir.htm gives nothing. A1 is listed last and gives x, for 4 files. Only /s is opened by
    // path, so the anchor count is 4.
    EXPECT_EQ(collectFiles(files, native("/s"), "a1 b1 x *.htm", true, fs), 4);
    EXPECT_EQ(texts(files), "/s/top.htm|/s/A/a1|/s/B/b1|/s/A/A1/x");
    EXPECT_EQ(join(fs.opened), "/s|/s/A|/s/B|/s/dir.htm|/s/A/A1");
    EXPECT_EQ(fs.openedByAnchor, 4) << "sub-folders are opened inside their parent";
    EXPECT_EQ(files[1].size, 11);
    EXPECT_EQ(files[3].size, 5000000000LL) << "sizes stay 64-bit";
}

TEST_F(WalkTest, WithoutRecurseOnlyTheStartFolderIsListed) {
    // "*" matches every name, yet A, B and dir.htm are neither collected nor opened.
    EXPECT_EQ(collectFiles(files, native("/s"), "*", false, fs), 1);
    EXPECT_EQ(texts(files), "/s/top.htm") << "folders are never collected, even when they match";
    EXPECT_EQ(join(fs.opened), "/s");
}

TEST_F(WalkTest, FilesAreAppendedAfterWhatTheListAlreadyHolds) {
    files.emplace("earlier", 3);
    // The result is the list's count after the walk, not the number added: one earlier entry plus
    // top.htm gives 2.
    EXPECT_EQ(collectFiles(files, native("/s"), "*.htm", true, fs), 2);
    EXPECT_EQ(texts(files), "earlier|/s/top.htm");
}

TEST_F(WalkTest, UnlistableFoldersArePassedOverSilently) {
    // An unregistered start folder fails to open, and the walk returns the list's count unchanged.
    EXPECT_EQ(collectFiles(files, native("/missing"), "*", true, fs), 0);
    EXPECT_EQ(join(fs.opened), "/missing");

    // The first walk's attempt is cleared so that only the second walk's opens are compared.
    // "gone" is listed in /t but not registered, so its open fails and B is still walked.
    fs.opened.clear();
    fs.addFolder("/t", {folder("gone"), folder("B"), file("t1")});
    fs.addFolder("/t/B", {file("b1")});
    EXPECT_EQ(collectFiles(files, native("/t"), "*", true, fs), 2);
    EXPECT_EQ(texts(files), "/t/t1|/t/B/b1");
    EXPECT_EQ(join(fs.opened), "/t|/t/gone|/t/B");
}

TEST(Walk, FoldersThatCannotBeListedAreToldAndTheWalkGoesOn) {
    FakeFileSystem fs;
    // /t and /t/self share inode 1, so self counts as already listed: t1 appears once and self is
    // not reported. The trailing slash of "/t/" is dropped in walk.folder.
    fs.addFolder("/t", {folder("gone"), folder("B"), file("t1"), folder("self"), folder("broken")},
                 1);
    fs.addFolder("/t/B", {file("b1")});
    fs.addFolder("/t/self", {file("t1")}, 1);  // a link back: not a failure
    // b0 comes before the break and is kept; "never" comes after it and is not.
    fs.addFolder("/t/broken", {file("b0"), listingBreak(), file("never")});
    TextList files;
    RecordingObserver observer;
    const WalkStart walk = collectFiles(files, native("/t/"), "*", true, fs, observer);
    EXPECT_TRUE(walk.listed);
    EXPECT_EQ(posix(walk.folder), "/t");
    EXPECT_EQ(texts(files), "/t/t1|/t/B/b1|/t/broken/b0") << "files before a break are kept";
    EXPECT_EQ(join(observer.skipped),
              "/t/gone:No such file or directory|/t/broken:Input/output error");
}

TEST(Walk, AStartFolderThatCannotBeListedCollectsNothingAndSaysWhy) {
    FakeFileSystem fs;
    fs.addFolder("/s", {file("f")});
    TextList files;
    RecordingObserver observer;
    // The relative start folder is resolved against cwd "/work". Its failure goes into the result
    // and not to the observer.
    WalkStart walk = collectFiles(files, native("missing"), "*", true, fs, observer);
    EXPECT_FALSE(walk.listed);
    EXPECT_EQ(posix(walk.folder), "/work/missing");
    EXPECT_EQ(walk.reason, "No such file or directory");
    EXPECT_EQ(files.count(), 0);
    EXPECT_TRUE(observer.skipped.empty()) << "the start folder is the result's to tell";

    // With no current directory the relative "rel" cannot become absolute, so nothing is listed
    // and a reason is given.
    fs.cwd = "";
    walk = collectFiles(files, "rel", "*", true, fs, observer);
    EXPECT_FALSE(walk.listed);
    EXPECT_FALSE(walk.reason.empty());
}

TEST(Walk, StartFolderBecomesOneAbsolutePath) {
    const struct {
        const char* folder;
        const char* cwd;
        const char* listed;  // "" when nothing can be listed
        const char* file;
    } cases[] = {
        {"/s", "/work", "/s", "/s/f.txt"},
        {"/s/", "/work", "/s", "/s/f.txt"},
        {"/s//", "/work", "/s", "/s/f.txt"},
        {"/", "/work", "/", "/f.txt"},
        {"//", "/work", "/", "/f.txt"},
        {"rel", "/work", "/work/rel", "/work/rel/f.txt"},
        {"./x/../rel/", "/work", "/work/rel", "/work/rel/f.txt"},
        {"..", "/work/rel", "/work", "/work/f.txt"},
        {"/s/./A/..", "/", "/s", "/s/f.txt"},
        {"rel", "", "", ""},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        fs.cwd = c.cwd;
        // The case's absolute path is registered. An empty listed path means openFolder must never
        // be called.
        fs.addFolder(c.listed, {file("f.txt")});
        TextList files;
        collectFiles(files, native(c.folder), "*.txt", true, fs);
        // For "./x/../rel/" under /work, "." is dropped, "x/.." cancels and the trailing slash
        // goes, giving /work/rel. A root start joins files as "/f.txt" without doubling the slash.
        EXPECT_EQ(join(fs.opened), c.listed) << "start folder \"" << c.folder << "\"";
        EXPECT_EQ(texts(files), c.file) << "start folder \"" << c.folder << "\"";
    }
}

TEST(Walk, AFolderReachedAgainThroughALinkIsNotListedAgain) {
    FakeFileSystem fs;
    // self and up carry the start folder's inode 1, and A has 2. Both are opened, since identity
    // comes from an open listing, but neither is listed, so up's A is never opened.
    fs.addFolder("/s", {file("f"), folder("A"), folder("self")}, 1);
    fs.addFolder("/s/A", {file("g"), folder("up")}, 2);
    fs.addFolder("/s/self", {file("f")}, 1);
    fs.addFolder("/s/A/up", {file("f"), folder("A")}, 1);
    TextList files;
    EXPECT_EQ(collectFiles(files, native("/s"), "*", true, fs), 2);
    EXPECT_EQ(texts(files), "/s/f|/s/A/g");
    EXPECT_EQ(join(fs.opened), "/s|/s/A|/s/self|/s/A/up");
}

TEST(Walk, OnlyRegularFilesMatchingAMaskAreCollected) {
    FakeFileSystem fs;
    fs.addFolder(
        "/s", {other("pipe.txt"), vanishing("gone.txt"), file("Report.HTM", 4), file(".hidden.txt"),
               file("notes.TXT"), file("\xc3\x89T\xc3\x89.TXT"), file("page.html")});
    const struct {
        const char* masks;
        const char* files;
    } cases[] = {
        {"*.htm", "/s/Report.HTM"},
        {"*.HTM", "/s/Report.HTM"},
        {"*.txt", "/s/.hidden.txt|/s/notes.TXT|/s/\xc3\x89T\xc3\x89.TXT"},
        {"*.txt;*.t?t *",
         "/s/Report.HTM|/s/.hidden.txt|/s/notes.TXT|/s/\xc3\x89T\xc3\x89.TXT|"
         "/s/page.html"},
        {"\xc3\xa9t\xc3\xa9.txt", "/s/\xc3\x89T\xc3\x89.TXT"},
        // A capital beyond ASCII in a mask meets the lower-cased name.
        {"\xc3\x89T\xc3\x89.TXT", "/s/\xc3\x89T\xc3\x89.TXT"},
        {"\xc3\x89t\xc3\xa9.*", "/s/\xc3\x89T\xc3\x89.TXT"},
        {"   ", ""},
        {";", ""},
        {"", ""},
    };
    // The "*" case lists each file once, in listing order, even where several masks match it. The
    // ".hidden.txt" case shows that a leading dot is not special.
    for (const auto& c : cases) {
        TextList files;
        collectFiles(files, native("/s"), c.masks, false, fs);
        EXPECT_EQ(texts(files), c.files) << "masks \"" << c.masks << "\"";
    }
}

TEST(Walk, MasksOfAnyLengthWork) {
    const std::string name = std::string(300, 'n') + ".txt";
    FakeFileSystem fs;
    fs.addFolder("/s", {file(name.c_str()), file("other.txt")});
    TextList files;
    // The 300-character upper-case mask is lower-cased and matches only the long name, not
    // other.txt.
    EXPECT_EQ(collectFiles(files, native("/s"), std::string(300, 'N') + ".TXT", false, fs), 1);
    EXPECT_EQ(texts(files), "/s/" + name);
}

}  // namespace
}  // namespace korvalin
