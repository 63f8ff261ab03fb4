// Text fragments: the context around a hit, chosen against the earlier
// places of the page that hold the hit's text.
//
// A directive with a given prefix and suffix matches an earlier place
// when the keys before the place agree with the prefix and the keys after
// it with the suffix. The places' sides and the hits' own contexts are
// sorted by their keys, once for the side before and once for the side
// after: the contexts that share at least n keys with a hit's are then a
// run of each order around the hit's, and the places taken in so far (those
// before the hit) are counted in each order. Whether an earlier place
// agrees with a prefix and a suffix at once is looked up among the fewer
// of the two runs' places, so a hit costs a few steps per context it tries
// rather than one per earlier place.
#include "job/text_fragment.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <utility>

#include "job/fragment_context.h"
#include "job/page_markup.h"

namespace korvalin {

namespace {

bool isFragmentSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '~';
}

// A context holds no more keys than bytes.
constexpr std::uint32_t kMostKeys = kFragmentContextBytes;

// A number of keys that no context reaches.
constexpr std::uint32_t kUnreachable = std::numeric_limits<std::uint32_t>::max();

// A side's keys packed kHeadKeys at a time in a number that orders as
// they do (21 bits a key, 0 past the side's end, which orders first).
constexpr std::uint32_t kHeadKeys = 3;
constexpr std::uint32_t kKeyBits = 21;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;
static_assert(kMostKeys + kHeadKeys < 256, "shared key counts are kept in bytes");

// Reads the side's next kHeadKeys keys as a head.
std::uint64_t headOf(const std::string& text, KeyStream& side) {
    std::uint64_t head = 0;
    for (std::uint32_t k = 0; k < kHeadKeys; ++k) {
        std::uint32_t key = 0;
        // Code points from 1, then the bytes that begin no character.
        const std::uint64_t code = !nextKey(text, side, &key) ? 0
                                   : key < 0x110000           ? key + 1
                                                              : 0x110001 + (key & 0xFF);
        head = head << kKeyBits | code;
    }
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

// Sorts the sides by their first `compared` keys (a whole number of
// heads), as compareKeys orders them: by their heads, then each run of
// equal heads by the heads of what follows them, and so on. Fills `order`
// with the sides by rank and shared[r] with the keys that ranks r - 1 and
// r share (shared has a place more than there are sides, 0 at both ends).
void sortByKeys(const std::string& text, const std::vector<KeyStream>& sides,
                std::uint32_t compared, std::vector<std::uint32_t>& order,
                std::vector<std::uint8_t>& shared) {
    std::vector<KeyStream> rest(sides);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> items(sides.size());  // head, side
    for (std::uint32_t i = 0; i < sides.size(); ++i) {
        items[i] = {headOf(text, rest[i]), i};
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
                    items[k].first = headOf(text, rest[items[k].second]);
                }
                runs.push_back(Run{r, e, run.depth + kHeadKeys});
            }
        }
    }
    for (std::size_t r = 0; r < items.size(); ++r) {
        order[r] = items[r].second;
    }
}

// Where a hit's side stands among the places' sides sorted by their keys:
// at a place's rank where that place's side begins with the hit's (it
// shares with the others what the place does, as far as the hit's goes),
// else just before `rank`, sharing `left` keys with rank - 1 and `right`
// with `rank`.
struct Standing {
    std::uint32_t rank = 0;
    bool atPlace = false;
    std::uint32_t left = 0;
    std::uint32_t right = 0;
};

// The sides of a page's places of one kind (those before the places or
// those after them), sorted by their first keys, as many as a hit's side
// may hold.
// Places are taken in one by one as the hits pass them; the order counts
// those taken in within any run of it.
class ContextOrder {
public:
    // Ranks [begin, end).
    struct Span {
        std::uint32_t begin;
        std::uint32_t end;
    };

