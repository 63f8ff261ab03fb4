// Index session: opening, reading and finishing the index of one search.
#include "job/index_session.h"

#include "job/index_filter.h"
#include "job/index_store.h"
#include "platform/index_places.h"

namespace korvalin {

IndexSession::IndexSession() = default;
IndexSession::~IndexSession() = default;

IndexFilter* IndexSession::open(const std::string& folder, const std::vector<std::string>& patterns,
                                PatternMode mode, bool byteRules) {
    // With no cache folder there is nowhere to keep an index, so the search goes on without one
    // and tells the user why.
    const std::string cache = indexCacheFolder();
    if (cache.empty()) {
        messages_.push_back(
            "no cache folder is known (HOME is not set); searching without the index");
        return nullptr;
    }
    std::string root;
    // The store is found by the canonical name, so two spellings of one folder reach the same
    // index file.
    if (!canonicalFolder(folder, &root)) {
        return nullptr;  // the walk tells of a folder that cannot be listed
    }
    std::string problem;
    store_ = IndexStore::open(cache, root, &problem);
    if (!store_) {
        messages_.push_back(problem + "; searching without the index");
        return nullptr;
    }
    if (!store_->notice().empty()) {
        messages_.push_back(store_->notice());
    }
    // Members are destroyed in reverse order, so filter_ goes before the store it was built over.
    filter_ = std::make_unique<IndexFilter>(patterns, mode, byteRules, *store_);
    if (!store_->load(*filter_)) {
        messages_.push_back(store_->problem() + "; searching without the index");
        if (!store_->notice().empty()) {
            messages_.push_back(store_->notice());
        }
        // Dropping the filter makes finish() write nothing and ruledOut() give 0. store_ stays
        // open.
        filter_.reset();
        return nullptr;
    }
    return filter_.get();
}

void IndexSession::finish() {
    // Nothing is written unless open() returned a filter. Otherwise the store writes its buffered
    // files and drops the unseen paths that are gone.
    if (store_ && filter_ && !store_->finish(filter_->unseenPaths())) {
        messages_.push_back(store_->problem());
    }
}

std::int64_t IndexSession::ruledOut() const {
    return filter_ ? filter_->ruledOut() : 0;
}

}  // namespace korvalin
