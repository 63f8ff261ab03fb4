// The earlier places of a page that agree with a hit's context. The
// places of the hits' keys have two sides, the keys before each place and
// those after it (job/fragment_context.h); each kind of side is sorted by
// its keys, so that the places whose sides share at least n keys with a
// hit's are a run of that order around the hit's. Places are taken in as
// the hits pass them, and each order counts those taken in within a run;
// whether a place taken in agrees with a hit on both sides at once is
// looked up among the fewer places of the two runs. A page's places cost
// their sorting, and a hit a few steps per context it asks about, not one
// per earlier place.
//
// Holds references to the caller's text; nothing fails or throws but
// bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "job/fragment_context.h"

namespace korvalin {

// A number of keys that no side reaches.
constexpr std::uint32_t kUnreachableKeys = std::numeric_limits<std::uint32_t>::max();

// Where a hit's side stands in an order of the places' sides: at a place's
// rank where that place's side begins with the hit's (the hit's shares
// with the others what the place's does, as far as it goes), else just
// before `rank`, sharing `left` keys with rank - 1 and `right` with `rank`.
struct Standing {
    std::uint32_t rank = 0;
    bool atPlace = false;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// The sides of a page's places of one kind, sorted by their first keys,
// and a count of the places taken in so far by rank.
class ContextOrder {
public:
    // Ranks [begin, end).
    struct Span {
        std::uint32_t begin;
        std::uint32_t end;
    };

    // The sides read from `starts` (one per place) backward to the text's
    // start or forward to its end; `text` and `starts` must outlive the
    // order. `compared` keys of each (a multiple of kComparedStep) are
    // compared.
    ContextOrder(const std::string& text, const std::vector<std::size_t>& starts, bool backward,
                 std::uint32_t compared);

    static constexpr std::uint32_t kComparedStep = 3;

    std::uint32_t rank(std::uint32_t place) const { return rank_[place]; }

    // Where a hit's side stands that begins place's.
    Standing at(std::uint32_t place) const { return Standing{rank_[place], true, 0, 0}; }

    // Where a hit's side stands, found by its keys.
    Standing locate(KeyStream hitSide) const;

    // The ranks of the places whose sides share at least `keys` keys (no
    // more than the hit's side holds) with the hit's side standing at `s`.
    Span sharing(const Standing& s, std::uint32_t keys) const;

    void take(std::uint32_t place);

    // How many places taken in lie in `span`.
    std::uint32_t takenIn(Span span) const {
        return takenBefore(span.end) - takenBefore(span.begin);
    }

    // The n-th place taken in (from 0) from rank `begin` on.
    std::uint32_t takenAt(std::uint32_t begin, std::uint32_t n) const;

private:
    std::uint32_t takenBefore(std::uint32_t rank) const;
    void linkLower();
    KeyStream side(std::uint32_t place) const {
        return KeyStream{starts_[place], backward_ ? 0 : text_.size(), backward_};
    }

    const std::string& text_;
    const std::vector<std::size_t>& starts_;
    const bool backward_;
    const std::uint32_t compared_;
    std::vector<std::uint32_t> order_;  // the places by rank
    std::vector<std::uint32_t> rank_;
    // shared_[r]: the keys that ranks r - 1 and r share; 0 at both ends.
    std::vector<std::uint8_t> shared_;
    // Per rank, the nearest one on either side with fewer keys shared.
    std::vector<std::uint32_t> lowerLeft_;
    std::vector<std::uint32_t> lowerRight_;
    std::vector<std::uint32_t> taken_;  // a Fenwick tree over the ranks
    std::size_t topStep_ = 1;           // its highest power of two
};

// A hit's sides: where each stands in its order.
struct HitSides {
    Standing before;
    Standing after;
};

// The places of a page's hits' keys, in both orders, taken in as the hits
// pass them.
class EarlierPlaces {
public:
    // The places in the order of the text (beginning, end); the text must
    // outlive this. No hit's side holds more than `most` keys.
    EarlierPlaces(const std::string& text, std::vector<std::pair<std::size_t, std::size_t>> places,
                  std::uint32_t most);

    // Takes in the places that begin before `at` (never less than before).
    void takeBefore(std::size_t at);

    // Where the sides of `hit`, with contexts `c`, stand.
    HitSides sidesOf(FragmentHit hit, const HitContexts& c) const;

    // Whether a place taken in shares at least `beforeKeys` keys of its
    // side before with the hit's and `afterKeys` of its side after; false
    // where either is kUnreachableKeys.
    bool agree(const HitSides& hit, std::uint32_t beforeKeys, std::uint32_t afterKeys) const;

private:
    const std::string& text_;
    const std::vector<std::pair<std::size_t, std::size_t>> places_;
    // Where each place's sides begin.
    const std::vector<std::size_t> beforeAt_;
    const std::vector<std::size_t> afterAt_;
    ContextOrder before_;
    ContextOrder after_;
    std::size_t taken_ = 0;
};

}  // namespace korvalin
