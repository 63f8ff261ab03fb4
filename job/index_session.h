// Index session: the index as one search uses it, for either front end.
// open() before the job finds the start folder's index (making it when
// there is none) and reads what the search needs; finish() after the job
// writes what the search read and drops the files that are gone.
//
// The session owns its store and filter. Nothing fails loudly: an index
// that cannot be had or read leaves open() returning null (the search then
// goes without one) and a message; a write that fails leaves a message.
// The messages are whole sentences for the user, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "job/search_flags.h"

namespace korvalin {

class IndexFilter;
class IndexStore;

class IndexSession {
public:
    IndexSession();
    ~IndexSession();
    IndexSession(const IndexSession&) = delete;
    IndexSession& operator=(const IndexSession&) = delete;

    // The filter for the search's request, or null.
    IndexFilter* open(const std::string& folder, const std::vector<std::string>& patterns,
                      PatternMode mode, bool byteRules);
    void finish();
    // How many files the index left unread (0 without one).
    std::int64_t ruledOut() const;
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::unique_ptr<IndexStore> store_;
    std::unique_ptr<IndexFilter> filter_;
    std::vector<std::string> messages_;
};

}  // namespace korvalin
