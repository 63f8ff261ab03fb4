// The settings file's safety: a damaged file is kept aside before it is
// rewritten, a file that cannot be read is never written, and a failed write
// leaves the old file whole.
#include "platform/settings_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_config_home.h"

namespace korvalin {
namespace {

using test::readFile;
using test::writeFile;

// The `root` and `settingsPath` these tests use come from the TempConfigHome base; the settings
// file sits at root + "/Mivu/Korvalin.conf", as the folder listings further down show.
class SettingsFile : public TempConfigHome {};

TEST_F(SettingsFile, WritesNothingUntilSyncAndCreatesTheFolders) {
    // Removing the whole Mivu folder means the save below has to create the folder as well as the
    // file.
    std::filesystem::remove_all(root + "/Mivu");
    auto store = openUserSettings();
    EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "0");
    EXPECT_TRUE(store->writeString("Settings", "BaseChar", "5"));
    EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "5");
    // The value already reads back at 162 while no file exists yet, so writeString only changes
    // the store's values in memory until sync.
    EXPECT_FALSE(std::filesystem::exists(settingsPath));
    EXPECT_TRUE(store->sync());
    // The exact bytes show the layout the store writes: a section header line, then key=value,
    // each line ended by a newline.
    EXPECT_EQ(readFile(settingsPath), "[Settings]\nBaseChar=5\n");
}

