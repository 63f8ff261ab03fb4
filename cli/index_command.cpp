// korvalin-search's index options.
#include "cli/index_command.h"

#include <cinttypes>
#include <ctime>

#include "job/index_filter.h"
#if KORVALIN_INDEX
#include "job/index_session.h"
#include "job/index_store.h"
#include "platform/index_places.h"
#endif

namespace korvalin {
namespace {

// The prefix of every message this file prints on the error stream.
const char kProgram[] = "korvalin-search";

}  // namespace

// Printed by showIndexInfo and dropIndex in a build without the index, and exported so the command
// line can give the same text for --index.
const char kIndexUnavailable[] = "the index is not available in this build";

#if KORVALIN_INDEX

bool indexAvailable() {
    return true;
}

namespace {

// The index folder and the canonical start folder, or false with a message.
bool placesOf(const std::string& folder, std::string* cache, std::string* root, std::FILE* err) {
    *cache = indexCacheFolder();
    // An empty result means indexCacheFolder knows no cache folder; the message names HOME as the
    // reason.
    if (cache->empty()) {
        std::fprintf(err, "%s: no cache folder is known (HOME is not set)\n", kProgram);
        return false;
    }
    // The store keys each index on the pair of cache folder and canonical root, so an unresolvable
    // folder cannot name any index.
    if (!canonicalFolder(folder, root)) {
        std::fprintf(err, "%s: cannot resolve the folder %s\n", kProgram, folder.c_str());
        return false;
    }
    return true;
}

// "1,234,567"
std::string grouped(std::int64_t value) {
    std::string digits = std::to_string(value);
    // Commas go in from the right every three digits: "1234567" gets one at 4 ("1234,567") and one
    // at 1 ("1,234,567"), and the loop stops at -2.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), ",");
    }
    return digits;
}

}  // namespace

struct SearchIndexUse::State {
    IndexSession session;
    std::size_t told = 0;  // messages printed so far
    void tell(std::FILE* err) {
        // Only messages added since the last call are printed, so open and finish each report just
        // their own.
        for (; told < session.messages().size(); ++told) {
            std::fprintf(err, "%s: %s\n", kProgram, session.messages()[told].c_str());
        }
    }
};

SearchIndexUse::SearchIndexUse() : state_(std::make_unique<State>()) {}
SearchIndexUse::~SearchIndexUse() = default;

IndexFilter* SearchIndexUse::open(const std::string& folder,
                                  const std::vector<std::string>& patterns, PatternMode mode,
                                  bool byteRules, std::FILE* err) {
    // A null filter leaves the search to run without the index; the session's messages are printed
    // either way.
    IndexFilter* filter = state_->session.open(folder, patterns, mode, byteRules);
    state_->tell(err);
    return filter;
}

void SearchIndexUse::finish(std::FILE* err) {
    // Messages from writing the index come out after the job's own output.
    state_->session.finish();
    state_->tell(err);
}

int showIndexInfo(const std::string& folder, std::FILE* out, std::FILE* err) {
    std::string cache;
    std::string root;
    if (!placesOf(folder, &cache, &root, err)) {
        return 2;
    }
    IndexInfo info;
    std::string problem;
    if (!IndexStore::info(cache, root, &info, &problem)) {
        std::fprintf(err, "%s: %s\n", kProgram, problem.c_str());
        return 2;
    }
    // Stays "never" when no refresh is recorded; 32 bytes hold the 23 characters of the formatted
    // time and its terminator.
    char when[32] = "never";
    if (info.refreshed > 0) {
        const std::time_t seconds = static_cast<std::time_t>(info.refreshed);
        std::tm parts{};
        gmtime_r(&seconds, &parts);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &parts);
    }
    std::fprintf(out,
                 "Folder:        %s\nFiles:         %s\nText indexed:  %s bytes\n"
                 "Size on disk:  %s bytes\nLast refresh:  %s\nIndex file:    %s\n",
                 info.root.c_str(), grouped(info.files).c_str(), grouped(info.textBytes).c_str(),
                 grouped(info.diskBytes).c_str(), when,
                 IndexStore::databasePath(cache, root).c_str());
    // Even with everything printed, a failed flush of the output turns the result into exit status
    // 2.
    return std::fflush(out) == 0 ? 0 : 2;
}

int dropIndex(const std::string& folder, std::FILE* out, std::FILE* err) {
    (void)out;
    std::string cache;
    std::string root;
    if (!placesOf(folder, &cache, &root, err)) {
        return 2;
    }
    std::string problem;
    // On failure the store's own explanation is printed and the exit status is 2.
    if (!IndexStore::drop(cache, root, &problem)) {
        std::fprintf(err, "%s: %s\n", kProgram, problem.c_str());
        return 2;
    }
    return 0;
}

#else  // no index in this build

bool indexAvailable() {
    return false;
}

struct SearchIndexUse::State {};
SearchIndexUse::SearchIndexUse() = default;
SearchIndexUse::~SearchIndexUse() = default;

IndexFilter* SearchIndexUse::open(const std::string&, const std::vector<std::string>&, PatternMode,
                                  bool, std::FILE*) {
    // Always null in this build, so the search runs plain and prints nothing here.
    return nullptr;
}

void SearchIndexUse::finish(std::FILE*) {}

int showIndexInfo(const std::string&, std::FILE*, std::FILE* err) {
    std::fprintf(err, "%s: %s\n", kProgram, kIndexUnavailable);
    return 2;
}

int dropIndex(const std::string&, std::FILE*, std::FILE* err) {
    std::fprintf(err, "%s: %s\n", kProgram, kIndexUnavailable);
    return 2;
}

#endif

}  // namespace korvalin
