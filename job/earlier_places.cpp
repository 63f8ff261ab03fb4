// The earlier places of a page: the places' sides sorted by their keys.
#include "job/earlier_places.h"

#include <algorithm>

namespace korvalin {

namespace {

// A side's keys packed kHeadKeys at a time in a number that orders as
// they do (21 bits a key, 0 past the side's end, which orders first).
constexpr std::uint32_t kHeadKeys = ContextOrder::kComparedStep;
constexpr std::uint32_t kKeyBits = 21;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
static_assert(kFragmentContextBytes + kHeadKeys < 256, "shared key counts are kept in bytes");

// Reads the side's next kHeadKeys keys as a head.
std::uint64_t headOf(const std::string& text, KeyStream side, std::size_t* next) {
    std::uint64_t head = 0;
    for (std::uint32_t k = 0; k < kHeadKeys; ++k) {
        std::uint32_t key = 0;
        // Code points from 1, then the bytes that begin no character.
        const std::uint64_t code = !nextKey(text, side, &key) ? 0
                                   : key < 0x110000           ? key + 1
                                                              : 0x110001 + (key & 0xFF);
        head = head << kKeyBits | code;
    }
    *next = side.at;
    return head;
}

// How many keys two different heads share from their starts.
std::uint32_t sharedInHeads(std::uint64_t a, std::uint64_t b) {
    std::uint32_t shared = 0;
    for (std::uint32_t k = kHeadKeys; k-- > 0 && ((a ^ b) >> (k * kKeyBits) & kKeyMask) == 0;) {
        ++shared;
    }
    return shared;
}

// How many keys a head holds.
std::uint32_t keysInHead(std::uint64_t head) {
    std::uint32_t keys = 0;
    for (std::uint32_t k = kHeadKeys; k-- > 0 && (head >> (k * kKeyBits) & kKeyMask) != 0;) {
        ++keys;
    }
    return keys;
}

// Sorts the sides read from `starts` by their first `compared` keys (a
// whole number of heads), as compareKeys orders them: by their heads, then each run of
// equal heads by the heads of what follows them, and so on. Fills `order`
// with the sides by rank and shared[r] with the keys that ranks r - 1 and
// r share (shared has a place more than there are sides, 0 at both ends).
void sortByKeys(const std::string& text, const std::vector<std::size_t>& starts, bool backward,
                std::uint32_t compared, std::vector<std::uint32_t>& order,
                std::vector<std::uint8_t>& shared) {
    const std::size_t bound = backward ? 0 : text.size();
    std::vector<std::size_t> rest(starts);  // where each side's keys go on
    const auto nextHead = [&](std::uint32_t side) {
        return headOf(text, KeyStream{rest[side], bound, backward}, &rest[side]);
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> items(starts.size());  // head, side
    for (std::uint32_t i = 0; i < starts.size(); ++i) {
        items[i] = {nextHead(i), i};
    }
    // Runs of items that share `depth` keys, yet to be ordered by their heads.
    struct Run {
        std::size_t begin;
        std::size_t end;
        std::uint32_t depth;
    };
    std::vector<Run> runs{Run{0, items.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        const auto begin = items.begin() + static_cast<std::ptrdiff_t>(run.begin);
        const auto end = items.begin() + static_cast<std::ptrdiff_t>(run.end);
        const auto byHead = [](const std::pair<std::uint64_t, std::uint32_t>& a,
                               const std::pair<std::uint64_t, std::uint32_t>& b) {
            return a.first < b.first;
        };
        if (!std::is_sorted(begin, end, byHead)) {
            std::sort(begin, end, byHead);
        }
        std::uint64_t previous = 0;  // the head of the items before r
        for (std::size_t r = run.begin, e = r; r < run.end; r = e) {
            const std::uint64_t head = items[r].first;
            if (r > run.begin) {
                shared[r] = static_cast<std::uint8_t>(run.depth + sharedInHeads(previous, head));
            }
            previous = head;
            for (e = r + 1; e < run.end && items[e].first == head; ++e) {
            }
            const std::uint32_t inHead = keysInHead(head);
            if (inHead < kHeadKeys || run.depth + kHeadKeys >= compared) {
                // The sides end here, or are alike as far as they are compared.
                for (std::size_t k = r + 1; k < e; ++k) {
                    shared[k] = static_cast<std::uint8_t>(run.depth + inHead);
                }
            } else if (e - r > 1) {
                for (std::size_t k = r; k < e; ++k) {
                    items[k].first = nextHead(items[k].second);
                }
                runs.push_back(Run{r, e, run.depth + kHeadKeys});
            }
        }
    }
    for (std::size_t r = 0; r < items.size(); ++r) {
        order[r] = items[r].second;
    }
}

// Whether a stream bounded at `bound` reads the keys that one from the
// same start without that bound does, as far as it goes: the bound splits
// no character.
bool boundSplitsNothing(const std::string& text, std::size_t bound) {
    return bound >= text.size() || (static_cast<unsigned char>(text[bound]) & 0xC0) != 0x80;
}

// Where the places' sides before them or after them begin.
std::vector<std::size_t> sideStarts(const std::string& text,
                                    const std::vector<std::pair<std::size_t, std::size_t>>& places,
                                    bool before) {
    std::vector<std::size_t> starts;
    starts.reserve(places.size());
    for (const auto& [begin, end] : places) {
        starts.push_back(before ? keysBefore(text, begin).at : keysAfter(text, end).at);
    }
    return starts;
}

// The keys compared for sides of at most `keys` keys: whole heads.
std::uint32_t wholeHeads(std::uint32_t keys) {
    return std::max(kHeadKeys, (keys + kHeadKeys - 1) / kHeadKeys * kHeadKeys);
}

}  // namespace

ContextOrder::ContextOrder(const std::string& text, const std::vector<std::size_t>& starts,
                           bool backward, std::uint32_t compared)
    : text_(text),
      starts_(starts),
      backward_(backward),
      compared_(compared),
      order_(starts.size()),
      rank_(starts.size()),
      shared_(starts.size() + 1, 0),
      taken_(starts.size() + 1, 0) {
    sortByKeys(text, starts, backward, compared, order_, shared_);
    for (std::uint32_t r = 0; r < order_.size(); ++r) {
        rank_[order_[r]] = r;
    }
    linkLower();
    while (topStep_ * 2 < taken_.size()) {
        topStep_ *= 2;
    }
}

Standing ContextOrder::locate(KeyStream hitSide) const {
    std::uint32_t shared = 0;
    const auto rank = static_cast<std::uint32_t>(
        std::partition_point(order_.begin(), order_.end(),
                             [&](std::uint32_t place) {
                                 return compareKeys(text_, side(place), hitSide, compared_,
                                                    &shared) < 0;
                             }) -
        order_.begin());
    Standing standing{rank, false, 0, 0};
    if (rank > 0) {
        compareKeys(text_, side(order_[rank - 1]), hitSide, compared_, &standing.left);
    }
    if (rank < order_.size()) {
        compareKeys(text_, side(order_[rank]), hitSide, compared_, &standing.right);
    }
    return standing;
}

ContextOrder::Span ContextOrder::sharing(const Standing& s, std::uint32_t keys) const {
    if (keys == 0) {
        return Span{0, static_cast<std::uint32_t>(order_.size())};
    }
    // A run of sides sharing `keys` keys ends where the keys shared with
    // the one before fall below that: the lower links reach it in as many
    // steps as that count falls.
    Span span{s.rank, s.rank};
    if (s.atPlace || s.left >= keys) {
        span.begin = s.atPlace ? s.rank : s.rank - 1;
        while (shared_[span.begin] >= keys) {
            span.begin = lowerLeft_[span.begin];
        }
    }
    if (s.atPlace || s.right >= keys) {
        span.end = s.rank + 1;
        while (shared_[span.end] >= keys) {
            span.end = lowerRight_[span.end];
        }
    }
    return span;
}

void ContextOrder::take(std::uint32_t place) {
    for (std::size_t i = rank_[place] + 1; i < taken_.size(); i += i & (~i + 1)) {
        ++taken_[i];
    }
}

std::uint32_t ContextOrder::takenAt(std::uint32_t begin, std::uint32_t n) const {
    std::uint32_t wanted = takenBefore(begin) + n + 1;
    std::size_t at = 0;
    for (std::size_t step = topStep_; step > 0; step >>= 1) {
        if (at + step < taken_.size() && taken_[at + step] < wanted) {
            at += step;
            wanted -= taken_[at];
        }
    }
    return order_[at];
}

std::uint32_t ContextOrder::takenBefore(std::uint32_t rank) const {
    std::uint32_t count = 0;
    for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) {
        count += taken_[i];
    }
    return count;
}

void ContextOrder::linkLower() {
    const std::size_t size = shared_.size();
    lowerLeft_.assign(size, 0);
    lowerRight_.assign(size, static_cast<std::uint32_t>(size - 1));
    std::vector<std::uint32_t> open;
    for (std::uint32_t r = 0; r < size; ++r) {
        while (!open.empty() && shared_[open.back()] >= shared_[r]) {
            open.pop_back();
        }
        lowerLeft_[r] = open.empty() ? 0 : open.back();
        open.push_back(r);
    }
    open.clear();
    for (std::uint32_t r = static_cast<std::uint32_t>(size); r-- > 0;) {
        while (!open.empty() && shared_[open.back()] >= shared_[r]) {
            open.pop_back();
        }
        lowerRight_[r] = open.empty() ? static_cast<std::uint32_t>(size - 1) : open.back();
        open.push_back(r);
    }
}

EarlierPlaces::EarlierPlaces(const std::string& text,
                             std::vector<std::pair<std::size_t, std::size_t>> places,
                             std::uint32_t most)
    : text_(text),
      places_(std::move(places)),
      beforeAt_(sideStarts(text, places_, true)),
      afterAt_(sideStarts(text, places_, false)),
      before_(text, beforeAt_, true, wholeHeads(most)),
      after_(text, afterAt_, false, wholeHeads(most)) {}

void EarlierPlaces::takeBefore(std::size_t at) {
    for (; taken_ < places_.size() && places_[taken_].first < at; ++taken_) {
        before_.take(static_cast<std::uint32_t>(taken_));
        after_.take(static_cast<std::uint32_t>(taken_));
    }
}

HitSides EarlierPlaces::sidesOf(FragmentHit hit, const HitContexts& c) const {
    const KeyStream before = widestBefore(c);
    const KeyStream after = widestAfter(c);
    // The hit's own place, which the hit's sides begin as a rule.
    const auto own = std::lower_bound(places_.begin(), places_.end(), hit.begin,
                                      [](const std::pair<std::size_t, std::size_t>& place,
                                         std::size_t at) { return place.first < at; });
    const bool placed = own != places_.end() && own->first == hit.begin;
    const auto place = static_cast<std::uint32_t>(own - places_.begin());
    HitSides sides;
    sides.before = placed && beforeAt_[place] == before.at &&
                           (before.bound == before.at || boundSplitsNothing(text_, before.bound))
                       ? before_.at(place)
                       : before_.locate(before);
    sides.after = placed && afterAt_[place] == after.at &&
                          (after.bound == after.at || boundSplitsNothing(text_, after.bound))
                      ? after_.at(place)
                      : after_.locate(after);
    return sides;
}

bool EarlierPlaces::agree(const HitSides& hit, std::uint32_t beforeKeys,
                          std::uint32_t afterKeys) const {
    if (beforeKeys == kUnreachableKeys || afterKeys == kUnreachableKeys || taken_ == 0) {
        return false;
    }
    // A side that need share nothing holds every place.
    if (beforeKeys == 0) {
        return afterKeys == 0 || after_.takenIn(after_.sharing(hit.after, afterKeys)) > 0;
    }
    if (afterKeys == 0) {
        return before_.takenIn(before_.sharing(hit.before, beforeKeys)) > 0;
    }
    const ContextOrder::Span b = before_.sharing(hit.before, beforeKeys);
    const ContextOrder::Span a = after_.sharing(hit.after, afterKeys);
    const std::uint32_t inBefore = before_.takenIn(b);
    const std::uint32_t inAfter = after_.takenIn(a);
    if (inBefore == 0 || inAfter == 0) {
        return false;
    }
    // The fewer places, each looked up in the other order's run.
    const bool fromBefore = inBefore <= inAfter;
    const ContextOrder& walked = fromBefore ? before_ : after_;
    const ContextOrder& other = fromBefore ? after_ : before_;
    const ContextOrder::Span from = fromBefore ? b : a;
    const ContextOrder::Span in = fromBefore ? a : b;
    for (std::uint32_t n = 0, count = std::min(inBefore, inAfter); n < count; ++n) {
        const std::uint32_t rank = other.rank(walked.takenAt(from.begin, n));
        if (rank >= in.begin && rank < in.end) {
            return true;
        }
    }
    return false;
}

}  // namespace korvalin