TEST_F(SettingsFile, NewFileIsPrivateAndARewriteKeepsTheMode) {
    // With a mask of 022 a plain create would give 0644, so the expected 0600 for a new file shows
    // that the store sets that mode itself. The old mask is put back after the loop.
    const mode_t savedMask = ::umask(022);
    struct Case {
        const char* name;
        int before;  // -1: no file yet
        mode_t after;
    };
    // A new file must come out 0600. Existing files at 0640 or 0644 must keep their mode across
    // the rewrite.
    const Case cases[] = {{"new file", -1, 0600}, {"0640", 0640, 0640}, {"0644", 0644, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file; std::filesystem::remove only returns false when there
        // is nothing to remove.
        std::filesystem::remove(settingsPath);
        if (c.before >= 0) {
            writeFile(settingsPath, "[Settings]\nBaseChar=1\n");
            ASSERT_EQ(::chmod(settingsPath.c_str(), static_cast<mode_t>(c.before)), 0);
        }
        auto store = openUserSettings();
        store->writeString("Patterns", "0", "0,private");
        ASSERT_TRUE(store->sync());
        struct stat info;
        ASSERT_EQ(::stat(settingsPath.c_str(), &info), 0);
        // Masking with 07777 drops the file-type bits, so only the permission, setuid, setgid and
        // sticky bits are compared.
        EXPECT_EQ(info.st_mode & 07777, c.after);
    }
    ::umask(savedMask);
}

// No sync is called. The first store is a temporary destroyed at the end of its statement, so its
// destructor has to save before the second store opens and reads 8,abc.
TEST_F(SettingsFile, DestroyingTheStoreSavesIt) {
    openUserSettings()->writeString("Patterns", "0", "8,abc");
    EXPECT_EQ(openUserSettings()->readString("Patterns", "0"), "8,abc");
}

// Both stores open the file before either saves. The command's later save must keep the window's
// Patterns/0, so a save replaces only the keys its own store wrote and takes every other key from
// the file as it is then.
TEST_F(SettingsFile, SaveReplacesOnlyTheValuesThisRunWrote) {
    writeFile(settingsPath, "[Settings]\nBaseChar=1\n[Patterns]\n0=0,old\n");
    auto window = openUserSettings();
    auto command = openUserSettings();
    window->writeString("Patterns", "0", "8,from the window");
    ASSERT_TRUE(window->sync());
    struct stat windowSave;
    ASSERT_EQ(::stat(settingsPath.c_str(), &windowSave), 0);
    command->writeString("Settings", "BaseChar", "2");
    ASSERT_TRUE(command->sync());
    // The command's save has the size of the window's; give it the window's
    // time too, as a save within the same clock tick has.
    const struct timespec times[2] = {windowSave.st_atim, windowSave.st_mtim};
    // Flags 0 follow links. times[0] sets the access time and times[1] the modification time, so
    // the file matches the window's save in size and both times. The fresh store must still read
    // the command's BaseChar=2.
    ASSERT_EQ(::utimensat(AT_FDCWD, settingsPath.c_str(), times, 0), 0);
    auto reread = openUserSettings();
    EXPECT_EQ(reread->readString("Patterns", "0"), "8,from the window");
    EXPECT_EQ(reread->readString("Settings", "BaseChar"), "2");
}

// settingsPath is a symlink into dotfiles. After the save it must still be a link, and the linked
// file must hold the new bytes.
TEST_F(SettingsFile, SavingThroughASymlinkUpdatesTheLinkedFile) {
    std::filesystem::create_directories(root + "/dotfiles");
    writeFile(root + "/dotfiles/korvalin.conf", "[Settings]\nBaseChar=1\n");
    std::filesystem::create_symlink(root + "/dotfiles/korvalin.conf", settingsPath);
    auto store = openUserSettings();
    EXPECT_EQ(store->readString("Settings", "BaseChar"), "1");
    store->writeString("Settings", "BaseChar", "2");
    ASSERT_TRUE(store->sync());
    EXPECT_TRUE(std::filesystem::is_symlink(settingsPath));
    EXPECT_EQ(readFile(root + "/dotfiles/korvalin.conf"), "[Settings]\nBaseChar=2\n");
}

// A lone 0xE9 byte is not valid UTF-8. The sync must still succeed, and both this store after sync
// and a fresh store read U+FFFD (EF BF BD) in its place.
TEST_F(SettingsFile, TextThatIsNotUtf8IsStoredWithReplacementCharacters) {
    auto store = openUserSettings();
    store->writeString("Directories", "0", "32,/srv/caf\xe9");
    ASSERT_TRUE(store->sync()) << "one odd text must not stop every later save";
    EXPECT_EQ(store->readString("Directories", "0"), "32,/srv/caf\xef\xbf\xbd");
    EXPECT_EQ(openUserSettings()->readString("Directories", "0"), "32,/srv/caf\xef\xbf\xbd");
}

TEST_F(SettingsFile, EveryValueTheStoreTakesReadsBackAndPassesItsOwnCheck) {
    std::vector<std::string> values;
    // For each of the 128 ASCII bytes, NUL and control characters included, one value puts the
    // byte right after "1,", twice after "in", and at the very end. This covers it at the start,
    // in the middle and at the end of the text.
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        values.push_back("1," + c + "in" + c + c + "the middle" + c);
    }
    // Further values: DEL, then UTF-8 text with é, NEL, LINE SEPARATOR and a BOM, then blanks at
    // both ends, then INI markup characters.
    values.push_back("8,\x7f");
    values.push_back("8,caf\xc3\xa9 \xc2\x85 \xe2\x80\xa8 \xef\xbb\xbf");  // é, NEL, LS, BOM
    values.push_back(" leading and trailing blanks ");
    values.push_back("\"quoted\", ;comment #hash [section] key=value \\x41");
    {
        // The inner scope destroys this store, which saves once more, before the reads below open
        // their own stores.
        auto store = openUserSettings();
        for (std::size_t i = 0; i < values.size(); ++i) {
            store->writeString("Patterns", std::to_string(i), values[i]);
        }
        ASSERT_TRUE(store->sync());
    }
    // The first round reads the file written above. The second reads it again after this store
    // rewrote it with BaseChar=0, so a rewrite by the store must also keep every value.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first read" : "after a second save");
        auto store = openUserSettings();
        // An empty problem() means the store found nothing wrong in the file.
        EXPECT_EQ(store->problem(), "") << "the store's own file is never damaged";
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(store->readString("Patterns", std::to_string(i)), values[i]) << "value " << i;
        }
        store->writeString("Settings", "BaseChar", std::to_string(run));
        ASSERT_TRUE(store->sync());
    }
    // No .bak means that none of the saves judged the file damaged.
    EXPECT_FALSE(std::filesystem::exists(settingsPath + ".bak")) << "nothing was kept aside";
}

struct DamagedCase {
    const char* name;
    std::string bytes;
};

