// The Win32 search form on its real dialog template: the controls' order
// (the tab order), places and typing limits, and the controls' ids reaching
// the form's logic (fields and boxes filled from the histories, a history
// pick setting its box, START read from the fields).
#include "app/win32/search_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/win32/resource_ids.h"
#include "platform/environment.h"
#include "tests/support/recorders.h"
#include "ui/korvalin_doc.h"

namespace korvalin {
namespace {

// Tests the Win32 search form on its real dialog template, hosted by a hidden popup parent. The
// fixture seeds an in-memory settings store with two folder entries and one pattern entry, creates
// the form, and then calls initialUpdate, so the fields and boxes are filled from those histories.
// The tests drive the form with WM_COMMAND notifications carrying the controls' ids, as the dialog
// itself would send them, and read the result back from the controls. This progress sink keeps
// every status text, so a refused START can be checked.
class RecordingProgress : public ProgressSink {
public:
    void showStatus(const std::string& text) override { statuses.push_back(text); }
    void setProgressRange(std::int64_t) override {}
    void setProgressPos(std::int64_t) override {}
    void drainMessages() override {}
    void skipped(const std::string&, const std::string&) override {}
    std::vector<std::string> statuses;
};

class Win32SearchFormTest : public ::testing::Test {
protected:
    // The parent must exist before create(), and the settings must be seeded before
    // initialUpdate() reads the histories.
    void SetUp() override {
        parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        // Flags 0x20 (Recurse) on the newer folder, 0x08 | 0x02 (Ignore
        // Case, Word) on the pattern; no masks stored.
        settings_.values["Directories/0"] = "32,C:\\data";
        settings_.values["Directories/1"] = "0,D:\\other";
        settings_.values["Patterns/0"] = "10,needle";
        // A fatal failure here ends SetUp, and gtest then skips the test body.
        ASSERT_TRUE(form_.create(parent_));
        form_.initialUpdate(document_, settings_);
    }
    void TearDown() override {
        if (parent_ != nullptr) {
            DestroyWindow(parent_);
        }
    }

    HWND control(int id) const { return GetDlgItem(form_.window(), id); }
    bool checked(int id) const { return IsDlgButtonChecked(form_.window(), id) == BST_CHECKED; }
    // The control's handle goes in lParam, as in a real notification from the child.
    void notify(int id, int notification) {
        SendMessageW(form_.window(), WM_COMMAND, MAKEWPARAM(id, notification),
                     reinterpret_cast<LPARAM>(control(id)));
    }

