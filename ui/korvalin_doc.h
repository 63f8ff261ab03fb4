// CKorvalinDoc: what the program remembers from run to run, the three
// history lists and the digit of the result page's file name, and the
// closing step that stores them and releases the search engine's state.
//
// The document owns its lists until CanCloseFrame, which saves and destroys
// them; afterwards the list pointers are null. The settings store is borrowed
// for the call; store failures are not reported (the store writes the file
// at its sync()).
#pragma once

#include <memory>

#include "ui/history_list.h"

namespace korvalin {

class SettingsStore;

// The file masks shown when no mask history is stored.
inline constexpr const char* kDefaultMasks = "*.htm; *.html; *.txt";

class CKorvalinDoc {
public:
    // Creates the three lists empty: "Directories" (16 entries), "Files" (8),
    // "Patterns" (16).
    CKorvalinDoc();
    CKorvalinDoc(const CKorvalinDoc&) = delete;
    CKorvalinDoc& operator=(const CKorvalinDoc&) = delete;

    // Saves the folder, mask and pattern lists in this order and destroys
    // them, writes "Settings"/"BaseChar" as the one character nameDigit,
    // frees the scan buffer and the keyword set. Returns true: the document
    // is never modified, so the window may always close. The engine may be
    // used again afterwards.
    bool CanCloseFrame(SettingsStore& profile);

    std::unique_ptr<HistoryList> folderHistory;
    std::unique_ptr<HistoryList> maskHistory;
    std::unique_ptr<HistoryList> patternHistory;
    // '0'..'9'; the form sets it from the store at start-up and the result
    // page writer advances it.
    char nameDigit = '0';
};

}  // namespace korvalin
