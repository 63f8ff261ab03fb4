// The history lists' combo box over a real drop-down combo box control: the
// order of items, the selection, and an edit field that item changes leave
// alone (as the Qt window's combo box does).
#include "app/win32/combo_box_control.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalin {
namespace {

class Win32ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A hidden parent of its own; no display is needed for that.
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        control_ = CreateWindowExW(0, L"COMBOBOX", L"",
                                   WS_CHILD | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0, 0,
                                   200, 150, parent_, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        if (parent_ != nullptr) {
            DestroyWindow(parent_);
        }
    }

    std::string item(int index) const {
        wchar_t buffer[256] = L"";
        SendMessageW(control_, CB_GETLBTEXT, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(buffer));
        return windowTextOf(buffer);
    }
    static std::string windowTextOf(const wchar_t* text) {
        std::string narrow;
        for (const wchar_t* c = text; *c != L'\0'; ++c) {
            narrow += static_cast<char>(*c);
        }
        return narrow;
    }

    HWND parent_ = nullptr;
    HWND control_ = nullptr;
};

TEST_F(Win32ComboBoxTest, KeepsInsertionOrderAndSelectsTheFirstItem) {
    ComboBoxControl box(control_);
    EXPECT_EQ(box.itemCount(), 0);
    EXPECT_EQ(box.currentIndex(), -1);
    box.selectFirstItem();  // nothing to select: nothing happens
    EXPECT_EQ(box.currentIndex(), -1);

    box.appendItem("zebra");
    box.appendItem("apple");  // unsorted: stays behind
    box.insertFirstItem("mango");
    ASSERT_EQ(box.itemCount(), 3);
    EXPECT_EQ(item(0), "mango");
    EXPECT_EQ(item(1), "zebra");
    EXPECT_EQ(item(2), "apple");

    box.selectFirstItem();
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.editText(), "mango");

    box.deleteItem(1);
    ASSERT_EQ(box.itemCount(), 2);
    EXPECT_EQ(item(1), "apple");
}

TEST_F(Win32ComboBoxTest, TypedTextStaysWhileItemsChangeAndMayExceedTheTypingLimit) {
    ComboBoxControl box(control_);
    box.appendItem("old");
    box.limitTyping(4);
    box.setEditText("typed by the user");  // the program's texts are not limited
    box.insertFirstItem("new");
    box.deleteItem(1);
    EXPECT_EQ(box.editText(), "typed by the user");
    EXPECT_EQ(box.currentIndex(), -1);
}

TEST_F(Win32ComboBoxTest, TextsTravelAsUtf8) {
    ComboBoxControl box(control_);
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8D";  // café € and U+1F50D
    box.insertFirstItem(text);
    box.selectFirstItem();
    EXPECT_EQ(box.editText(), text);
    box.setEditText("\xD0\x9F\xD1\x80\xD0\xB8");
    EXPECT_EQ(windowText(control_), "\xD0\x9F\xD1\x80\xD0\xB8");
}

}  // namespace
}  // namespace korvalin
