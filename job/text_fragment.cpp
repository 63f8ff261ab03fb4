// Text fragments: the context around a hit, chosen against the earlier
// places of the page that hold the hit's text.
#include "job/text_fragment.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "job/find_keys.h"
#include "job/page_markup.h"

namespace korvalin {

namespace {

constexpr std::uint32_t kSpaceKey = ' ';

bool isFragmentSafe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '~';
}

// The key of the character that begins at text[at] (findKeyAt), ASCII at once.
inline std::uint32_t keyAt(const char* text, std::size_t size, std::size_t at,
                           std::size_t* length) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
        *length = 1;
        return c >= 'A' && c <= 'Z' ? c + 0x20u : c;
    }
    return findKeyAt(text, size, at, length);
}

// The key of the character that ends at `at` (after `floor`), and where it
// begins in *begin.
inline std::uint32_t keyBefore(const std::string& text, std::size_t at, std::size_t floor,
                               std::size_t* begin) {
    const auto last = static_cast<unsigned char>(text[at - 1]);
    if (last < 0x80) {
        *begin = at - 1;
        return last >= 'A' && last <= 'Z' ? last + 0x20u : last;
    }
    std::size_t start = at - 1;
    while (start > floor && at - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    std::size_t length = 0;
    std::uint32_t key = findKeyAt(text.data(), text.size(), start, &length);
    if (start + length != at) {
        // Not the end of a valid sequence: the last byte on its own.
        start = at - 1;
        key = findKeyAt(text.data(), text.size(), start, &length);
    }
    *begin = start;
    return key;
}

// Steps from `at` over characters a find passes over, then reads one that
// it does not: its key, and where it ends (forward) or begins (backward) in
// *next. False where `limit` comes first.
bool keyForward(const std::string& text, std::size_t at, std::size_t limit, std::uint32_t* key,
                std::size_t* next) {
    while (at < limit) {
        std::size_t length = 0;
        *key = keyAt(text.data(), limit, at, &length);
        at += length;
        if (*key != kPassedOverKey) {
            *next = at;
            return true;
        }
    }
    return false;
}

bool keyBackward(const std::string& text, std::size_t at, std::size_t floor, std::uint32_t* key,
                 std::size_t* next) {
    while (at > floor) {
        *key = keyBefore(text, at, floor, &at);
        if (*key != kPassedOverKey) {
            *next = at;
            return true;
        }
    }
    return false;
}

// The run of text a hit lies in: between the nearest stops around it, with
// whether its ends are known to part words.
struct Run {
    std::size_t left = 0;
    std::size_t right = 0;
    bool leftParts = false;
    bool rightParts = false;
};

Run runAround(const std::string& text, const std::vector<TextStop>& stops, FragmentHit hit,
              bool startParts, bool endParts) {
    Run run;
    run.right = text.size();
    run.leftParts = startParts;
    run.rightParts = endParts;
    // Stops come in the order of the text: their ends never fall.
    const auto after =
        std::upper_bound(stops.begin(), stops.end(), hit.begin,
                         [](std::size_t at, const TextStop& s) { return at < s.end; });
    if (after != stops.begin()) {
        run.left = (after - 1)->end;
        run.leftParts = false;
        for (auto it = after; it != stops.begin() && (it - 1)->end == run.left; --it) {
            run.leftParts = run.leftParts || (it - 1)->partsWords;
        }
        run.leftParts = run.leftParts || (run.left == 0 && startParts);
    }
    auto next = std::lower_bound(stops.begin(), stops.end(), hit.end,
                                 [](const TextStop& s, std::size_t at) { return s.end < at; });
    while (next != stops.end() && next->begin < hit.end) {
        ++next;  // inside the hit
    }
    if (next != stops.end()) {
        run.right = next->begin;
        run.rightParts = false;
        for (auto it = next; it != stops.end() && it->begin == run.right; ++it) {
            run.rightParts = run.rightParts || it->partsWords;
        }
        run.rightParts = run.rightParts || (run.right == text.size() && endParts);
    }
    return run;
}

// The contexts a directive may give a hit: prefixes that end where the
// hit's text begins (less one blank) and begin a word, suffixes that begin
// after the hit (and one blank) and end a word, by their length in bytes,
// shortest first. Length 0 (none) is allowed where the hit itself begins
// or ends a word, or where no context is to be had.
struct Contexts {
    std::size_t prefixEnd = 0;
    std::size_t suffixBegin = 0;
    std::vector<std::size_t> prefixes;
    std::vector<std::size_t> suffixes;
};

Contexts contextsOf(const std::string& text, const Run& run, FragmentHit hit) {
    Contexts c;
    c.prefixEnd = hit.begin > run.left && text[hit.begin - 1] == ' ' ? hit.begin - 1 : hit.begin;
    c.suffixBegin = hit.end < run.right && text[hit.end] == ' ' ? hit.end + 1 : hit.end;
    if (hit.begin == run.left ? run.leftParts : text[hit.begin - 1] == ' ') {
        c.prefixes.push_back(0);
    }
    const std::size_t farthest =
        std::max(run.left, c.prefixEnd > kFragmentContextBytes ? c.prefixEnd - kFragmentContextBytes
                                                               : std::size_t{0});
    for (std::size_t s = c.prefixEnd; s-- > farthest;) {
        if (text[s] != ' ' && (s == run.left ? run.leftParts : text[s - 1] == ' ')) {
            c.prefixes.push_back(c.prefixEnd - s);
        }
    }
    if (hit.end == run.right ? run.rightParts : text[hit.end] == ' ') {
        c.suffixes.push_back(0);
    }
    const std::size_t reach = std::min(run.right, c.suffixBegin + kFragmentContextBytes);
    for (std::size_t e = c.suffixBegin + 1; e <= reach; ++e) {
        if (text[e - 1] != ' ' && (e == run.right ? run.rightParts : text[e] == ' ')) {
            c.suffixes.push_back(e - c.suffixBegin);
        }
    }
    // Where a side allows nothing, the directive goes without it: the
    // browser may then miss the hit, as it would without any context.
    if (c.prefixes.empty()) {
        c.prefixes.push_back(0);
    }
    if (c.suffixes.empty()) {
        c.suffixes.push_back(0);
    }
    return c;
}

std::string directiveOf(const std::string& text, FragmentHit hit, const Contexts& c,
                        std::size_t prefix, std::size_t suffix) {
    return textDirective(text.substr(c.prefixEnd - prefix, prefix),
                         text.substr(hit.begin, hit.end - hit.begin),
                         text.substr(c.suffixBegin, suffix));
}

// The keys of a text, less those a find passes over.
std::u32string keysOf(const std::string& text, std::size_t begin, std::size_t end) {
    std::u32string keys;
    std::uint32_t key = 0;
    while (keyForward(text, begin, end, &key, &begin)) {
        keys.push_back(key);
    }
    return keys;
}

// Where `keys` match in text[0, limit): each place's beginning and end.
std::vector<std::pair<std::size_t, std::size_t>> placesOf(const std::string& text,
                                                          const std::u32string& keys,
                                                          std::size_t limit) {
    std::vector<std::pair<std::size_t, std::size_t>> places;
    const std::uint32_t first = keys.front();
    for (std::size_t q = 0; q < limit;) {
        std::size_t length = 0;
        const std::uint32_t key = keyAt(text.data(), text.size(), q, &length);
        if (key == first) {
            std::size_t at = q + length;
            std::size_t k = 1;
            std::uint32_t next = 0;
            while (k < keys.size() && keyForward(text, at, text.size(), &next, &at) &&
                   next == keys[k]) {
                ++k;
            }
            if (k == keys.size()) {
                places.emplace_back(q, at);
            }
        }
        q += length;
    }
    return places;
}

// How far, in bytes of our side, the text from `ours` towards `bound` and
// the text from `theirs` agree key by key: before them (`backward`, their
// side down to the text's start) or after them (up to its end).
template <bool backward>
std::size_t agreement(const std::string& text, std::size_t ours, std::size_t bound,
                      std::size_t theirs) {
    const auto step = [&text](std::size_t at, std::size_t limit, std::uint32_t* key,
                              std::size_t* next) {
        return backward ? keyBackward(text, at, limit, key, next)
                        : keyForward(text, at, limit, key, next);
    };
    const std::size_t theirBound = backward ? 0 : text.size();
    std::size_t at = ours;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::size_t nextOurs = 0;
    std::size_t nextTheirs = 0;
    while (step(at, bound, &a, &nextOurs) && step(theirs, theirBound, &b, &nextTheirs) && a == b) {
        at = nextOurs;
        theirs = nextTheirs;
    }
    return backward ? ours - at : at - ours;
}

// One blank (a space, or what a find takes as one) before or after a place,
// which a browser passes over between a directive's parts.
std::size_t pastBlankBefore(const std::string& text, std::size_t at) {
    std::size_t begin = 0;
    return at > 0 && keyBefore(text, at, 0, &begin) == kSpaceKey ? begin : at;
}

std::size_t pastBlankAfter(const std::string& text, std::size_t at) {
    std::size_t length = 0;
    return at < text.size() && keyAt(text.data(), text.size(), at, &length) == kSpaceKey
               ? at + length
               : at;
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
    const Contexts c = contextsOf(text, runAround(text, stops, hit, false, false), hit);
    return directiveOf(text, hit, c, c.prefixes.back(), c.suffixes.back());
}

std::vector<std::string> uniqueTextDirectives(const PageText& page,
                                              const std::vector<FragmentHit>& hits) {
    const std::string& text = page.text;
    std::vector<std::string> directives(hits.size());
    // Hits of the same keys share one look for the places that hold them.
    std::map<std::u32string, std::vector<std::size_t>> byKeys;
    for (std::size_t h = 0; h < hits.size(); ++h) {
        byKeys[keysOf(text, hits[h].begin, hits[h].end)].push_back(h);
    }
    for (const auto& [keys, group] : byKeys) {
        std::size_t last = 0;
        for (const std::size_t h : group) {
            last = std::max(last, hits[h].begin);
        }
        std::vector<std::pair<std::size_t, std::size_t>> places;
        if (!keys.empty()) {
            places = placesOf(text, keys, last);
        }
        for (const std::size_t h : group) {
            const FragmentHit hit = hits[h];
            const Run run = runAround(text, page.stops, hit, true, page.whole);
            const Contexts c = contextsOf(text, run, hit);
            const std::size_t widestPrefix = c.prefixes.back();
            const std::size_t widestSuffix = c.suffixes.back();
            // How far each earlier place agrees with the hit's context on
            // either side: a directive matches there when both its prefix
            // and its suffix lie within that. Per prefix (shortest first),
            // the longest agreement after the hit among the places that
            // agree with at least that prefix before it; -1 for none.
            std::vector<std::ptrdiff_t> longestAfter(c.prefixes.size(), -1);
            for (const auto& [begin, end] : places) {
                if (begin >= hit.begin) {
                    break;
                }
                const std::size_t before = agreement<true>(
                    text, c.prefixEnd, c.prefixEnd - widestPrefix, pastBlankBefore(text, begin));
                const auto longest = std::upper_bound(c.prefixes.begin(), c.prefixes.end(), before);
                if (longest == c.prefixes.begin()) {
                    continue;  // even the shortest prefix tells this place apart
                }
                const auto after = static_cast<std::ptrdiff_t>(agreement<false>(
                    text, c.suffixBegin, c.suffixBegin + widestSuffix, pastBlankAfter(text, end)));
                std::ptrdiff_t& most =
                    longestAfter[static_cast<std::size_t>(longest - c.prefixes.begin() - 1)];
                most = std::max(most, after);
            }
            // A place that agrees with a prefix agrees with every shorter one:
            // from the widest prefix down, the suffix must outgrow them all.
            std::size_t bestPrefix = widestPrefix;
            std::size_t bestSuffix = widestSuffix;
            bool found = false;
            std::ptrdiff_t mostAfter = -1;
            for (std::size_t i = c.prefixes.size(); i-- > 0;) {
                mostAfter = std::max(mostAfter, longestAfter[i]);
                const auto b = mostAfter < 0
                                   ? c.suffixes.begin()
                                   : std::upper_bound(c.suffixes.begin(), c.suffixes.end(),
                                                      static_cast<std::size_t>(mostAfter));
                if (b != c.suffixes.end() &&
                    (!found || c.prefixes[i] + *b <= bestPrefix + bestSuffix)) {
                    bestPrefix = c.prefixes[i];
                    bestSuffix = *b;
                    found = true;
                }
            }
            directives[h] = directiveOf(text, hit, c, bestPrefix, bestSuffix);
        }
    }
    return directives;
}

}  // namespace korvalin
