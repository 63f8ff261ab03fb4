// Text fragments: the context around a hit, chosen against the earlier
// places of the page that hold the hit's text. For each prefix the hit
// may have, shortest first, the first suffix that no earlier place agrees
// with along with the prefix; the shortest pair wins. Whether an earlier
// place agrees is looked up in the places' sides sorted by their keys
// (job/earlier_places.h), or, for a text with few hits on the page, told
// by comparing each earlier place in turn.
#include "job/text_fragment.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "job/earlier_places.h"
#include "job/fragment_context.h"
#include "job/page_markup.h"

namespace korvalin {

namespace {

bool isFragmentSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '~';
}

// The keys of a side of a hit's context that a place must share for each
// of the side's lengths (in bytes, increasing): the fewest keys read from
// the hit whose bytes reach it, kUnreachableKeys where none do. Read only as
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
            keys_.push_back(bytes_ >= length ? read_ : kUnreachableKeys);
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