TEST_F(SettingsFile, DamagedFileIsKeptAsideAndReadableValuesSurvive) {
    const std::string readable = "[Settings]\nWindowPos=0,1,-1,-1,-1,-1,10,20,400,260\n";
    // Each case is a readable Settings section with one kind of damage after it. The explicit
    // length 14 keeps the bytes after the embedded NUL.
    const DamagedCase cases[] = {
        {"binary bytes", readable + std::string("\x00\x9f\x13garbage\xfe\xff\n", 14)},
        {"a line that is not a value", readable + "this is not a setting\n"},
        {"a value that is not UTF-8", readable + "[Patterns]\n1=0,caf\xe9\n"},
        {"an unterminated section header", readable + "[Patterns\n0=1,x\n"},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // &c - cases is the case's index, which gives each case its own folder.
        std::string dir = root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(dir);
        std::string path = dir + "/Korvalin.conf";
        writeFile(path, c.bytes);
        // A .bak already exists, so the test can check that it is replaced rather than kept.
        writeFile(path + ".bak", "an older backup");
        {
            // openSettingsFile takes an explicit path, where openUserSettings uses settingsPath.
            auto store = openSettingsFile(path);
            EXPECT_NE(store->problem(), "");
            // The value before the damage is still read and used.
            EXPECT_EQ(store->readString("Settings", "WindowPos"), "0,1,-1,-1,-1,-1,10,20,400,260");
            store->writeString("Patterns", "0", "2,new");
            EXPECT_EQ(readFile(path), c.bytes) << "nothing is written before sync";
            ASSERT_TRUE(store->sync());
            // After the save, problem() names the backup's path.
            EXPECT_NE(store->problem().find(path + ".bak"), std::string::npos) << store->problem();
        }
        EXPECT_EQ(readFile(path + ".bak"), c.bytes)
            << "the original, byte for byte, in place of the older backup";
        // readFile returns an optional, and it is empty here because no .bak.2 was made.
        EXPECT_FALSE(readFile(path + ".bak.2")) << "backups do not pile up";
        // After the save the file is the store's own, so a fresh store reports no problem and has
        // both the new value and the surviving one.
        auto reread = openSettingsFile(path);
        EXPECT_EQ(reread->problem(), "");
        EXPECT_EQ(reread->readString("Patterns", "0"), "2,new");
        EXPECT_EQ(reread->readString("Settings", "WindowPos"), "0,1,-1,-1,-1,-1,10,20,400,260");
    }
}

