// CKorvalinDoc: what the program remembers from run to run, the three
// history lists and the digit of the result page's file name, and the
// closing step that stores the lists. (The search engine's memory belongs to each
// search job, so there is nothing of it to release here.)
//
// The document owns its lists until CanCloseFrame, which saves and destroys
// them; afterwards the list pointers are null. The settings store is borrowed
// (by attachProfile until the document goes, by CanCloseFrame for the call);
// store failures are not reported here (the store keeps its problem).
#pragma once

#include <memory>

#include "job/result_page.h"
#include "job/shared_texts.h"  // kDefaultMasks: shown when no mask history is stored
#include "ui/history_list.h"

namespace korvalin {

class SettingsStore;

class CKorvalinDoc : public NameDigitSource {
public:
    // Creates the three lists empty: "Directories" (16 entries), "Files" (8),
    // "Patterns" (16).
    CKorvalinDoc();
    CKorvalinDoc(const CKorvalinDoc&) = delete;
    CKorvalinDoc& operator=(const CKorvalinDoc&) = delete;

    // Saves the folder, mask and pattern lists in this order and destroys
    // them. Returns true: the document is never modified, so the window may
    // always close. The name digit is not written: each page stored it when
    // it took it, and another run may have stored a newer one since.
    bool CanCloseFrame(SettingsStore& profile);

    // Reads nameDigit from `profile` and takes every later digit from it.
    void attachProfile(SettingsStore& profile);

    // NameDigitSource: the digit after the one stored in the attached
    // profile (stored back at once), or after nameDigit when no profile is
    // attached; nameDigit then holds it.
    char takeNameDigit() override;

    std::unique_ptr<HistoryList> folderHistory;
    std::unique_ptr<HistoryList> maskHistory;
    std::unique_ptr<HistoryList> patternHistory;
    // '0'..'9': the digit of the last page name taken (at start-up the
    // stored one).
    char nameDigit = '0';

private:
    SettingsStore* profile_ = nullptr;
};

}  // namespace korvalin
