// Unicode case-folded keywords: elements from the pattern, an exact
// keyword set of the spellings of each keyword's beginning, and the check
// of the rest of a keyword where that beginning was found.
#include "engine/folded_keywords.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvalin {

void FoldedKeywords::splitElements(const std::uint8_t* bytes, std::size_t length,
                                   std::vector<Element>* elements) {
    const std::uint8_t* const end = bytes + length;
    for (const std::uint8_t* p = bytes; p < end;) {
        Element element;
        std::uint32_t codePoint;
        // n > 1 only for a valid multi-byte sequence; every other case consumes one byte.
        const int n = decodeUtf8(p, end, &codePoint);
        if (n > 1) {
            std::uint32_t variants[kMaxCaseVariants];
            // Each case variant is stored as its own UTF-8 form with its byte length.
            const int count = caseVariants(codePoint, variants);
            for (int i = 0; i < count; ++i) {
                element.lengths[i] =
                    static_cast<std::uint8_t>(encodeUtf8(variants[i], element.forms[i]));
            }
            element.count = static_cast<std::uint8_t>(count);
            p += n;
        } else {
            // An ASCII byte or a byte outside any valid sequence; only the
            // ASCII letters have a second form.
            const std::uint8_t b = *p++;
            element.count = 1;
            element.lengths[0] = 1;
            element.forms[0][0] = b;
            // OR-ing 0x20 maps 'A'..'Z' onto 'a'..'z' and leaves lower case as it is, so only
            // letters pass the test; XOR with 0x20 then gives the other case. Example: 'K' (0x4B)
            // gains 'k' (0x6B); '[' becomes '{', which is no letter.
            const std::uint8_t lower = static_cast<std::uint8_t>(b | 0x20);
            if (lower >= 'a' && lower <= 'z') {
                element.count = 2;
                element.lengths[1] = 1;
                element.forms[1][0] = static_cast<std::uint8_t>(b ^ 0x20);
            }
        }
        elements->push_back(element);
    }
}

namespace {

// The longest spelling of an anchor, in bytes.
constexpr std::size_t kAnchorBytes = 64;

}  // namespace

// The anchor: every spelling of the longest run of leading elements that
// has at most kFilterKeywords spellings of at most kAnchorBytes bytes, as
// an exact keyword set.
const char* FoldedKeywords::buildAnchor(Keyword* keyword, ArenaChunkFunction chunkFunction) {
    const std::vector<Element>& elements = keyword->elements;
    std::size_t spellings = 1;
    std::size_t covered = 0;
    std::size_t widest = 0;  // of the covered elements' spellings
    // Elements join the anchor while the product of their form counts stays within kFilterKeywords
    // and their widest forms add up to at most kAnchorBytes, which keeps every spelling inside the
    // 64-byte buffer below.
    while (covered < elements.size() &&
           spellings * elements[covered].count <= static_cast<std::size_t>(kFilterKeywords)) {
        const Element& e = elements[covered];
        const std::uint8_t longest = *std::max_element(e.lengths, e.lengths + e.count);
        if (widest + longest > kAnchorBytes) {
            break;
        }
        widest += longest;
        spellings *= e.count;
        ++covered;
    }
    keyword->anchorElements = covered;
    // No fold table: every spelling is added exactly as written, so the set compares bytes as they
    // are.
    keyword->anchor.reset(createKeywordSet(nullptr, chunkFunction));
    if (keyword->anchor == nullptr) {
        return kMemoryExhausted;
    }
    // Spelling s picks form (s / place) % count of each element.
    for (std::size_t s = 0; s < spellings; ++s) {
        std::uint8_t bytes[kAnchorBytes];
        std::size_t length = 0;
        std::size_t place = 1;
        for (std::size_t i = 0; i < covered; ++i) {
            const Element& e = elements[i];
            const std::size_t form = (s / place) % e.count;
            place *= e.count;
            std::memcpy(bytes + length, e.forms[form], e.lengths[form]);
            length += e.lengths[form];
        }
        const char* message =
            addKeyword(keyword->anchor.get(), bytes, static_cast<std::int32_t>(length));
        // On failure the anchor stays half built; build then drops every keyword.
        if (message != nullptr) {
            return message;
        }
    }
    return prepareKeywordSet(keyword->anchor.get());
}