TEST_F(SettingsFile, DamagedFileBehindALinkIsLeftUntouchedAndReported) {
    const std::string target = root + "/passwd";
    const std::string notSettings = "root:x:0:0:root:/root:/bin/bash\nuser:x:1000:1000::/home:\n";
    struct Case {
        const char* name;
        std::string atOpen;  // the target's bytes when the store opens
    };
    // In the first case the target is already not settings at open. In the second it is valid at
    // open and replaced at 321 before the save, so the store must check the target again when it
    // saves.
    const Case cases[] = {{"damaged when opened", notSettings},
                          {"damaged before the save", "[Settings]\nBaseChar=1\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsPath);
        writeFile(target, c.atOpen);
        std::filesystem::create_symlink(target, settingsPath);
        auto store = openUserSettings();
        // This runs in both cases, so at sync time the target always holds notSettings.
        writeFile(target, notSettings);
        store->writeString("Settings", "BaseChar", "2");
        EXPECT_FALSE(store->sync());
        EXPECT_NE(store->problem().find(settingsPath), std::string::npos) << store->problem();
        EXPECT_NE(store->problem().find("left untouched"), std::string::npos) << store->problem();
        EXPECT_EQ(readFile(target), notSettings);
        EXPECT_TRUE(std::filesystem::is_symlink(settingsPath));
        // No backup appears beside the link either.
        EXPECT_FALSE(std::filesystem::exists(settingsPath + ".bak"));
    }
}

// The names in `folder`, sorted.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    // directory_iterator does not follow links, so links are listed under their own names; the set
    // sorts the names and ignores duplicates.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The bytes this process has read so far (read() and its kin), as the
// kernel counts them.
std::uint64_t bytesReadSoFar() {
    // /proc/self/io is Linux only and holds "key: value" lines. rchar counts bytes passed through
    // read-type calls, reads served from the page cache included.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") {
            return value;
        }
    }
    // This is a non-fatal failure; returning 0 lets the caller go on.
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// Through a link the store writes only into a file that already holds this
// program's settings, beside that file and renamed over it, so every link
// on the way stays a link. Anything else behind the link is refused, byte
// for byte as it was, and said once; a link that leads nowhere is refused
// too rather than made into a file wherever it points.
TEST_F(SettingsFile, ThroughALinkOnlyThisProgramsSettingsAreWritten) {
    const std::string dotfiles = root + "/dotfiles";
    const std::string target = dotfiles + "/target";
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // the target's; nullopt: there is none
        bool viaSecondLink;                // the link leads to a link to the target
        bool written;
    };
    // Only the two cases whose target holds this program's [Settings] are written. Another
    // program's INI, an empty file and a missing target are all refused, whether reached directly
    // or through a second link.
    const Case cases[] = {
        {"this program's settings", std::string("[Settings]\nBaseChar=1\n"), false, true},
        {"a link to a link to them", std::string("[Settings]\nBaseChar=1\n"), true, true},
        {"another program's INI file",
         std::string("[user]\n\tname = A. User\n\temail = a@example.org\n[core]\n\teditor = vi\n"),
         false, false},
        {"a link to a link to it", std::string("[core]\nbare = false\n"), true, false},
        {"an empty file", std::string(), false, false},
        {"a missing file", std::nullopt, false, false},
        {"a link to a link to a missing file", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears both the dotfiles folder and the link at settingsPath, so nothing is
        // left over from the case before.
        std::filesystem::remove_all(dotfiles);
        std::filesystem::remove(settingsPath);
        std::filesystem::create_directories(dotfiles);
        if (c.bytes) {
            writeFile(target, *c.bytes);
        }
        const std::string second = dotfiles + "/second-link";
        if (c.viaSecondLink) {
            std::filesystem::create_symlink(target, second);
        }
        // settingsPath leads either straight to the target or to the second link, which leads to
        // the target.
        std::filesystem::create_symlink(c.viaSecondLink ? second : target, settingsPath);

        auto store = openUserSettings();
        store->writeString("Settings", "BaseChar", "2");
        EXPECT_EQ(store->sync(), c.written);
        EXPECT_TRUE(std::filesystem::is_symlink(settingsPath));
        // is_symlink is false for a path that does not exist, so this also holds when no second
        // link was made.
        EXPECT_EQ(std::filesystem::is_symlink(second), c.viaSecondLink);
        if (c.written) {
            EXPECT_EQ(store->problem(), "");
            EXPECT_EQ(readFile(target), "[Settings]\nBaseChar=2\n");
        } else {
            // The problem text names the link path followed by ": a link to ".
            EXPECT_NE(store->problem().find(settingsPath + ": a link to "), std::string::npos)
                << store->problem();
            EXPECT_NE(store->problem().find("left untouched"), std::string::npos)
                << store->problem();
            // Both sides are optionals. For a missing target both are empty, so no file was
            // created where the link points.
            EXPECT_EQ(readFile(target), c.bytes);
            // The refusal sticks: a second sync on the same store fails too.
            EXPECT_FALSE(store->sync()) << "a later save is refused as well";
        }
        // Nothing beside the target but what was there: the scratch file
        // went into place or away.
        std::set<std::string> expected;
        if (c.bytes) {
            expected.insert("target");
        }
        if (c.viaSecondLink) {
            expected.insert("second-link");
        }
        EXPECT_EQ(namesIn(dotfiles), expected);
        // No backup is made in the settings folder for a refused target.
        EXPECT_EQ(namesIn(root + "/Mivu").count("Korvalin.conf.bak"), 0u);
    }
}