    HWND parent_ = nullptr;
    RecordingProgress progress_;
    test::MemorySettingsStore settings_;
    CKorvalinDoc document_;
    // Members are built in declaration order, so progress_ exists before the form is given a
    // reference to it.
    CSearch form_{GetModuleHandleW(nullptr), systemEnvironment(), progress_};
};

TEST_F(Win32SearchFormTest, ControlsStandInTemplateOrderAtTheirPlaces) {
    struct Expected {
        int id;      // -1: a label
        RECT units;  // left, top, width, height; a combo box's height is its list's
    };
    const Expected expected[] = {
        {IDC_PATTERNS, {7, 3, 121, 103}},
        {IDC_FOLDERS, {6, 49, 121, 98}},
        {-1, {151, 51, 31, 9}},
        {IDC_BROWSE, {132, 48, 14, 14}},
        {-1, {133, 69, 15, 9}},
        {IDC_MASKS, {6, 69, 121, 70}},
        {IDC_IGNORE_CASE, {8, 32, 50, 13}},
        {IDC_ADD_TITLES, {132, 19, 50, 13}},
        {IDC_RECURSE, {132, 32, 50, 13}},
        {IDC_START, {133, 3, 50, 14}},
        {IDC_STOP, {153, 69, 29, 12}},
        {IDC_WORD, {8, 19, 50, 13}},
    };
    HWND child = GetWindow(form_.window(), GW_CHILD);
    for (const Expected& e : expected) {
        ASSERT_NE(child, nullptr) << "missing control " << e.id;
        // A template label's id of -1 comes back as 65535, because ids are 16-bit; the cast to
        // short turns it back into -1.
        EXPECT_EQ(static_cast<short>(GetDlgCtrlID(child)), e.id);
        // The dialog maps position and size each on its own (as MapDialogRect
        // maps each of the four numbers).
        RECT mapped = e.units;
        MapDialogRect(form_.window(), &mapped);
        // MapDialogRect maps width and height as plain numbers here, so the far edges are the
        // mapped left and top plus the mapped width and height.
        const RECT pixels{mapped.left, mapped.top, mapped.left + mapped.right,
                          mapped.top + mapped.bottom};
        RECT actual{};
        GetWindowRect(child, &actual);
        MapWindowPoints(nullptr, form_.window(), reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_EQ(actual.left, pixels.left) << "control " << e.id;
        EXPECT_EQ(actual.top, pixels.top) << "control " << e.id;
        EXPECT_EQ(actual.right, pixels.right) << "control " << e.id;
        wchar_t className[32] = L"";
        GetClassNameW(child, className, 32);
        // A combo box's template height is its dropped list, but the window rect shows only the
        // closed field, so its bottom edge is skipped.
        if (std::wstring(className) != L"ComboBox") {
            EXPECT_EQ(actual.bottom, pixels.bottom) << "control " << e.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // Any child left after the twelve expected ones fails here.
    EXPECT_EQ(child, nullptr);
}

TEST_F(Win32SearchFormTest, InitialUpdateFillsFieldsBoxesAndLimits) {
    EXPECT_EQ(form_.fieldText(FormField::kPatterns), "needle");
    EXPECT_EQ(form_.fieldText(FormField::kFolder), "C:\\data");
    // With no masks stored, the field shows this default list.
    EXPECT_EQ(form_.fieldText(FormField::kMasks), "*.htm; *.html; *.txt");
    EXPECT_TRUE(checked(IDC_IGNORE_CASE));
    EXPECT_TRUE(checked(IDC_WORD));
    EXPECT_TRUE(checked(IDC_RECURSE));
    EXPECT_FALSE(checked(IDC_ADD_TITLES));
    EXPECT_TRUE(IsWindowEnabled(control(IDC_START)));
    EXPECT_FALSE(IsWindowEnabled(control(IDC_STOP)));
    // DM_GETDEFID returns the id in the low word and DC_HASDEFID in the high word.
    EXPECT_EQ(SendMessageW(form_.window(), DM_GETDEFID, 0, 0), MAKELRESULT(IDC_START, DC_HASDEFID));

    const struct {
        int id;
        LRESULT limit;
    } limits[] = {{IDC_PATTERNS, 128}, {IDC_MASKS, 32}, {IDC_FOLDERS, 128}};
    for (const auto& l : limits) {
        // A combo box's limit is set on its inner Edit child, so the limit is read from there.
        HWND edit = FindWindowExW(control(l.id), nullptr, L"Edit", nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), l.limit) << "field " << l.id;
    }
}

TEST_F(Win32SearchFormTest, PickingAFolderSetsRecurseFromItsEntry) {
    // CB_SETCURSEL sends no CBN_SELCHANGE, so notify() reports the pick. Entry 1 is the folder
    // stored with flags 0, so Recurse clears.
    SendMessageW(control(IDC_FOLDERS), CB_SETCURSEL, 1, 0);
    notify(IDC_FOLDERS, CBN_SELCHANGE);
    EXPECT_FALSE(checked(IDC_RECURSE));
    EXPECT_TRUE(checked(IDC_IGNORE_CASE));  // the other boxes keep their members

    SendMessageW(control(IDC_FOLDERS), CB_SETCURSEL, 0, 0);
    notify(IDC_FOLDERS, CBN_SELCHANGE);
    EXPECT_TRUE(checked(IDC_RECURSE));
}

TEST_F(Win32SearchFormTest, WordClickIsRememberedAgainstALaterPick) {
    // CheckDlgButton sends no BN_CLICKED, so the click is reported by hand; the later mask pick
    // must not restore the pattern's Word flag.
    CheckDlgButton(form_.window(), IDC_WORD, BST_UNCHECKED);
    notify(IDC_WORD, BN_CLICKED);
    SendMessageW(control(IDC_MASKS), CB_SETCURSEL, 0, 0);
    notify(IDC_MASKS, CBN_SELCHANGE);
    EXPECT_FALSE(checked(IDC_WORD));
}

TEST_F(Win32SearchFormTest, StartReadsTheFieldsAndWantsAPattern) {
    // With an empty pattern, START refuses, records a status text, and stays enabled because no
    // search began.
    SetWindowTextW(control(IDC_PATTERNS), L"");
    notify(IDC_START, BN_CLICKED);
    ASSERT_FALSE(progress_.statuses.empty());
    EXPECT_EQ(progress_.statuses.back(), "Enter a text to search for");
    // The folder went into its history all the same.
    EXPECT_EQ(SendMessageW(control(IDC_FOLDERS), CB_GETCOUNT, 0, 0), 2);
    EXPECT_TRUE(IsWindowEnabled(control(IDC_START)));
}

}  // namespace
}  // namespace korvalin
