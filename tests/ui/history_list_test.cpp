// The history list's in-memory behaviour: addText on a recording combo box,
// the maximum, and the number at the start of a stored value.
#include "ui/history_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "history_entries.h"
#include "tests/support/recording_combo_box.h"

namespace korvalin {
namespace {

// One addText scenario: the list's maximum, its starting texts, the text and flags added, then the
// entries and the combo-box calls expected from that single add.
struct AddCase {
    const char* name;
    int maximum;
    std::vector<std::string> initial;  // most recent first; entry i has flags i
    const char* text;
    SearchFlags flags;
    Entries expected;
    std::vector<std::string> calls;
};

TEST(HistoryListAddText, MovesReflagsInsertsAndTrims) {
    const std::vector<std::string> five = {"t0", "t1", "t2", "t3", "t4"};
    const std::vector<std::string> eight = {"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    // Per the expected calls, a known text at index k above 0 is deleted at k, reinserted at 0 and
    // selected. A known text already at 0 only takes the new flags and makes no combo call. A new
    // text going into a full list first deletes the last item.
    const AddCase cases[] = {
        {"entry 3 moves to the top, re-flagged and selected",
         16,
         five,
         "t3",
         0x48,
         {{"t3", 0x48}, {"t0", 0}, {"t1", 1}, {"t2", 2}, {"t4", 4}},
         {"delete 3", "insert0 t3", "select0"}},
        {"entry 0 only takes the new flags",
         16,
         five,
         "t0",
         0x22,
         {{"t0", 0x22}, {"t1", 1}, {"t2", 2}, {"t3", 3}, {"t4", 4}},
         {}},
        {"the last entry moves up",
         16,
         five,
         "t4",
         9,
         {{"t4", 9}, {"t0", 0}, {"t1", 1}, {"t2", 2}, {"t3", 3}},
         {"delete 4", "insert0 t4", "select0"}},
        {"comparison is case-sensitive",
         16,
         {"abc"},
         "ABC",
         8,
         {{"ABC", 8}, {"abc", 0}},
         {"insert0 ABC"}},
        {"a text that is a prefix of an entry is new",
         16,
         {"abc"},
         "ab",
         0,
         {{"ab", 0}, {"abc", 0}},
         {"insert0 ab"}},
        {"first text into an empty list",
         8,
         {},
         "*.txt",
         0x40,
         {{"*.txt", 0x40}},
         {"insert0 *.txt"}},
        {"a ninth text drops the oldest of eight",
         8,
         eight,
         "new",
         2,
         {{"new", 2}, {"m0", 0}, {"m1", 1}, {"m2", 2}, {"m3", 3}, {"m4", 4}, {"m5", 5}, {"m6", 6}},
         {"delete 7", "insert0 new"}},
        {"a full list still moves a known text",
         8,
         eight,
         "m5",
         7,
         {{"m5", 7}, {"m0", 0}, {"m1", 1}, {"m2", 2}, {"m3", 3}, {"m4", 4}, {"m6", 6}, {"m7", 7}},
         {"delete 5", "insert0 m5", "select0"}},
        {"a list of one keeps only the newest",
         1,
         {"old"},
         "new",
         1,
         {{"new", 1}},
         {"delete 0", "insert0 new"}},
        {"null text changes nothing",
         16,
         five,
         nullptr,
         0x7F,
         {{"t0", 0}, {"t1", 1}, {"t2", 2}, {"t3", 3}, {"t4", 4}},
         {}},
        {"empty text changes nothing",
         16,
         five,
         "",
         0x7F,
         {{"t0", 0}, {"t1", 1}, {"t2", 2}, {"t3", 3}, {"t4", 4}},
         {}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryList list("Patterns", c.maximum);
        RecordingComboBox combo;
        // Adds the starting texts from the last one back to the first, each with its index as
        // flags. With every new text going on top, entry i ends up as initial[i] with flags i. For
        // five, t4 goes in first and t0 last.
        for (int i = static_cast<int>(c.initial.size()) - 1; i >= 0; --i) {
            list.addText(c.initial[static_cast<size_t>(i)], i, combo);
        }
        // Drops the calls made while filling the list, so only the calls of the add under test are
        // compared.
        combo.calls.clear();

        list.addText(c.text, c.flags, combo);

        EXPECT_EQ(entriesOf(list), c.expected);
        EXPECT_EQ(combo.calls, c.calls);
        std::vector<std::string> texts;
        for (const auto& entry : c.expected) {
            texts.push_back(entry.first);
        }
        // The combo items must match the expected texts in the same order, so item i always shows
        // entry i.
        EXPECT_EQ(combo.items, texts) << "combo item i shows entry i";
    }
}

// The default item sits in the combo before any entry and has no entry behind it. With a maximum
// of 2, a gives [a, default] and b gives [b, a, default]. c then finds the list full, deletes a at
// index 1 and inserts c, leaving [c, b, default].
TEST(HistoryListAddText, DefaultItemStaysLastWhenTheListFills) {
    HistoryList masks("Files", 2);
    RecordingComboBox combo;
    combo.appendItem("*.htm; *.html; *.txt");  // what a load with nothing stored leaves
    combo.calls.clear();
    masks.addText("a", 0, combo);
    masks.addText("b", 0, combo);
    masks.addText("c", 0, combo);
    EXPECT_EQ(combo.items, (std::vector<std::string>{"c", "b", "*.htm; *.html; *.txt"}));
    EXPECT_EQ(masks.count(), 2);
    // Index 2 equals count(), so it is past the entries even though the combo still has a third
    // item there.
    EXPECT_EQ(masks.entryAt(2), nullptr) << "no entry stands behind the default item";
    EXPECT_EQ(masks.entryAt(-1), nullptr);
}

// Requests from 1 to 16 are kept as given. 0, negative values and anything above 16 fall back to
// 8.
TEST(HistoryListMaximum, OutOfRangeRequestsGiveEight) {
    const std::pair<int, int> cases[] = {{0, 8}, {-1, 8}, {17, 8}, {1, 1}, {16, 16}, {8, 8}};
    for (const auto& [requested, expected] : cases) {
        EXPECT_EQ(HistoryList("Files", requested).maxEntries(), expected) << requested;
    }
}

// leadingNumber skips leading blanks and one sign and reads decimal digits up to the first
// non-digit. "0x40" gives 0 because only the leading 0 is read. A value with no digits gives 0.
// Overflow clamps to the int range, so twenty 9s give 2147483647.
TEST(HistoryListFlags, LeadingNumberReadsLikePercentD) {
    const std::pair<const char*, SearchFlags> cases[] = {
        {"32,/data", 32},
        {"7", 7},
        {"-3,x", -3},
        {"+5,x", 5},
        {" \t12,a", 12},
        {"0x40,a", 0},
        {"12abc,x", 12},
        {"abc,12", 0},  // not a number: flags 0
        {",x", 0},
        {"-,x", 0},
        {"", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"99999999999999999999,x", 2147483647},
        {"-99999999999999999999,x", -2147483647 - 1},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(leadingNumber(value), expected) << '"' << value << '"';
    }
}

}  // namespace
}  // namespace korvalin
