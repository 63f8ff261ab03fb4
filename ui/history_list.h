// HistoryList: one most-recently-used list of field texts with the option
// flags that went with them, mirrored in a combo box and stored in one
// section of the settings store as values "0", "1", ... holding "flags,text".
//
// The list owns its entries. Combo boxes and the store are borrowed for the
// duration of a call. Store failures are not reported: a failed write leaves
// the in-memory list as it is, a missing value ends a load.
#pragma once

#include <string>

#include "job/item_list.h"
#include "job/search_flags.h"

namespace korvalin {

class ComboBox;
class SettingsStore;

struct HistoryEntry {
    HistoryEntry(std::string entryText, SearchFlags entryFlags)
        : text(std::move(entryText)), flags(entryFlags) {}

    std::string text;   // exactly as it stood in the edit field
    SearchFlags flags;  // the options when the text was last used
};

// The number at the start of a stored value as "%d" reads it (leading blanks,
// a sign, decimal digits); 0 when the value does not begin with a number, and
// clamped to the int32 range when it is too large.
SearchFlags leadingNumber(const std::string& value);

class HistoryList {
public:
    // Keeps at most `requestedMaximum` entries when it lies in 1..16, else 8.
    HistoryList(std::string sectionName, int requestedMaximum);
    HistoryList(const HistoryList&) = delete;
    HistoryList& operator=(const HistoryList&) = delete;

    const std::string& sectionName() const { return sectionName_; }
    int maxEntries() const { return maxEntries_; }
    int count() const { return entries_.count(); }
    // Entry `index` (0 is the most recent), or null when no entry stands
    // behind that combo box item (the default text, or out of range).
    const HistoryEntry* entryAt(int index) const;

    // Appends the stored entries (at most maxEntries, up to the first missing
    // or empty value) to the list and their texts to the combo box; with none
    // stored, appends a non-empty `defaultText` to the combo box only. Selects
    // item 0 and returns the most recent entry's flags (0 when none).
    SearchFlags loadFromProfile(SettingsStore& profile, ComboBox& combo, const char* defaultText);

    // Writes every entry as value "i" = "flags,text"; deletes nothing.
    void saveToProfile(SettingsStore& profile) const;

    // Makes `text` the most recent entry with `flags` and brings the combo
    // box into step. Null or empty text is ignored.
    void addText(const char* text, SearchFlags flags, ComboBox& combo);
    void addText(const std::string& text, SearchFlags flags, ComboBox& combo);

private:
    ItemList<HistoryEntry> entries_;
    std::string sectionName_;
    int maxEntries_;
};

}  // namespace korvalin
