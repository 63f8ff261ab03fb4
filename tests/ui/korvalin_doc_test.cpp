// The document's close: the three lists are written in order. The page
// name digit is stored as each page takes it, never at close.
#include "ui/korvalin_doc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "tests/support/recorders.h"
#include "tests/support/recording_combo_box.h"
#include "tests/support/temp_config_home.h"

namespace korvalin {
namespace {

using test::writeFile;

using DocumentClose = TempConfigHome;

// The memory store records each write as "section/key=value" in order. The expected writes show
// the folder, mask and pattern lists written in that order, newest first, with flags in decimal
// (0x68 as 104, 0x48 as 72). No Settings key is written.
TEST_F(DocumentClose, SavesTheLists) {
    test::MemorySettingsStore store;
    store.values = {{"Directories/0", "0,/old"}, {"Files/0", "0,*.htm"}};
    CKorvalinDoc doc;
    RecordingComboBox folders, masks, patterns;
    doc.folderHistory->loadFromProfile(store, folders, nullptr);
    doc.maskHistory->loadFromProfile(store, masks, kDefaultMasks);
    doc.patternHistory->loadFromProfile(store, patterns, nullptr);
    // Set only in memory; the recorded writes show close does not store it.
    doc.nameDigit = '7';
    doc.patternHistory->addText("needle", 0x08, patterns);
    doc.maskHistory->addText("*.txt", 0x48, masks);
    doc.folderHistory->addText("/srv/web", 0x68, folders);

    EXPECT_TRUE(doc.CanCloseFrame(store));

    EXPECT_EQ(store.writes, (std::vector<std::string>{"Directories/0=104,/srv/web",
                                                      "Directories/1=0,/old", "Files/0=72,*.txt",
                                                      "Files/1=0,*.htm", "Patterns/0=8,needle"}));
    // Close releases all three lists, which is why the second close below has nothing to write and
    // still returns true.
    EXPECT_EQ(doc.folderHistory, nullptr);
    EXPECT_EQ(doc.maskHistory, nullptr);
    EXPECT_EQ(doc.patternHistory, nullptr);

    store.writes.clear();
    EXPECT_TRUE(doc.CanCloseFrame(store)) << "a second close writes nothing";
    EXPECT_TRUE(store.writes.empty());
}

// Loading the lists and closing without any search must rewrite each key to the value it had,
// including quoted values with commas and keys outside the lists.
TEST_F(DocumentClose, RunWithoutSearchRewritesTheFileUnchanged) {
    writeFile(settingsPath,
              "[Directories]\n0=32,/srv\n[Files]\n0=\"64,*.htm; *.txt\"\n1=0,*\n"
              "[Patterns]\n0=\"10,a,b\"\n[Settings]\nBaseChar=5\n"
              "WindowPos=\"0,1,-1,-1,-1,-1,100,120,490,360\"\n");
    const char* keys[][2] = {{"Directories", "0"},     {"Files", "0"},
                             {"Files", "1"},           {"Patterns", "0"},
                             {"Settings", "BaseChar"}, {"Settings", "WindowPos"}};
    std::vector<std::string> before;
    {
        auto store = openUserSettings();
        for (const auto& key : keys) {
            before.push_back(store->readString(key[0], key[1]));
        }
        CKorvalinDoc doc;
        RecordingComboBox folders, masks, patterns;
        doc.folderHistory->loadFromProfile(*store, folders, nullptr);
        doc.maskHistory->loadFromProfile(*store, masks, kDefaultMasks);
        doc.patternHistory->loadFromProfile(*store, patterns, nullptr);
        // attachProfile takes nameDigit from the stored BaseChar, as the next test checks.
        doc.attachProfile(*store);
        EXPECT_TRUE(doc.CanCloseFrame(*store));
        EXPECT_TRUE(store->sync());
    }
    auto reread = openUserSettings();
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(reread->readString(keys[i][0], keys[i][1]), before[i]) << keys[i][1];
    }
    // Shows BaseChar was read as stored, so the comparison above covered a real value.
    EXPECT_EQ(before[4], "5");
}

// The window takes each page's digit from the stored one, so pages that
// another run wrote meanwhile are not overwritten, and its close keeps the
// newest digit.
TEST_F(DocumentClose, DigitsTakenByAnotherRunAreNotReusedOrUndone) {
    writeFile(settingsPath, "[Settings]\nBaseChar=4\n");
    auto windowStore = openUserSettings();
    CKorvalinDoc doc;
    doc.attachProfile(*windowStore);
    EXPECT_EQ(doc.nameDigit, '4');
    {
        // A second store over the same file; each take stores the digit it returns, moving
        // BaseChar from 4 to 6.
        auto commandStore = openUserSettings();  // a command-line run meanwhile
        StoredNameDigits command(*commandStore);
        EXPECT_EQ(command.takeNameDigit(), '5');
        EXPECT_EQ(command.takeNameDigit(), '6');
    }
    // The window's take starts from the stored 6, not its own 4, and gives 7.
    EXPECT_EQ(doc.takeNameDigit(), '7');
    EXPECT_EQ(doc.nameDigit, '7');
    {
        auto commandStore = openUserSettings();
        EXPECT_EQ(StoredNameDigits(*commandStore).takeNameDigit(), '8');
    }
    // Close must not write the window's 7 back over the 8 stored by the later run.
    EXPECT_TRUE(doc.CanCloseFrame(*windowStore));
    EXPECT_TRUE(windowStore->sync());
    EXPECT_EQ(openUserSettings()->readString("Settings", "BaseChar"), "8");
}

// With no profile attached, takeNameDigit advances nameDigit in memory and wraps from '9' to '0'.
TEST_F(DocumentClose, WithoutAProfileTheDigitAdvancesInMemory) {
    CKorvalinDoc doc;
    doc.nameDigit = '8';
    EXPECT_EQ(doc.takeNameDigit(), '9');
    EXPECT_EQ(doc.takeNameDigit(), '0');
}

}  // namespace
}  // namespace korvalin