// A settings file larger than any this program writes is damaged: it is not
// read (the counter of bytes this process read barely moves), its values are
// not used, it is kept aside whole as the backup and a new file takes its
// place.
TEST_F(SettingsFile, OversizedFileIsKeptAsideWithoutBeingRead) {
    const std::size_t megabyte = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::string head;  // the file's first bytes
        std::size_t size;  // its size, the rest a hole when larger than `head`
    };
    // The first case's size is 0, so no resize happens and the file is 2 MiB of real bytes. The
    // second writes the short head and then extends the file to 8 GiB with resize_file.
    const Case cases[] = {
        {"settings padded with blank lines past 1 MiB",
         "[Settings]\nBaseChar=3\n" + std::string(2 * megabyte, '\n'), 0},
        {"a sparse file of 8 GiB", "[Settings]\nBaseChar=3\n", std::size_t{8} << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left a .bak; removing it lets the size check at 461 see only this case's
        // backup.
        std::filesystem::remove(settingsPath + ".bak");
        writeFile(settingsPath, c.head);
        if (c.size > c.head.size()) {
            std::filesystem::resize_file(settingsPath, c.size);
        }
        const auto originalSize = std::filesystem::file_size(settingsPath);
        const std::uint64_t readBefore = bytesReadSoFar();
        {
            auto store = openUserSettings();
            EXPECT_NE(store->problem().find(settingsPath + ": damaged"), std::string::npos)
                << store->problem();
            // BaseChar=3 in the head is not used, so the default "0" comes back.
            EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "0");
            store->writeString("Settings", "BaseChar", "4");
            ASSERT_TRUE(store->sync()) << store->problem();
            EXPECT_NE(store->problem().find("kept as " + settingsPath + ".bak"), std::string::npos)
                << store->problem();
        }
        // Opening and saving together read less than 1 MiB, though the file is 2 MiB or 8 GiB and
        // ends up whole as .bak.
        EXPECT_LT(bytesReadSoFar() - readBefore, megabyte);
        EXPECT_EQ(std::filesystem::file_size(settingsPath + ".bak"), originalSize);
        // The content is compared only for the 2 MiB case, which keeps the test from reading the 8
        // GiB backup.
        if (c.size == 0) {
            EXPECT_EQ(readFile(settingsPath + ".bak"), c.head);
        }
        EXPECT_EQ(readFile(settingsPath), "[Settings]\nBaseChar=4\n");
        EXPECT_EQ(openUserSettings()->problem(), "");
    }
}

// What the store writes always passes its own check, the size among it: a
// save that would make a file larger than that is refused and says why.
TEST_F(SettingsFile, ASaveLargerThanTheLargestFileIsRefused) {
    writeFile(settingsPath, "[Patterns]\n0=1,kept\n");
    auto store = openUserSettings();
    // The value is 1 MiB of x plus the "1," prefix, so the file would exceed 1 MiB. Sync fails,
    // and problem() says why.
    store->writeString("Patterns", "0", "1," + std::string(std::size_t{1} << 20, 'x'));
    EXPECT_FALSE(store->sync());
    EXPECT_NE(store->problem().find("larger than 1 MiB"), std::string::npos) << store->problem();
    EXPECT_EQ(readFile(settingsPath), "[Patterns]\n0=1,kept\n");
}

TEST_F(SettingsFile, NothingGoesToTheTemporaryFolderAndStaleScratchFilesGo) {
    const std::string temporary = root + "/shared-tmp";
    std::filesystem::create_directories(temporary);
    test::SavedEnvironment savedTmp{"TMPDIR"};
    // Both variable names point at the shared folder. Any scratch file placed in either one would
    // show up in the check at 503.
    for (const char* variable : {"TEMPDIR", "TMPDIR"}) {
        ::setenv(variable, temporary.c_str(), 1);
    }
    writeFile(settingsPath, "[Patterns]\n0=0,private search\n");
    // Left by runs killed during a save, with an unrelated file beside them.
    const std::string stale = settingsPath + ".tmp-Ab3xYz";
    writeFile(stale, "[Patterns]\n0=0,private search\n");
    writeFile(stale + ".lock", "4711\n");
    writeFile(stale + ".Qw7k2P", "[Patterns]\n");
    writeFile(settingsPath + ".backup", "mine");
    writeFile(root + "/Mivu/notes.tmp-kept", "mine too");

    // Every run must still read the old private value, so the stale scratch files never stand in
    // for the real file.
    for (int run = 0; run < 3; ++run) {
        auto store = openUserSettings();
        EXPECT_EQ(store->readString("Patterns", "0"), "0,private search");
        store->writeString("Settings", "BaseChar", std::to_string(run));
        ASSERT_TRUE(store->sync());
    }
    EXPECT_TRUE(namesIn(temporary).empty());
    // Korvalin.conf.lock is the store's own, and it appears in the failed-write test too.
    EXPECT_EQ(namesIn(root + "/Mivu"),
              (std::set<std::string>{"Korvalin.conf", "Korvalin.conf.lock", "Korvalin.conf.backup",
                                     "notes.tmp-kept"}));
}

