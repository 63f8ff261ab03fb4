/*
 * Keeps a most-recently-used list of texts with their flags, mirrored in a combo box and stored as
 * numbered "flags,text" values. Loading fills both the list and the box; addText moves or adds an
 * entry at the front; saving writes the entries in list order.
 */
#include "ui/history_list.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

#include "job/ascii.h"
#include "platform/settings_store.h"
#include "ui/combo_box.h"

namespace korvalin {

// Example: "  -12,abc" skips the blanks, takes the sign and the digits 1 and 2, and returns -12;
// "abc" returns 0.
SearchFlags leadingNumber(const std::string& value) {
    std::size_t i = 0;
    while (i < value.size() && isAsciiSpace(value[i])) {
        ++i;
    }
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<SearchFlags>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // Digits past the limit are still consumed but no longer added, so the int64 never
        // overflows.
        if (magnitude < kLimit) {
            magnitude = magnitude * 10 + (value[i] - '0');
        }
    }
    // Capping the magnitude at kLimit lets a negative value reach the type's minimum; a positive
    // one is cut back to the maximum below.
    if (magnitude > kLimit) {
        magnitude = kLimit;
    }
    std::int64_t number = negative ? -magnitude : magnitude;
    if (number > std::numeric_limits<SearchFlags>::max()) {
        number = std::numeric_limits<SearchFlags>::max();
    }
    return static_cast<SearchFlags>(number);
}

HistoryList::HistoryList(std::string sectionName, int requestedMaximum)
    : sectionName_(std::move(sectionName)),
      maxEntries_(requestedMaximum >= 1 && requestedMaximum <= 16 ? requestedMaximum : 8) {}

const HistoryEntry* HistoryList::entryAt(int index) const {
    if (index < 0 || index >= entries_.count()) {
        return nullptr;
    }
    return &entries_.at(index);
}

SearchFlags HistoryList::loadFromProfile(SettingsStore& profile, ComboBox& combo,
                                         const char* defaultText) {
    SearchFlags result = 0;
    int i = 0;
    for (; i < maxEntries_; ++i) {
        std::string value = profile.readString(sectionName_, std::to_string(i));
        // The first empty or missing value ends the load, even if higher-numbered values exist.
        if (value.empty()) {
            break;
        }
        SearchFlags flags = leadingNumber(value);
        if (i == 0) {
            result = flags;
        }
        std::size_t comma = value.find(',');
        // Only the first comma splits: "3,a,b" gives flags 3 and the text "a,b"; a value without a
        // comma keeps its whole text.
        std::string text = comma == std::string::npos ? value : value.substr(comma + 1);
        combo.appendItem(text);
        entries_.emplace(std::move(text), flags);
    }
    // The default goes into the combo box only, so entryAt(0) still returns null for it.
    if (i == 0 && defaultText != nullptr && defaultText[0] != '\0') {
        combo.appendItem(defaultText);
    }
    combo.selectFirstItem();
    return result;
}

void HistoryList::saveToProfile(SettingsStore& profile) const {
    for (int i = 0; i < entries_.count(); ++i) {
        const HistoryEntry& entry = entries_.at(i);
        profile.writeString(sectionName_, std::to_string(i),
                            std::to_string(entry.flags) + ',' + entry.text);
    }
}

void HistoryList::addText(const char* text, SearchFlags flags, ComboBox& combo) {
    if (text != nullptr) {
        addText(std::string(text), flags, combo);
    }
}

void HistoryList::addText(const std::string& text, SearchFlags flags, ComboBox& combo) {
    if (text.empty()) {
        return;
    }
    // A repeated text is not added again. Its flags are renewed and, unless it already leads, it
    // moves to the front of both the list and the box and is selected there, because
    // insertFirstItem leaves the selection alone.
    int k = entries_.findText(text);
    if (k >= 0) {
        entries_.at(k).flags = flags;
        if (k > 0) {
            entries_.insertAt(0, entries_.removeAt(k));
            combo.deleteItem(k);
            combo.insertFirstItem(text);
            combo.selectFirstItem();
        }
        return;
    }
    // With the list full, the last and oldest entry leaves both the list and the box first; with a
    // maximum of 8 and 8 entries, index 7 goes.
    if (entries_.count() >= maxEntries_) {
        int oldest = entries_.count() - 1;
        combo.deleteItem(oldest);
        entries_.deleteAt(oldest);
    }
    entries_.insertAt(0, std::make_unique<HistoryEntry>(text, flags));
    combo.insertFirstItem(text);
}

}  // namespace korvalin
