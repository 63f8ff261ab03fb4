/*
 * Checks that a text list shifts later items down on a delete, can reinsert an item it removed
 * elsewhere, and searches texts exactly, starting after a given index.
 */
#include "job/item_list.h"

#include <gtest/gtest.h>

#include "job/text_item.h"

namespace korvalin {
namespace {

// Joins the item texts with commas so that an order compares as one string.
std::string texts(const TextList& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        out += (i ? "," : "") + list[i].text;
    }
    return out;
}

TEST(ItemList, DeleteAtMovesTheNextElementIntoPlace) {
    TextList list;
    for (const char* t : {"a", "b", "c"}) {
        list.emplace(t);
    }
    list.deleteAt(1);
    EXPECT_EQ(texts(list), "a,c");
    // removeAt(1) takes "c" out of "a,c" and insertAt(0) puts it first, which gives "c,a".
    list.insertAt(0, list.removeAt(1));
    EXPECT_EQ(texts(list), "c,a");
    list.deleteAll();
    EXPECT_EQ(list.count(), 0);
}

TEST(ItemList, FindTextSearchesAfterStartByteForByte) {
    TextList list;
    for (const char* t : {"x", "X", "x", ""}) {
        list.emplace(t);
    }
    const struct {
        const char* text;
        int start;
        int expected;
    } cases[] = {{"x", -1, 0}, {"x", 0, 2}, {"x", 2, -1}, {"X", -1, 1}, {"", -1, 3}, {"y", -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.findText(c.text, c.start), c.expected) << c.text << " after " << c.start;
    }
}

}  // namespace
}  // namespace korvalin
