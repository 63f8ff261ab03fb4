// The pieces a text directive (job/text_fragment.h) is chosen from: the
// run of text a hit lies in, the prefixes and suffixes a directive may give
// it, the places of a page that hold the hit's text, and how far two places
// agree, key by key, as a browser's find compares text (job/find_keys.h).
//
// Pure functions over the caller's text; nothing fails or throws but
// bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "job/find_keys.h"
#include "job/html_text.h"
#include "job/text_fragment.h"

namespace korvalin {

// The run of text a hit lies in: between the nearest stops around it, with
// whether its ends are known to part words.
struct TextRun {
    std::size_t left = 0;
    std::size_t right = 0;
    bool leftParts = false;
    bool rightParts = false;
};

// The run around `hit`; the text's start and end part words where
// `startParts` and `endParts` say so.
TextRun runAround(const std::string& text, const std::vector<TextStop>& stops, FragmentHit hit,
                  bool startParts, bool endParts);

// The contexts a directive may give a hit: prefixes that end where the
// hit's text begins (less one blank) and begin a word, suffixes that begin
// after the hit (and one blank) and end a word, by their length in bytes,
// shortest first, kFragmentContextBytes at most. Length 0 (none) is
// allowed where the hit itself begins or ends a word, or where no context
// is to be had.
struct HitContexts {
    std::size_t prefixEnd = 0;
    std::size_t suffixBegin = 0;
    std::vector<std::size_t> prefixes;
    std::vector<std::size_t> suffixes;
};

HitContexts contextsOf(const std::string& text, const TextRun& run, FragmentHit hit);

// The directive for `hit` with the prefix and suffix of those lengths.
std::string directiveOf(const std::string& text, FragmentHit hit, const HitContexts& c,
                        std::size_t prefix, std::size_t suffix);

// The keys of text[begin, end), less those a find passes over.
std::u32string findKeysOf(const std::string& text, std::size_t begin, std::size_t end);

// Where `keys` (non-empty) match, beginning in text[0, limit): each place's
// beginning and end, in the order of the text.
std::vector<std::pair<std::size_t, std::size_t>> placesOf(const std::string& text,
                                                          const std::u32string& keys,
                                                          std::size_t limit);

// Reading keys, inline for the loops that compare many of them.

// The keys a find compares, read from `at` towards `bound`: backward (the
// keys that end at `at`, down to `bound`) or forward (up to `bound`).
struct KeyStream {
    std::size_t at;
    std::size_t bound;
    bool backward;
};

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
inline bool keyForward(const std::string& text, std::size_t at, std::size_t limit,
                       std::uint32_t* key, std::size_t* next) {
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

inline bool keyBackward(const std::string& text, std::size_t at, std::size_t floor,
                        std::uint32_t* key, std::size_t* next) {
    while (at > floor) {
        *key = keyBefore(text, at, floor, &at);
        if (*key != kPassedOverKey) {
            *next = at;
            return true;
        }
    }
    return false;
}

// Reads the stream's next key, passing over those a find passes over; false
// where the bound comes first.
inline bool nextKey(const std::string& text, KeyStream& stream, std::uint32_t* key) {
    return stream.backward ? keyBackward(text, stream.at, stream.bound, key, &stream.at)
                           : keyForward(text, stream.at, stream.bound, key, &stream.at);
}

// The sides of a place [begin, end) of the text that a directive's prefix
// and suffix are compared with: the keys before and after it, past one
// blank (which a browser passes over between a directive's parts).
KeyStream keysBefore(const std::string& text, std::size_t begin);
KeyStream keysAfter(const std::string& text, std::size_t end);

// The hit's own sides, as far as its widest prefix and suffix reach.
inline KeyStream widestBefore(const HitContexts& c) {
    return KeyStream{c.prefixEnd, c.prefixEnd - c.prefixes.back(), true};
}
inline KeyStream widestAfter(const HitContexts& c) {
    return KeyStream{c.suffixBegin, c.suffixBegin + c.suffixes.back(), false};
}

// How far, in bytes of `ours`, the two streams agree key by key.
std::size_t agreedBytes(const std::string& text, KeyStream ours, KeyStream theirs);

// The two streams compared as strings of keys, at most `most` keys of
// each: negative, zero or positive as `a` comes before, with or after `b`
// (a stream that ends first comes first); the keys they share from their
// starts in *shared.
int compareKeys(const std::string& text, KeyStream a, KeyStream b, std::uint32_t most,
                std::uint32_t* shared);

}  // namespace korvalin
