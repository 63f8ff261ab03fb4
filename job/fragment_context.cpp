// The context around a hit and the keys a browser's find compares.
#include "job/fragment_context.h"

#include <algorithm>
#include <cstring>

#include "job/find_keys.h"

namespace korvalin {

namespace {

// The key findKey gives the space; keysBefore and keysAfter compare with it to pass one blank.
constexpr std::uint32_t kSpaceKey = ' ';

// The bytes of a text that begin no character whose key is `first`:
// ASCII bytes other than `first` in either case (a character beyond ASCII
// may have an ASCII key), told one or eight at a time.
class PassedBytes {
public:
    // For an ASCII first key both of its cases are kept ('e' keeps 'e' and 'E'; a non-letter keeps
    // itself twice). Beyond ASCII both hold 0x80, which no ASCII byte equals, so every ASCII byte
    // is passed.
    explicit PassedBytes(std::uint32_t first)
        : ascii_(first < 0x80),
          lower_(static_cast<std::uint8_t>(ascii_ ? first : 0x80)),
          upper_(static_cast<std::uint8_t>(ascii_ && first >= 'a' && first <= 'z' ? first - 0x20
                                                                                  : lower_)) {}

    // Bytes from 0x80 up may begin a character whose key is `first`, so they are never passed.
    bool operator()(char c) const {
        const auto byte = static_cast<std::uint8_t>(c);
        return byte < 0x80 && byte != lower_ && byte != upper_;
    }

    bool allEight(const char* bytes) const {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        // Eight bytes pass when none has its high bit set and none equals lower_ or upper_. A
        // match shows as a zero byte once the broadcast value is xored in, and the high-bit test
        // runs first, so holdsZero only sees bytes below 0x80.
        return (v & kHighs) == 0 && !holdsZero(v ^ (kOnes * lower_)) &&
               !holdsZero(v ^ (kOnes * upper_));
    }

private:
    static constexpr std::uint64_t kOnes = 0x0101010101010101u;
    static constexpr std::uint64_t kHighs = 0x8080808080808080u;

    // Whether a byte of `v` is zero (its bytes below 0x80).
    static bool holdsZero(std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; }