TEST_F(SettingsFile, UnreadableFileGivesDefaultsAndIsNeverWritten) {
    struct Case {
        const char* name;
        // A plain function pointer works here because the lambdas capture nothing. An ASSERT
        // inside one returns only from that lambda.
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a symlink loop", [](const std::string& p) { std::filesystem::create_symlink(p, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(dir);
        std::string path = dir + "/Korvalin.conf";
        c.make(path);
        // symlink_status does not follow links, so for the loop it records the link itself.
        auto before = std::filesystem::symlink_status(path).type();
        {
            auto store = openSettingsFile(path);
            EXPECT_NE(store->problem(), "");
            EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "0");
            EXPECT_FALSE(store->writeString("Settings", "BaseChar", "3"));
            EXPECT_EQ(store->readString("Settings", "BaseChar", "0"), "3")
                << "the run still sees its own values";
            EXPECT_FALSE(store->sync());
        }
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        std::size_t names = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
            ++names;
        }
        // The folder still holds only the one entry c.make created.
        EXPECT_EQ(names, 1u) << "no backup, temporary or replacement file";
    }
}

TEST_F(SettingsFile, ReadOnlyFileIsUsedButNeverReplaced) {
    const std::string old = "[Patterns]\n0=1,kept\n";
    struct Case {
        const char* name;
        bool readOnlyAtOpen;
    };
    for (const Case& c :
         {Case{"read-only when opened", true}, Case{"made read-only later", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settingsPath);
        writeFile(settingsPath, old);
        ASSERT_EQ(::chmod(settingsPath.c_str(), c.readOnlyAtOpen ? 0444 : 0644), 0);
        auto store = openUserSettings();
        ASSERT_EQ(::chmod(settingsPath.c_str(), 0444), 0);
        EXPECT_EQ(store->readString("Patterns", "0"), "1,kept");
        store->writeString("Patterns", "0", "1,new");
        EXPECT_EQ(store->readString("Patterns", "0"), "1,new") << "the run keeps its own values";
        EXPECT_FALSE(store->sync());
        EXPECT_NE(store->problem().find(settingsPath + ": read-only"), std::string::npos)
            << store->problem();
        EXPECT_EQ(readFile(settingsPath), old);
        // A read-only file is not damaged, so no backup is made of it.
        EXPECT_EQ(namesIn(root + "/Mivu").count("Korvalin.conf.bak"), 0u);
        struct stat info;
        ASSERT_EQ(::stat(settingsPath.c_str(), &info), 0);
        // The store does not change the mode to get the file written.
        EXPECT_EQ(info.st_mode & 07777, 0444u);
    }
}

TEST_F(SettingsFile, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = "[Patterns]\n0=1,kept\n";
    writeFile(settingsPath, old);
    auto store = openUserSettings();
    // The value, "1," plus 64 KiB of x, is far beyond the 4 KiB limit set below.
    store->writeString("Patterns", "0", "1," + std::string(64 * 1024, 'x'));

    // Writes beyond 4 KiB fail with EFBIG, even for root.
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // While SIGXFSZ is ignored, a write past the limit returns EFBIG instead of killing the
    // process. The handler is saved before the limit is lowered and put back after it is raised
    // again.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool synced = store->sync();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(synced);
    EXPECT_EQ(readFile(settingsPath), old);
    // Only the untouched settings file and the store's lock are left.
    EXPECT_EQ(namesIn(root + "/Mivu"),
              (std::set<std::string>{"Korvalin.conf", "Korvalin.conf.lock"}))
        << "no temporary file is left behind";

    // The values written before the failure are still pending, so this sync, with no size limit,
    // saves them. The reread is "1," plus 65536 x, 65538 bytes.
    EXPECT_TRUE(store->sync()) << "the values waited and a later sync reports its own result";
    EXPECT_EQ(openSettingsFile(root + "/Mivu/Korvalin.conf")->readString("Patterns", "0").size(),
              2u + 64 * 1024);
}

}  // namespace
}  // namespace korvalin
