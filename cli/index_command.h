// korvalin-search's index options: --index around a search, --index-info
// and --drop-index on their own. Messages go to the error stream given;
// none of them changes what a search finds or its exit status: an index
// that cannot be had or written leaves a plain search, with a message.
// In a build without the index each of them says so and fails (exit 2).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "job/search_flags.h"

namespace korvalin {

class IndexFilter;

// Whether this build has the index.
bool indexAvailable();
// The message a build without the index gives for its options.
extern const char kIndexUnavailable[];

// The index of one search: opened before the job, finished after it.
class SearchIndexUse {
public:
    SearchIndexUse();
    ~SearchIndexUse();
    SearchIndexUse(const SearchIndexUse&) = delete;
    SearchIndexUse& operator=(const SearchIndexUse&) = delete;

    // Opens the index of `folder` and reads what the search needs; the
    // filter for the request, or null (with a message on `err`) when the
    // search must go without it.
    IndexFilter* open(const std::string& folder, const std::vector<std::string>& patterns,
                      PatternMode mode, bool byteRules, std::FILE* err);
    // After the job: writes what it read and drops files that are gone.
    void finish(std::FILE* err);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// --index-info and --drop-index; the exit status.
int showIndexInfo(const std::string& folder, std::FILE* out, std::FILE* err);
int dropIndex(const std::string& folder, std::FILE* out, std::FILE* err);

}  // namespace korvalin
