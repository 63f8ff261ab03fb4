/*
 * Owns the three history lists until the window closes, saves them then, and hands out result-page
 * name digits, taken from the attached store when there is one.
 */
#include "ui/korvalin_doc.h"

#include <string>

#include "job/result_page.h"
#include "platform/settings_store.h"

namespace korvalin {

CKorvalinDoc::CKorvalinDoc()
    : folderHistory(std::make_unique<HistoryList>("Directories", 16)),
      maskHistory(std::make_unique<HistoryList>("Files", 8)),
      patternHistory(std::make_unique<HistoryList>("Patterns", 16)) {}

bool CKorvalinDoc::CanCloseFrame(SettingsStore& profile) {
    // Each list is reset after it is saved, so a second call finds null pointers and writes
    // nothing.
    for (std::unique_ptr<HistoryList>* list : {&folderHistory, &maskHistory, &patternHistory}) {
        if (*list) {
            (*list)->saveToProfile(profile);
            list->reset();
        }
    }
    return true;
}

void CKorvalinDoc::attachProfile(SettingsStore& profile) {
    profile_ = &profile;
    nameDigit = readNameDigit(profile);
}

char CKorvalinDoc::takeNameDigit() {
    nameDigit = profile_ != nullptr ? takeStoredNameDigit(*profile_) : nextNameDigit(nameDigit);
    return nameDigit;
}

}  // namespace korvalin
