// Building the candidate filter of a keyword set (which keyword bytes to
// look for first) and searching with it at the portable level; the vector
// kernels live in keyword_filter_x86.cpp.
#include "engine/keyword_filter.h"

#include <algorithm>

#include "engine/keyword_set.h"

namespace korvalin {

namespace {

// Rough counts per 10000 bytes of English text and HTML markup. Only the
// order matters: the filter looks for the keyword's rarest bytes, so that
// few positions pass it.
struct ByteFrequency {
    std::uint16_t count[256] = {};
    constexpr void set(const char* bytes, std::uint16_t value) {
        for (; *bytes != '\0'; ++bytes) {
            count[static_cast<unsigned char>(*bytes)] = value;
        }
    }
    constexpr ByteFrequency() {
        for (int b = 0x20; b < 0x7F; ++b) {
            count[b] = 4;  // punctuation not named below
        }
        for (int b = 0x80; b < 0x100; ++b) {
            count[b] = 3;  // bytes of other scripts
        }
        for (int b = 0x80; b < 0xC0; ++b) {
            count[b] = 12;  // UTF-8 continuation bytes
        }
        set("\xC2\xC3\xD0\xD1\xE2", 10);  // common UTF-8 lead bytes
        set(" ", 1500);
        set("e", 900);
        set("t", 650);
        set("a", 600);
        set("o", 570);
        set("i", 550);
        set("n", 540);
        set("s", 500);
        set("r", 480);
        set("h", 380);
        set("l", 320);
        set("d", 300);
        set("c", 260);
        set("u", 220);
        set("m", 200);
        set("f", 170);
        set("p", 160);
        set("g", 150);
        set("w", 140);
        set("y", 130);
        set("b", 110);
        set("v", 80);
        set("k", 60);
        set("x", 15);
        set("j", 10);
        set("q", 8);
        set("z", 7);
        set("\n", 150);
        set("<>", 120);
        set("\".", 100);
        set("/=,", 80);
        set("0", 60);
        set("\t1-", 50);
        set("2", 40);
        set(":;T", 30);
        set("3456789ASIC", 25);
        set("'", 20);
        set("MPBDEHLNORW", 18);
        set("&()FG", 15);
        set("#_UVY", 10);
        set("!?{}[]%+*", 5);
        set("JKQXZ@$|\\~", 3);
        set("^`", 1);
    }
};
constexpr ByteFrequency kByteFrequency;

bool isLower(std::uint8_t b) {
    return b >= 'a' && b <= 'z';
}

// How often a text byte passes the compare for keyword byte b.
unsigned passRate(std::uint8_t b, bool folded) {
    unsigned rate = kByteFrequency.count[b];
    if (folded && isLower(b)) {
        rate += kByteFrequency.count[b - 0x20];
    }
    return rate;
}

bool isAsciiFold(const std::uint8_t* table) {
    for (int b = 0; b < 256; ++b) {
        if (table[b] != (b >= 'A' && b <= 'Z' ? b + 0x20 : b)) {
            return false;
        }
    }
    return true;
}

FilterKeyword keywordEntry(const std::uint8_t* bytes, std::int32_t length, std::int32_t index) {
    FilterKeyword k{};
    k.bytes = bytes;
    k.length = length;
    k.index = index;
    return k;
}

// The rarest position of k whose byte differs from the bytes at the
// positions in `taken` (count of them), else the rarest position not taken,
// else -1.
std::int32_t rarestOther(const FilterKeyword& k, bool folded, const std::int32_t* taken,
                         int count) {
    std::int32_t best = -1;
    bool bestDiffers = false;
    for (std::int32_t i = k.length - 1; i >= 0; --i) {
        bool used = false;
        bool differs = true;
        for (int t = 0; t < count; ++t) {
            used = used || taken[t] == i;
            differs = differs && k.bytes[taken[t]] != k.bytes[i];
        }
        if (used) {
            continue;
        }
        if (best < 0 || (differs && !bestDiffers) ||
            (differs == bestDiffers &&
             passRate(k.bytes[i], folded) < passRate(k.bytes[best], folded))) {
            best = i;
            bestDiffers = differs;
        }
    }
    return best;
}

// Picks the filter bytes of k: the rarest byte, then the rarest of the
// other byte values (or, when all bytes are equal, another position).
void chooseFilterBytes(FilterKeyword& k, bool folded) {
    std::int32_t taken[3];
    int count = 0;
    for (int t = 0; t < 3; ++t) {
        const std::int32_t i = rarestOther(k, folded, taken, count);
        taken[count++] = i >= 0 ? i : taken[0];
    }
    k.offset1 = taken[0];
    k.offset2 = taken[1];
    k.offset3 = taken[2];
    k.byte1 = k.bytes[k.offset1];
    k.byte2 = k.bytes[k.offset2];
    k.byte3 = k.bytes[k.offset3];
    k.case1 = folded && isLower(k.byte1) ? 0x20 : 0;
    k.case2 = folded && isLower(k.byte2) ? 0x20 : 0;
    k.case3 = folded && isLower(k.byte3) ? 0x20 : 0;
}

// Keyword k through memchr on one of its exactly compared filter bytes;
// false when it has none.
bool searchByMemchr(const KeywordFilter& filter, const FilterKeyword& k, const std::uint8_t* text,
                    std::size_t size, const std::uint8_t** found) {
    std::int32_t offset;
    std::uint8_t byte;
    if (k.case1 == 0) {
        offset = k.offset1;
        byte = k.byte1;
    } else if (k.case2 == 0) {
        offset = k.offset2;
        byte = k.byte2;
    } else {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(k.length);
    const std::uint8_t* const lastStart = text + (size - n);
    const std::uint8_t* s = text;
    *found = nullptr;
    while (s <= lastStart) {
        const void* hit =
            std::memchr(s + offset, byte, static_cast<std::size_t>(lastStart - s) + 1);
        if (hit == nullptr) {
            return true;
        }
        s = static_cast<const std::uint8_t*>(hit) - offset;
        if (keywordAt(filter, k, s)) {
            *found = s;
            return true;
        }
        ++s;
    }
    return true;
}

}  // namespace

void buildKeywordFilter(KeywordSet* set) {
    KeywordFilter& filter = set->filter;
    filter.count = 0;
    filter.folded = set->foldTable != nullptr;
    if (filter.folded && !isAsciiFold(set->foldTable)) {
        return;
    }
    FilterKeyword entries[kFilterKeywords];
    std::int32_t count = 0;
    if (set->soleKeyword != nullptr) {
        if (set->shortestLength == 0) {
            return;
        }
        entries[count++] = keywordEntry(set->soleKeyword, set->shortestLength, 0);
    } else {
        // The trie was prepared: levelNext chains every node. Each accepting
        // node is one distinct (folded) keyword, reported with the index of
        // the first keyword that ended there.
        if (set->rootNode->acceptCode != 0) {
            return;  // the empty keyword
        }
        for (const TrieNode* node = set->rootNode; node != nullptr; node = node->levelNext) {
            if (node->acceptCode == 0) {
                continue;
            }
            if (count == kFilterKeywords) {
                return;
            }
            auto* bytes = static_cast<std::uint8_t*>(allocateFromArena(set, node->depth));
            if (bytes == nullptr) {
                return;
            }
            spellKeyword(node, bytes);
            entries[count++] =
                keywordEntry(bytes, node->depth, static_cast<std::int32_t>(node->acceptCode >> 1));
        }
    }
    if (count == 0) {
        return;
    }
    // Longest first, so that the first keyword verified at a start is the
    // longest one there; distinct keywords of one length cannot both match.
    std::stable_sort(entries, entries + count, [](const FilterKeyword& a, const FilterKeyword& b) {
        return a.length > b.length;
    });
    filter.shortest = entries[count - 1].length;
    filter.widestOffset = 0;
    for (std::int32_t j = 0; j < count; ++j) {
        chooseFilterBytes(entries[j], filter.folded);
        filter.widestOffset = std::max(
            {filter.widestOffset, entries[j].offset1, entries[j].offset2, entries[j].offset3});
        filter.keywords[j] = entries[j];
    }
    filter.count = count;
}

const std::uint8_t* searchFilterTail(const KeywordFilter& filter, const std::uint8_t* text,
                                     std::size_t size, std::size_t from, std::int32_t* which) {
    const std::size_t shortest = static_cast<std::size_t>(filter.shortest);
    for (std::size_t s = from; s + shortest <= size; ++s) {
        const std::int32_t j = longestAt(filter, text, size, s);
        if (j >= 0) {
            *which = j;
            return text + s;
        }
    }
    return nullptr;
}

bool searchWithFilter(const KeywordFilter& filter, const std::uint8_t* text, std::size_t size,
                      SearchLevel level, const std::uint8_t** found, std::int32_t* which) {
    if (level == SearchLevel::Reference) {
        return false;
    }
    if (filter.count == 1 && filter.keywords[0].length == 1 && filter.keywords[0].case1 == 0) {
        // One byte compared exactly: the C library's scan.
        *which = 0;
        *found =
            static_cast<const std::uint8_t*>(std::memchr(text, filter.keywords[0].byte1, size));
        return true;
    }
    switch (level) {
        case SearchLevel::Reference:
            return false;
        case SearchLevel::Portable:
            *which = 0;
            return filter.count == 1 &&
                   searchByMemchr(filter, filter.keywords[0], text, size, found);
#if defined(__x86_64__)
        case SearchLevel::Sse2:
            *found = searchFilterSse2(filter, text, size, which);
            return true;
        case SearchLevel::Avx2:
            *found = searchFilterAvx2(filter, text, size, which);
            return true;
#else
        default:
            return false;
#endif
    }
    return false;
}

}  // namespace korvalin
