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

// The keys a find compares, read from `at` towards `bound`: backward (the
// keys that end at `at`, down to `bound`) or forward (up to `bound`).
struct KeyStream {
    std::size_t at;
    std::size_t bound;
    bool backward;
};

// Reads the stream's next key, passing over those a find passes over; false
// where the bound comes first.
bool nextKey(const std::string& text, KeyStream& stream, std::uint32_t* key);

// The sides of a place [begin, end) of the text that a directive's prefix
// and suffix are compared with: the keys before and after it, past one
// blank (which a browser passes over between a directive's parts).
KeyStream keysBefore(const std::string& text, std::size_t begin);
KeyStream keysAfter(const std::string& text, std::size_t end);

// How far, in bytes of `ours`, the two streams agree key by key.
std::size_t agreedBytes(const std::string& text, KeyStream ours, KeyStream theirs);

// The two streams compared as strings of keys, at most `most` keys of
// each: negative, zero or positive as `a` comes before, with or after `b`
// (a stream that ends first comes first); the keys they share from their
// starts in *shared.
int compareKeys(const std::string& text, KeyStream a, KeyStream b, std::uint32_t most,
                std::uint32_t* shared);

}  // namespace korvalin