const char* FoldedKeywords::build(const std::uint8_t* pattern, std::size_t length,
                                  ArenaChunkFunction chunkFunction) {
    keywords_.clear();
    longestMatch_ = 0;
    // Vector growth reports exhausted memory by throwing bad_alloc, which is turned into the same
    // failure text as the arena's.
    try {
        std::size_t begin = 0;
        for (;;) {
            // The split matches compileKeywords: a trailing LF adds no empty keyword, and an empty
            // pattern gives one.
            const void* separator = std::memchr(pattern + begin, '\n', length - begin);
            const std::size_t end = separator != nullptr
                                        ? static_cast<const std::uint8_t*>(separator) - pattern
                                        : length;
            keywords_.emplace_back();
            Keyword& keyword = keywords_.back();
            splitElements(pattern + begin, end - begin, &keyword.elements);
            // The widest form of each element, summed, bounds any match of this keyword; the
            // largest such sum over all keywords feeds the matcher's reach.
            std::size_t longest = 0;
            for (const Element& e : keyword.elements) {
                std::uint8_t widest = 0;
                for (int i = 0; i < e.count; ++i) {
                    widest = e.lengths[i] > widest ? e.lengths[i] : widest;
                }
                longest += widest;
            }
            longestMatch_ = longest > longestMatch_ ? longest : longestMatch_;
            // An empty keyword gets no anchor; searchOne answers it without one.
            if (!keyword.elements.empty()) {
                const char* message = buildAnchor(&keyword, chunkFunction);
                if (message != nullptr) {
                    // Any failure drops every keyword, so a partial set is never searched.
                    keywords_.clear();
                    return message;
                }
            }
            begin = end + 1;
            if (separator == nullptr || begin >= length) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        keywords_.clear();
        return kMemoryExhausted;
    }
    return nullptr;
}

std::ptrdiff_t FoldedKeywords::matchFrom(const Keyword& keyword, std::size_t first,
                                         const std::uint8_t* s, const std::uint8_t* end) {
    const std::uint8_t* p = s;
    for (std::size_t i = first; i < keyword.elements.size(); ++i) {
        const Element& e = keyword.elements[i];
        int form = 0;
        // The length check comes before memcmp, so no read goes past end; forms are tried in order
        // and the first that compares equal is taken.
        while (form < e.count &&
               (e.lengths[form] > end - p || std::memcmp(p, e.forms[form], e.lengths[form]) != 0)) {
            ++form;
        }
        if (form == e.count) {
            return -1;
        }
        p += e.lengths[form];
    }
    return p - s;
}

const std::uint8_t* FoldedKeywords::searchOne(const Keyword& keyword, const std::uint8_t* text,
                                              std::size_t size, std::size_t* length) {
    // An empty keyword matches at the text's start with length 0, even in empty text.
    if (keyword.elements.empty()) {
        *length = 0;
        return text;
    }
    const std::uint8_t* const end = text + size;
    for (const std::uint8_t* from = text; from < end;) {
        KeywordMatch beginning;
        const std::uint8_t* at = searchKeywordSet(keyword.anchor.get(), from,
                                                  static_cast<std::size_t>(end - from), &beginning);
        if (at == nullptr) {
            return nullptr;
        }
        const std::uint8_t* restStart = at + beginning.matchLength;
        // The anchor matched the first anchorElements elements, so the check resumes at the first
        // element it did not cover.
        const std::ptrdiff_t rest = matchFrom(keyword, keyword.anchorElements, restStart, end);
        if (rest >= 0) {
            *length = static_cast<std::size_t>(restStart + rest - at);
            return at;
        }
        // A failed rest moves on by one byte, so a beginning that overlaps the failed one is still
        // tried.
        from = at + 1;
    }
    return nullptr;
}

const std::uint8_t* FoldedKeywords::search(const std::uint8_t* text, std::size_t size,
                                           KeywordMatch* match) const {
    const std::uint8_t* best = nullptr;
    std::size_t bestLength = 0;
    std::int32_t bestIndex = 0;
    // Each keyword is searched over the whole text on its own.
    for (std::size_t k = 0; k < keywords_.size(); ++k) {
        std::size_t length = 0;
        const std::uint8_t* at = searchOne(keywords_[k], text, size, &length);
        if (at == nullptr) {
            continue;
        }
        // An earlier start wins; at the same start the longer match wins, and on equal length the
        // earlier keyword stays, since the test is strict. Example: "ab" and "abc" both found at 5
        // give "abc".
        if (best == nullptr || at < best || (at == best && length > bestLength)) {
            best = at;
            bestLength = length;
            bestIndex = static_cast<std::int32_t>(k);
        }
    }
    if (best != nullptr && match != nullptr) {
        match->keywordIndex = bestIndex;
        match->matchStart = best;
        match->matchLength = static_cast<std::int32_t>(bestLength);
    }
    return best;
}

}  // namespace korvalin
