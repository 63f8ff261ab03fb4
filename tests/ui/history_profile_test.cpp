// Loading and saving history lists against a real settings file in a
// private XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "history_entries.h"
#include "platform/settings_store.h"
#include "tests/support/recording_combo_box.h"
#include "tests/support/temp_config_home.h"
#include "ui/history_list.h"

namespace korvalin {
namespace {

using test::readFileOrEmpty;
using test::writeFile;

// Adds nothing to TempConfigHome; the tests use its root folder and its settingsPath, the file the
// user store is expected to use.
class HistoryProfile : public TempConfigHome {};

// An absolute XDG_CONFIG_HOME picks the settings file directly, while a relative one is skipped
// and the path falls back to ".config" under root.
TEST_F(HistoryProfile, StoreLivesUnderXdgConfigHome) {
    EXPECT_EQ(userSettingsPath(), settingsPath);
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
    EXPECT_EQ(userSettingsPath(), root + "/.config/Mivu/Korvalin.conf");
}

// One load scenario: entries is what the list should hold, items and edit what the combo box
// should show, and result the flags loadFromProfile should return.
struct LoadCase {
    const char* name;
    const char* file;  // nullptr: no settings file at all
    const char* section;
    int maximum;
    const char* defaultText;
    Entries entries;
    std::vector<std::string> items;
    std::string edit;
    SearchFlags result;
};

// Keys are read as "0", "1", … until the first missing or empty value or until maximum values are
// read. Each value splits at its first comma into leading flags and text. For example, "0=10,one
// 1=2,two 3=0,four" stops at the missing key 2 and loads two entries. The default text is shown
// only when nothing loaded, and it is never an entry. The result is entry 0's flags, or 0 with no
// entries.
TEST_F(HistoryProfile, LoadReadsUpToTheFirstGap) {
    const char* kMasks = "*.htm; *.html; *.txt";
    const LoadCase cases[] = {
        {"first run: the default masks only in the combo box",
         nullptr,
         "Files",
         8,
         kMasks,
         {},
         {kMasks},
         kMasks,
         0},
        {"first run: no default, nothing selected",
         nullptr,
         "Patterns",
         16,
         nullptr,
         {},
         {},
         "",
         0},
        {"an empty default adds nothing", nullptr, "Files", 8, "", {}, {}, "", 0},
        {"values 0, 1 and 3 load two entries",
         "[Patterns]\n0=10,one\n1=2,two\n3=0,four\n",
         "Patterns",
         16,
         nullptr,
         {{"one", 10}, {"two", 2}},
         {"one", "two"},
         "one",
         10},
        {"only the first comma separates",
         "[Patterns]\n0=12,a,b\n",
         "Patterns",
         16,
         nullptr,
         {{"a,b", 12}},
         {"a,b"},
         "a,b",
         12},
        {"a value without a comma is text and flags",
         "[Patterns]\n0=7\n",
         "Patterns",
         16,
         nullptr,
         {{"7", 7}},
         {"7"},
         "7",
         7},
        {"data not starting with a number gets flags 0",
         "[Directories]\n0=\"x,/srv\"\n",
         "Directories",
         16,
         nullptr,
         {{"/srv", 0}},
         {"/srv"},
         "/srv",
         0},
        {"an empty value ends the load and the default shows",
         "[Files]\n0=\n1=64,*.txt\n",
         "Files",
         8,
         kMasks,
         {},
         {kMasks},
         kMasks,
         0},
        {"stored entries replace the default",
         "[Files]\n0=64,*.c\n",
         "Files",
         8,
         kMasks,
         {{"*.c", 64}},
         {"*.c"},
         "*.c",
         64},
        {"other sections are not read",
         "[Patterns]\n0=1,p\n",
         "Directories",
         16,
         nullptr,
         {},
         {},
         "",
         0},
        {"at most maxEntries values are read",
         "[Files]\n0=0,f0\n1=1,f1\n2=2,f2\n3=3,f3\n4=4,f4\n5=5,f5\n6=6,f6\n7=7,f7\n8=8,f8\n",
         "Files",
         8,
         kMasks,
         {{"f0", 0}, {"f1", 1}, {"f2", 2}, {"f3", 3}, {"f4", 4}, {"f5", 5}, {"f6", 6}, {"f7", 7}},
         {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"},
         "f0",
         0},
        {"hand-written duplicates load as they are",
         "[Patterns]\n0=1,x\n1=2,x\n",
         "Patterns",
         16,
         nullptr,
         {{"x", 1}, {"x", 2}},
         {"x", "x"},
         "x",
         1},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, named by its index in cases, so no case sees another's
        // values. Cases with no file open a path that does not exist, which must still give no
        // problem.
        std::string path = root + "/" + std::to_string(&c - cases) + ".conf";
        if (c.file != nullptr) {
            writeFile(path, c.file);
        }
        auto store = openSettingsFile(path);
        EXPECT_EQ(store->problem(), "");
        HistoryList list(c.section, c.maximum);
        RecordingComboBox combo;
        EXPECT_EQ(list.loadFromProfile(*store, combo, c.defaultText), c.result);
        EXPECT_EQ(entriesOf(list), c.entries);
        EXPECT_EQ(combo.items, c.items);
        EXPECT_EQ(combo.edit, c.edit);
        // Item 0 is selected whenever anything is shown, including the default item alone, and -1
        // means no selection.
        EXPECT_EQ(combo.current, c.items.empty() ? -1 : 0);
    }
}

// With no stored masks the combo shows the default text as an item that is not an entry. Adding
// that same edit text creates the only entry but leaves the default item, so the box lists the
// masks twice.
TEST_F(HistoryProfile, FirstStartAfterFirstRunShowsTheMasksTwice) {
    auto store = openUserSettings();
    HistoryList masks("Files", 8);
    RecordingComboBox combo;
    masks.loadFromProfile(*store, combo, "*.htm; *.html; *.txt");
    masks.addText(combo.edit, 0x40, combo);
    EXPECT_EQ(masks.count(), 1);
    EXPECT_EQ(combo.items,
              (std::vector<std::string>{"*.htm; *.html; *.txt", "*.htm; *.html; *.txt"}));
}

// Nine values with a maximum of 8: load reads f0 to f7. Adding "*.md" puts it first and drops f7.
// Save rewrites keys 0 to 7 with flags in decimal (0x40 as 64). Key 8 and the Settings section are
// left as they were.
TEST_F(HistoryProfile, SaveRewritesTheEntriesAndKeepsHigherValues) {
    writeFile(settingsPath,
              "[Files]\n0=0,f0\n1=1,f1\n2=2,f2\n3=3,f3\n4=4,f4\n5=5,f5\n6=6,f6\n7=7,f7\n8=8,f8\n"
              "[Settings]\nBaseChar=4\n");
    {
        auto store = openUserSettings();
        HistoryList masks("Files", 8);
        RecordingComboBox combo;
        masks.loadFromProfile(*store, combo, nullptr);
        // The saved keys below are only right if the list was full before the add.
        ASSERT_EQ(masks.count(), 8);
        masks.addText("*.md", 0x40, combo);
        masks.saveToProfile(*store);
        // The writes must reach the file before the store goes out of scope, or the reread would
        // see the old values.
        ASSERT_TRUE(store->sync());
    }
    auto reread = openUserSettings();
    const char* expected[] = {"64,*.md", "0,f0", "1,f1", "2,f2", "3,f3",
                              "4,f4",    "5,f5", "6,f6", "8,f8"};
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(reread->readString("Files", std::to_string(i)), expected[i]) << i;
    }
    EXPECT_EQ(reread->readString("Settings", "BaseChar"), "4");
}

// Each text has commas, backslashes, quotes, edge spaces, leading "@", section-like or non-ASCII
// characters, and must survive a save and load as it was. The negative flags -5 must survive too.
// There are 15 texts under a maximum of 16, so none is dropped.
TEST_F(HistoryProfile, TextsComeBackUnchanged) {
    const std::vector<std::string> texts = {
        "a,b,,c",
        "C:\\Web\\sites\\",
        "\\\\server\\share",
        "say \"hi\" & 'bye'",
        "  leading and trailing  ",
        "\ttab",
        "@Variant(1)",
        "@@at",
        "key=value; # not a comment",
        "[Settings]",
        "/home/ærø/日本語/ünï",
        "true",
        "1,2,3",
        "x|y&z",
        "%41%",
    };
    {
        auto store = openUserSettings();
        HistoryList patterns("Patterns", 16);
        RecordingComboBox combo;
        // addText puts each new entry at index 0, so adding in reverse leaves entry i equal to
        // texts[i].
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            patterns.addText(*it, -5, combo);
        }
        patterns.saveToProfile(*store);
        ASSERT_TRUE(store->sync());
    }
    // Confirms the section reached the file itself, not only the store's memory.
    EXPECT_NE(readFileOrEmpty(settingsPath).find("[Patterns]"), std::string::npos);
    auto store = openUserSettings();
    EXPECT_EQ(store->problem(), "");
    HistoryList patterns("Patterns", 16);
    RecordingComboBox combo;
    // The return value is entry 0's flags, here the -5 every entry was given.
    EXPECT_EQ(patterns.loadFromProfile(*store, combo, nullptr), -5);
    ASSERT_EQ(patterns.count(), static_cast<int>(texts.size()));
    for (int i = 0; i < patterns.count(); ++i) {
        EXPECT_EQ(patterns.entryAt(i)->text, texts[static_cast<size_t>(i)]);
        EXPECT_EQ(patterns.entryAt(i)->flags, -5);
    }
}

}  // namespace
}  // namespace korvalin