    bool ascii_;
    std::uint8_t lower_;  // 0x80 (no ASCII byte) where `first` is beyond ASCII
    std::uint8_t upper_;
};

}  // namespace

// The run's left end is the end of the last stop that ends at or before the hit, and it parts
// words where any stop ending there does. With no stop before the hit it stays at 0 with
// startParts. E.g. stops [3,4) and [10,11) around hit [5,8) give the run [4,10).
TextRun runAround(const std::string& text, const std::vector<TextStop>& stops, FragmentHit hit,
                  bool startParts, bool endParts) {
    TextRun run;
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
    // Stops that end at or after the hit's end may still begin inside it; they are skipped so the
    // run never ends within the hit.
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

// Prefix lengths are gathered walking back from prefixEnd, one wherever a non-space byte begins a
// word, so they grow; suffixes walk forward the same way. E.g. "ab cd XY", hit [6,8), run from 0
// that parts words: prefixEnd is 5 and the prefixes are 0, 2 ("cd") and 5 ("ab cd") where
// kFragmentContextBytes reaches that far.
HitContexts contextsOf(const std::string& text, const TextRun& run, FragmentHit hit) {
    HitContexts c;
    c.prefixEnd = hit.begin > run.left && text[hit.begin - 1] == ' ' ? hit.begin - 1 : hit.begin;
    c.suffixBegin = hit.end < run.right && text[hit.end] == ' ' ? hit.end + 1 : hit.end;
    if (hit.begin == run.left ? run.leftParts : text[hit.begin - 1] == ' ') {
        c.prefixes.push_back(0);
    }
    const std::size_t farthest =
        std::max(run.left, c.prefixEnd > kFragmentContextBytes ? c.prefixEnd - kFragmentContextBytes
                                                               : std::size_t{0});
    for (std::size_t s = c.prefixEnd; s-- > farthest;) {
        // s - 1 is read only above run.left, so no byte before the run is looked at.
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

// The lengths are meant to come from c.prefixes and c.suffixes; the blank passed over before and
// after the hit belongs to no part.
std::string directiveOf(const std::string& text, FragmentHit hit, const HitContexts& c,
                        std::size_t prefix, std::size_t suffix) {
    return textDirective(text.substr(c.prefixEnd - prefix, prefix),
                         text.substr(hit.begin, hit.end - hit.begin),
                         text.substr(c.suffixBegin, suffix));
}

// keyForward reads with `end` as the size, so a UTF-8 sequence cut by `end` is keyed byte by byte;
// each call moves begin past the key it read.
std::u32string findKeysOf(const std::string& text, std::size_t begin, std::size_t end) {
    std::u32string keys;
    std::uint32_t key = 0;
    while (keyForward(text, begin, end, &key, &begin)) {
        keys.push_back(key);
    }
    return keys;
}

// keys.front() needs a non-empty key string. Only a place's beginning is bounded by limit, since
// matching reads on to the text's end. Each candidate moves q by one character, so overlapping
// places are all found: keys "aa" in "aaa" give [0,2) and [1,3).
std::vector<std::pair<std::size_t, std::size_t>> placesOf(const std::string& text,
                                                          const std::u32string& keys,
                                                          std::size_t limit) {
    std::vector<std::pair<std::size_t, std::size_t>> places;
    const std::uint32_t first = keys.front();
    const PassedBytes passed(first);
    for (std::size_t q = 0; q < limit;) {
        // limit - q >= 8 keeps the eight bytes read inside the text.
        while (limit - q >= 8 && passed.allEight(text.data() + q)) {
            q += 8;
        }
        while (q < limit && passed(text[q])) {
            ++q;
        }
        if (q == limit) {
            break;
        }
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

// A backward stream down to 0; where the character just before `begin` keys as a space, the stream
// starts before it, passing that one blank.
KeyStream keysBefore(const std::string& text, std::size_t begin) {
    std::size_t blank = 0;
    const bool spaced = begin > 0 && keyBefore(text, begin, 0, &blank) == kSpaceKey;
    return KeyStream{spaced ? blank : begin, 0, true};
}

KeyStream keysAfter(const std::string& text, std::size_t end) {
    std::size_t length = 0;
    const bool spaced =
        end < text.size() && keyAt(text.data(), text.size(), end, &length) == kSpaceKey;
    return KeyStream{spaced ? end + length : end, text.size(), false};
}

// Only `next` reads ahead; ours moves to it when both keys agree, so the count stops after the
// last agreed key and passed-over characters after it are not counted. E.g. forward "Abc" against
// "abd" agrees on 2 bytes.
std::size_t agreedBytes(const std::string& text, KeyStream ours, KeyStream theirs) {
    const std::size_t origin = ours.at;
    for (;;) {
        KeyStream next = ours;
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        if (!nextKey(text, next, &a) || !nextKey(text, theirs, &b) || a != b) {
            break;
        }
        ours = next;
    }
    return ours.backward ? origin - ours.at : ours.at - origin;
}

// Stops at the first difference or end within `most` keys. A stream that ends first comes first;
// when both end together, or all `most` keys agree, the result is 0, with *shared the count of
// equal keys.
int compareKeys(const std::string& text, KeyStream a, KeyStream b, std::uint32_t most,
                std::uint32_t* shared) {
    std::uint32_t n = 0;
    for (; n < most; ++n) {
        std::uint32_t ka = 0;
        std::uint32_t kb = 0;
        const bool hasA = nextKey(text, a, &ka);
        const bool hasB = nextKey(text, b, &kb);
        if (!hasA || !hasB || ka != kb) {
            *shared = n;
            if (hasA != hasB) {
                return hasA ? 1 : -1;
            }
            return !hasA || ka == kb ? 0 : (ka < kb ? -1 : 1);
        }
    }
    *shared = n;
    return 0;
}

}  // namespace korvalin
