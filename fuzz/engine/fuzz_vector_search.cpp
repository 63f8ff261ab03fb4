// Fuzz target: the keyword-set search at every search level this processor
// runs against the byte loops alone, on fuzzer-chosen keyword sets (exact
// or case-folded) and texts at every alignment. Results and match records
// must be identical. The text ends where its heap block ends, so a load
// past it is reported by the address sanitizer.
//
// Input: one option byte (bit 0 Ignore Case, bits 1-6 the text's offset
// from the block's start), the keywords separated by LF up to the first
// NUL byte, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/keyword_set.h"
#include "engine/search_level.h"
#include "tests/engine/ascii_fold.h"

namespace {

const std::uint8_t* const kFold = korvalin::asciiFoldTable();

struct Answer {
    const std::uint8_t* found;
    korvalin::KeywordMatch match;
};

Answer searchAt(korvalin::SearchLevel level, const korvalin::KeywordSet* set,
                const std::uint8_t* text, std::size_t size) {
    korvalin::setSearchLevel(level);
    Answer a{nullptr, {-7, nullptr, -7}};
    a.found = korvalin::searchKeywordSet(set, text, size, &a.match);
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvalin;
    if (size < 2) {
        return 0;
    }
    const bool ignoreCase = (data[0] & 1) != 0;
    const std::size_t offset = (data[0] >> 1) & 63;
    const std::uint8_t* const body = data + 1;
    const std::size_t bodySize = size - 1;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body, 0, bodySize));
    if (nul == nullptr) {
        return 0;
    }
    std::unique_ptr<KeywordSet, KeywordSetDeleter> set(
        createKeywordSet(ignoreCase ? kFold : nullptr));
    const std::uint8_t* k = body;
    for (;;) {
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(k, '\n', nul - k));
        const std::uint8_t* end = lf != nullptr ? lf : nul;
        if (addKeyword(set.get(), k, static_cast<std::int32_t>(end - k)) != nullptr) {
            return 0;
        }
        if (lf == nullptr) {
            break;
        }
        k = lf + 1;
    }
    if (prepareKeywordSet(set.get()) != nullptr) {
        return 0;
    }

    const std::size_t textSize = static_cast<std::size_t>(body + bodySize - (nul + 1));
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[offset + textSize]);
    std::uint8_t* const text = block.get() + offset;
    std::memcpy(text, nul + 1, textSize);

    const Answer want = searchAt(SearchLevel::Reference, set.get(), text, textSize);
    for (int l = 1; l <= static_cast<int>(bestSearchLevel()); ++l) {
        const auto level = static_cast<SearchLevel>(l);
        const Answer got = searchAt(level, set.get(), text, textSize);
        if (got.found != want.found || got.match.keywordIndex != want.match.keywordIndex ||
            got.match.matchStart != want.match.matchStart ||
            got.match.matchLength != want.match.matchLength) {
            std::fprintf(stderr, "%s: found %ld length %d index %d; byte loops: %ld %d %d\n",
                         searchLevelName(level), got.found ? long(got.found - text) : -1L,
                         got.match.matchLength, got.match.keywordIndex,
                         want.found ? long(want.found - text) : -1L, want.match.matchLength,
                         want.match.keywordIndex);
            std::abort();
        }
    }
    return 0;
}