    // `text` and `sides` (one per place) must outlive the order; `compared`
    // (a whole number of heads) keys of each are compared.
    ContextOrder(const std::string& text, const std::vector<KeyStream>& sides,
                 std::uint32_t compared)
        : text_(text),
          sides_(sides),
          compared_(compared),
          order_(sides.size()),
          rank_(sides.size()),
          shared_(sides.size() + 1, 0),
          taken_(sides.size() + 1, 0) {
        sortByKeys(text, sides, compared, order_, shared_);
        for (std::uint32_t r = 0; r < order_.size(); ++r) {
            rank_[order_[r]] = r;
        }
        linkLower();
        while (topStep_ * 2 < taken_.size()) {
            topStep_ *= 2;
        }
    }

    std::uint32_t rank(std::uint32_t place) const { return rank_[place]; }

    Standing at(std::uint32_t place) const { return Standing{rank_[place], true, 0, 0}; }

    // Where `side` stands, found by its keys.
    Standing locate(KeyStream side) const {
        std::uint32_t shared = 0;
        const auto rank = static_cast<std::uint32_t>(
            std::partition_point(order_.begin(), order_.end(),
                                 [&](std::uint32_t place) {
                                     return compareKeys(text_, sides_[place], side, compared_,
                                                        &shared) < 0;
                                 }) -
            order_.begin());
        Standing standing{rank, false, 0, 0};
        if (rank > 0) {
            compareKeys(text_, sides_[order_[rank - 1]], side, compared_, &standing.left);
        }
        if (rank < order_.size()) {
            compareKeys(text_, sides_[order_[rank]], side, compared_, &standing.right);
        }
        return standing;
    }

