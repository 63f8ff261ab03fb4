// A history list's entries as plain (text, flags) pairs, most recent first,
// so that a test can compare a whole list in one assertion. Copies only;
// cannot fail.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/history_list.h"

namespace korvalin {

using Entries = std::vector<std::pair<std::string, SearchFlags>>;

inline Entries entriesOf(const HistoryList& list) {
    Entries out;
    for (int i = 0; i < list.count(); ++i) {
        out.emplace_back(list.entryAt(i)->text, list.entryAt(i)->flags);
    }
    return out;
}

}  // namespace korvalin