    // The ranks of the places whose sides share at least `keys` keys with
    // the hit's side that stands at `s` (and, at a place, that place's).
    Span sharing(const Standing& s, std::uint32_t keys) const {
        if (keys == 0) {
            return Span{0, static_cast<std::uint32_t>(order_.size())};
        }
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

    void take(std::uint32_t place) {
        for (std::size_t i = rank_[place] + 1; i < taken_.size(); i += i & (~i + 1)) {
            ++taken_[i];
        }
    }

    // How many places taken in lie in `span`.
    std::uint32_t takenIn(Span span) const {
        return takenBefore(span.end) - takenBefore(span.begin);
    }

    // The n-th place taken in (from 0) from rank `begin` on.
    std::uint32_t takenAt(std::uint32_t begin, std::uint32_t n) const {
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

private:
    std::uint32_t takenBefore(std::uint32_t rank) const {
        std::uint32_t count = 0;
        for (std::size_t i = rank; i > 0; i -= i & (~i + 1)) {
            count += taken_[i];
        }
        return count;
    }

    // For each rank, the nearest one on either side whose count of keys
    // shared with its predecessor is lower: a run of sides sharing n keys
    // ends where that count falls below n, found in as many steps as the
    // count falls.
    void linkLower() {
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

    const std::string& text_;
    const std::vector<KeyStream>& sides_;
    const std::uint32_t compared_;
    std::vector<std::uint32_t> order_;  // the places by rank
    std::vector<std::uint32_t> rank_;
    // shared_[r]: the keys that ranks r - 1 and r share; 0 at both ends.
    std::vector<std::uint8_t> shared_;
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

// The page's places of the hits' keys as the hits pass them, in both orders.
class EarlierPlaces {
public:
    // The places in the order of the text; the text must outlive this.
    // No hit's side holds more than `most` keys.
    EarlierPlaces(const std::string& text, std::vector<std::pair<std::size_t, std::size_t>> places,
                  std::uint32_t most)
        : text_(text),
          places_(std::move(places)),
          beforeSides_(sidesOf(text, places_, true)),
          afterSides_(sidesOf(text, places_, false)),
          before_(text, beforeSides_, wholeHeads(most)),
          after_(text, afterSides_, wholeHeads(most)) {}

    // Takes in the places that begin before `at`.
    void takeBefore(std::size_t at) {
        for (; taken_ < places_.size() && places_[taken_].first < at; ++taken_) {
            before_.take(taken_);
            after_.take(taken_);
        }
    }

    // Where the sides of `hit`, with contexts `c`, stand.
    HitSides sidesOf(FragmentHit hit, const HitContexts& c) const;

    // Whether a place taken in shares at least `beforeKeys` keys of the
    // side before it and `afterKeys` of the side after it with the hit's.
    bool agree(const HitSides& hit, std::uint32_t beforeKeys, std::uint32_t afterKeys) const;

private:
    static std::uint32_t wholeHeads(std::uint32_t keys) {
        return std::max(kHeadKeys, (keys + kHeadKeys - 1) / kHeadKeys * kHeadKeys);
    }

    static std::vector<KeyStream> sidesOf(
        const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& places,
        bool before) {
        std::vector<KeyStream> sides;
        sides.reserve(places.size());
        for (const auto& [begin, end] : places) {
            sides.push_back(before ? keysBefore(text, begin) : keysAfter(text, end));
        }
        return sides;
    }

    const std::string& text_;
    const std::vector<std::pair<std::size_t, std::size_t>> places_;
    const std::vector<KeyStream> beforeSides_;
    const std::vector<KeyStream> afterSides_;
    ContextOrder before_;
    ContextOrder after_;
    std::size_t taken_ = 0;
};

// Whether a stream bounded at `bound` reads the keys that one from the
// same start without that bound does, as far as it goes: the bound splits
// no character.
bool boundSplitsNothing(const std::string& text, std::size_t bound) {
    return bound >= text.size() || (static_cast<unsigned char>(text[bound]) & 0xC0) != 0x80;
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
    sides.before = placed && beforeSides_[place].at == before.at &&
                           (before.bound == before.at || boundSplitsNothing(text_, before.bound))
                       ? before_.at(place)
                       : before_.locate(before);
    sides.after = placed && afterSides_[place].at == after.at &&
                          (after.bound == after.at || boundSplitsNothing(text_, after.bound))
                      ? after_.at(place)
                      : after_.locate(after);
    return sides;
}

bool EarlierPlaces::agree(const HitSides& hit, std::uint32_t beforeKeys,
                          std::uint32_t afterKeys) const {
    if (beforeKeys == kUnreachable || afterKeys == kUnreachable || taken_ == 0) {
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

// The keys of a side of a hit's context that a place must share for each
// of the side's lengths (in bytes, increasing): the fewest keys read from
// the hit whose bytes reach it, kUnreachable where none do. Read only as
// far as asked.
class KeysNeeded {
public:
    // `keys` is the scratch space for the counts.
    KeysNeeded(const std::string& text, KeyStream ours, const std::vector<std::size_t>& lengths,
               std::vector<std::uint32_t>& keys)
        : text_(text), stream_(ours), origin_(ours.at), lengths_(lengths), keys_(keys) {
        keys_.clear();
    }

    std::uint32_t operator[](std::size_t i) {
        while (keys_.size() <= i) {
            const std::size_t length = lengths_[keys_.size()];
            std::uint32_t key = 0;
            while (!ended_ && bytes_ < length) {
                ended_ = !nextKey(text_, stream_, &key);
                if (!ended_) {
                    ++read_;
                    bytes_ = stream_.backward ? origin_ - stream_.at : stream_.at - origin_;
                }
            }
            keys_.push_back(bytes_ >= length ? read_ : kUnreachable);
        }
        return keys_[i];
    }

private:
    const std::string& text_;
    KeyStream stream_;
    const std::size_t origin_;
    const std::vector<std::size_t>& lengths_;
    std::vector<std::uint32_t>& keys_;
    std::uint32_t read_ = 0;
    std::size_t bytes_ = 0;
    bool ended_ = false;
};

// The prefix and suffix (in bytes) of the shortest directive that no
// earlier place matches, the shorter prefix first where two are as short;
// the widest where every one matches somewhere. `agree(i, j)` tells
// whether an earlier place agrees with prefix i and suffix j; it holds for
// fewer suffixes as the prefix grows, so for each prefix the first suffix
// that tells the places apart is all that counts.
template <typename Agree>
std::pair<std::size_t, std::size_t> shortestUnique(const HitContexts& c, Agree agree) {
    const std::vector<std::size_t>& prefixes = c.prefixes;
    const std::vector<std::size_t>& suffixes = c.suffixes;
    std::pair<std::size_t, std::size_t> best{prefixes.back(), suffixes.back()};
    bool found = false;
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
        // The suffixes that would make this prefix's directive shorter.
        std::size_t count = suffixes.size();
        if (found) {
            const std::size_t length = best.first + best.second;
            if (prefixes[i] >= length) {
                break;  // and so would every longer prefix
            }
            count = static_cast<std::size_t>(
                std::lower_bound(suffixes.begin(), suffixes.end(), length - prefixes[i]) -
                suffixes.begin());
        }
        // Where even the longest of them matches an earlier place, none
        // will do (asked first but for the shortest prefix, whose suffixes
        // are then read only as far as they are needed).
        if (count == 0 || ((found || i > 0) && agree(i, count - 1))) {
            continue;
        }
        std::size_t j = 0;
        while (j < count && agree(i, j)) {
            ++j;
        }
        if (j < count) {
            best = {prefixes[i], suffixes[j]};
            found = true;
        }
    }
    return best;
}

using Places = std::vector<std::pair<std::size_t, std::size_t>>;

// For each prefix of a hit with contexts `c`, the longest agreement after
// the hit among the `places` that agree with at least that prefix before
// it, in bytes of the hit's side; -1 for none. Each place compared in turn.
std::vector<std::ptrdiff_t> longestAfterEach(const std::string& text, const HitContexts& c,
                                             Places::const_iterator places,
                                             Places::const_iterator end) {
    std::vector<std::ptrdiff_t> longest(c.prefixes.size(), -1);
    for (; places != end; ++places) {
        const std::size_t before =
            agreedBytes(text, widestBefore(c), keysBefore(text, places->first));
        const auto agreed = std::upper_bound(c.prefixes.begin(), c.prefixes.end(), before);
        if (agreed != c.prefixes.begin()) {
            std::ptrdiff_t& most =
                longest[static_cast<std::size_t>(agreed - c.prefixes.begin() - 1)];
            most = std::max(most, static_cast<std::ptrdiff_t>(agreedBytes(
                                      text, widestAfter(c), keysAfter(text, places->second))));
        }
    }
    // A place that agrees with a prefix agrees with every shorter one.
    for (std::size_t i = longest.size(); i-- > 1;) {
        longest[i - 1] = std::max(longest[i - 1], longest[i]);
    }
    return longest;
}

// A group's hits are few: each compared with the earlier places one by
// one, which costs less than putting them in order.
constexpr std::size_t kFewHits = 16;

// The directives of a group of hits of the same keys, in the order of the
// text, with their runs, against the places of their keys up to the last
// hit's own.
void directivesOneByOne(const std::string& text, const std::vector<FragmentHit>& hits,
                        const std::vector<std::size_t>& group, const std::vector<TextRun>& runs,
                        const Places& places, std::vector<std::string>& directives) {
    auto earlier = places.begin();
    for (std::size_t g = 0; g < group.size(); ++g) {
        const FragmentHit hit = hits[group[g]];
        while (earlier != places.end() && earlier->first < hit.begin) {
            ++earlier;
        }
        const HitContexts c = contextsOf(text, runs[g], hit);
        const std::vector<std::ptrdiff_t> longest =
            longestAfterEach(text, c, places.begin(), earlier);
        const auto [prefix, suffix] = shortestUnique(c, [&](std::size_t i, std::size_t j) {
            return longest[i] >= static_cast<std::ptrdiff_t>(c.suffixes[j]);
        });
        directives[group[g]] = directiveOf(text, hit, c, prefix, suffix);
    }
}

void directivesFromOrders(const std::string& text, const std::vector<FragmentHit>& hits,
                          const std::vector<std::size_t>& group, const std::vector<TextRun>& runs,
                          Places places, std::vector<std::string>& directives) {
    // A side of a hit holds no more keys than bytes of its run.
    std::size_t most = 0;
    for (std::size_t g = 0; g < group.size(); ++g) {
        const FragmentHit hit = hits[group[g]];
        most = std::max({most, hit.begin - runs[g].left, runs[g].right - hit.end});
    }
    EarlierPlaces earlier(text, std::move(places),
                          static_cast<std::uint32_t>(std::min(most, kFragmentContextBytes)));
    std::vector<std::uint32_t> prefixKeys;
    std::vector<std::uint32_t> suffixKeys;
    for (std::size_t g = 0; g < group.size(); ++g) {
        const FragmentHit hit = hits[group[g]];
        earlier.takeBefore(hit.begin);
        const HitContexts c = contextsOf(text, runs[g], hit);
        const HitSides sides = earlier.sidesOf(hit, c);
        KeysNeeded beforeKeys(text, widestBefore(c), c.prefixes, prefixKeys);
        KeysNeeded afterKeys(text, widestAfter(c), c.suffixes, suffixKeys);
        const auto [prefix, suffix] = shortestUnique(c, [&](std::size_t i, std::size_t j) {
            return earlier.agree(sides, beforeKeys[i], afterKeys[j]);
        });
        directives[group[g]] = directiveOf(text, hit, c, prefix, suffix);
    }
}

// The directives of one group of hits of the same keys (non-empty): each
// against the places of the keys before it.
void directivesOfGroup(const PageText& page, const std::vector<FragmentHit>& hits,
                       const std::u32string& keys, std::vector<std::size_t> group,
                       std::vector<std::string>& directives) {
    const std::string& text = page.text;
    std::stable_sort(group.begin(), group.end(), [&hits](std::size_t a, std::size_t b) {
        return hits[a].begin < hits[b].begin;
    });
    std::vector<TextRun> runs;
    runs.reserve(group.size());
    for (const std::size_t h : group) {
        runs.push_back(runAround(text, page.stops, hits[h], true, page.whole));
    }
    // The places up to the last hit's own.
    Places places = placesOf(text, keys, std::min(hits[group.back()].begin + 1, text.size()));
    if (group.size() <= kFewHits) {
        directivesOneByOne(text, hits, group, runs, places, directives);
    } else {
        directivesFromOrders(text, hits, group, runs, std::move(places), directives);
    }
}

}  // namespace

std::string textDirective(const std::string& prefix, const std::string& text,
                          const std::string& suffix) {
    std::string out;
    if (!prefix.empty()) {
        appendPercentEncoded(out, prefix, isFragmentSafe);
        out += "-,";
    }
    appendPercentEncoded(out, text, isFragmentSafe);
    if (!suffix.empty()) {
        out += ",-";
        appendPercentEncoded(out, suffix, isFragmentSafe);
    }
    return out;
}

std::string widestTextDirective(const std::string& text, const std::vector<TextStop>& stops,
                                FragmentHit hit) {
    const HitContexts c = contextsOf(text, runAround(text, stops, hit, false, false), hit);
    return directiveOf(text, hit, c, c.prefixes.back(), c.suffixes.back());
}

std::vector<std::string> uniqueTextDirectives(const PageText& page,
                                              const std::vector<FragmentHit>& hits) {
    std::vector<std::string> directives(hits.size());
    // Hits of the same keys share the places that hold them.
    std::map<std::u32string, std::vector<std::size_t>> byKeys;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        byKeys[findKeysOf(page.text, hits[h].begin, hits[h].end)].push_back(h);
    }
    for (auto& [keys, group] : byKeys) {
        if (keys.empty()) {
            // Nothing to tell places apart by: the shortest context.
            for (const std::size_t h : group) {
                const FragmentHit hit = hits[h];
                const HitContexts c = contextsOf(
                    page.text, runAround(page.text, page.stops, hit, true, page.whole), hit);
                directives[h] =
                    directiveOf(page.text, hit, c, c.prefixes.front(), c.suffixes.front());
            }
            continue;
        }
        directivesOfGroup(page, hits, keys, std::move(group), directives);
    }
    return directives;
}

}  // namespace korvalin
