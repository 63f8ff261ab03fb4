// The general keyword-set search: several keywords, or any set compared
// through a fold table. A Commentz-Walter search over the trie of reversed
// keywords, followed by a phase that makes the result the leftmost and then
// the longest occurrence.
#include <cstring>

#include "engine/keyword_set.h"

namespace korvalin {

namespace {

// Visits the links of one node's link tree in post-order (lower subtree,
// higher subtree, then the link itself). The tree is at most 11 levels tall.
template <typename Visit>
void forEachLink(TrieLink* link, const Visit& visit) {
    if (link == nullptr) {
        return;
    }
    forEachLink(link->lowerLink, visit);
    forEachLink(link->higherLink, visit);
    visit(link);
}

// True when `f` has a link for every key byte that `v` has a link for.
bool coversLinks(const TrieNode* f, TrieLink* vLinks) {
    bool covered = true;
    forEachLink(vLinks, [&](TrieLink* link) {
        if (covered && findLink(f, link->keyByte) == nullptr) {
            covered = false;
        }
    });
    return covered;
}

// Finds the key byte of the link to `child` in the link tree below `link`.
// Link trees are at most 11 levels tall.
bool keyTo(const TrieLink* link, const TrieNode* child, std::uint8_t* key) {
    if (link == nullptr) {
        return false;
    }
    if (link->childNode == child) {
        *key = link->keyByte;
        return true;
    }
    return keyTo(link->lowerLink, child, key) || keyTo(link->higherLink, child, key);
}

}  // namespace

void spellKeyword(const TrieNode* node, std::uint8_t* bytes) {
    // The trie holds reversed keywords: going up from the node gives the
    // keyword's bytes from its first to its last.
    std::int32_t i = 0;
    for (const TrieNode* u = node; u->parentNode != nullptr; u = u->parentNode) {
        keyTo(u->parentNode->linkTree, u, &bytes[i++]);
    }
}

void prepareKeywordTrie(KeywordSet* set, std::uint8_t* skips) {
    const std::int32_t n = set->shortestLength;
    TrieNode* const root = set->rootNode;

    TrieNode* listEnd = root;
    for (TrieNode* v = root; v != nullptr; v = v->levelNext) {
        forEachLink(v->linkTree, [&](TrieLink* link) {
            listEnd->levelNext = link->childNode;
            listEnd = link->childNode;
        });
        v->advance = n;
        v->advanceLimit = n;
        forEachLink(v->linkTree, [&](TrieLink* link) {
            if (v->depth < skips[link->keyByte]) {
                skips[link->keyByte] = static_cast<std::uint8_t>(v->depth);
            }
        });
        forEachLink(v->linkTree, [&](TrieLink* link) {
            TrieNode* target = root;
            for (TrieNode* f = v->failNode; f != nullptr; f = f->failNode) {
                if (TrieLink* next = findLink(f, link->keyByte)) {
                    target = next->childNode;
                    break;
                }
            }
            link->childNode->failNode = target;
        });
        for (TrieNode* f = v->failNode; f != nullptr; f = f->failNode) {
            const std::int32_t k = v->depth - f->depth;
            // A keyword continuing v's string past a byte that f lacks could
            // end k bytes after a walk that stopped at f.
            if (v->linkTree == nullptr || !coversLinks(f, v->linkTree)) {
                if (k < f->advance) {
                    f->advance = k;
                }
            }
            if (v->acceptCode != 0 && k < f->advanceLimit) {
                f->advanceLimit = k;
            }
        }
    }

    for (TrieNode* v = root->levelNext; v != nullptr; v = v->levelNext) {
        if (v->parentNode->advanceLimit < v->advanceLimit) {
            v->advanceLimit = v->parentNode->advanceLimit;
        }
        if (v->advanceLimit < v->advance) {
            v->advance = v->advanceLimit;
        }
    }

    TrieNode* children[256];
    std::memset(children, 0, sizeof children);
    forEachLink(root->linkTree, [&](TrieLink* link) { children[link->keyByte] = link->childNode; });
    if (set->foldTable != nullptr) {
        for (int v = 0; v < 256; ++v) {
            set->rootChildTable[v] = children[set->foldTable[v]];
        }
    } else {
        std::memcpy(set->rootChildTable, children, sizeof children);
    }
}

namespace {

// The backward walk from a window end: `u` is the node of the window's last
// byte (at end - 1); the walk reads the text backwards along the trie while
// links exist. Every keyword end met whose start lies at or before `bound`
// is recorded in `found` and `foundNode` (each later one lies further
// left). Returns the advance of the node where the walk stopped.
inline std::int32_t walkBackwards(const TrieNode* u, const std::uint8_t* end,
                                  const std::uint8_t* text, const std::uint8_t* fold,
                                  const std::uint8_t* bound, const std::uint8_t*& found,
                                  const TrieNode*& foundNode) {
    if (u->acceptCode != 0 && end - 1 <= bound) {
        found = end - 1;
        foundNode = u;
    }
    std::int32_t d = u->advance;
    for (const std::uint8_t* p = end - 1; p > text;) {
        --p;
        const std::uint8_t b = fold != nullptr ? fold[*p] : *p;
        const TrieLink* link = findLink(u, b);
        if (link == nullptr) {
            break;
        }
        u = link->childNode;
        if (u->acceptCode != 0 && p <= bound) {
            found = p;
            foundNode = u;
        }
        d = u->advance;
    }
    return d;
}

// Where a search stands: the window end e, and the best occurrence found so
// far (its start and the node where its keyword ends).
struct TrieSearch {
    const std::uint8_t* e;
    const std::uint8_t* best = nullptr;
    const TrieNode* bestNode = nullptr;
};

// Moves the window, by the skip table and by the nodes' advances, to the
// first place where any keyword ends, and records the longest keyword that
// ends there; false when none does. The text holds at least n >= 1 bytes.
bool findFirstKeywordEnd(const KeywordSet* set, const std::uint8_t* text, std::size_t size,
                         TrieSearch& search) {
    const std::int32_t n = set->shortestLength;
    const std::uint8_t* const skip = set->skipTable;
    const std::uint8_t* const limit = text + size;
    const std::size_t reach = 4 * static_cast<std::size_t>(n);
    const std::uint8_t* const quickLimit = size >= reach ? limit - reach : nullptr;
    const std::uint8_t* e = search.e;
    std::int32_t d = n;
    while (limit - e >= d) {
        std::uint8_t x;
        if (quickLimit != nullptr && e <= quickLimit) {
            // Three table moves per bound test: neither a skip nor an
            // advance exceeds n, so all three stay inside the text.
            const std::uint8_t* q = e + d - 1;
            for (;;) {
                x = *q;
                d = skip[x];
                if (d == 0 || q >= quickLimit) {
                    break;
                }
                q += d;
                q += skip[*q];
                q += skip[*q];
            }
            e = q + 1;
        } else {
            e += d;
            x = e[-1];
            d = skip[x];
        }
        if (d != 0) {
            continue;
        }
        // Every keyword end counts here: no start lies after the limit.
        d = walkBackwards(set->rootChildTable[x], e, text, set->foldTable, limit, search.best,
                          search.bestNode);
        if (search.best != nullptr) {
            search.e = e;
            return true;
        }
    }
    return false;
}

// From the first keyword end on, looks for an occurrence that starts at or
// before the best one: one that starts earlier, or a longer one that starts
// there. None can end later than best + longest, which bounds the look.
void settleLeftmostLongest(const KeywordSet* set, const std::uint8_t* text, std::size_t size,
                           TrieSearch& search) {
    const std::uint8_t* const skip = set->skipTable;
    TrieNode* const* const rootChild = set->rootChildTable;
    const std::int32_t longest = set->longestLength;
    const std::uint8_t* limit = text + size;
    const std::uint8_t* e = search.e;
    for (;;) {
        if (limit - search.best > longest) {
            limit = search.best + longest;
        }
        const std::uint8_t* improved = nullptr;
        std::int32_t d = 1;
        while (limit - e >= d) {
            e += d;
            const std::uint8_t x = e[-1];
            d = skip[x];
            if (d != 0) {
                continue;
            }
            const TrieNode* u = rootChild[x];
            if (u == nullptr) {  // only with the empty keyword, where every skip is 0
                d = 1;
                continue;
            }
            d = walkBackwards(u, e, text, set->foldTable, search.best, improved, search.bestNode);
            if (improved != nullptr) {
                break;
            }
            if (d == 0) {
                d = 1;
            }
        }
        if (improved == nullptr) {
            return;
        }
        search.best = improved;
    }
}

}  // namespace

const std::uint8_t* searchKeywordTrie(const KeywordSet* set, const std::uint8_t* text,
                                      std::size_t size, KeywordMatch* match) {
    if (size < static_cast<std::size_t>(set->shortestLength)) {
        return nullptr;
    }
    TrieSearch search{text};
    if (set->shortestLength == 0) {
        search.best = text;  // the empty keyword
        search.bestNode = set->rootNode;
    } else if (!findFirstKeywordEnd(set, text, size, search)) {
        return nullptr;
    }
    settleLeftmostLongest(set, text, size, search);
    if (match != nullptr) {
        match->keywordIndex = static_cast<std::int32_t>(search.bestNode->acceptCode >> 1);
        match->matchStart = search.best;
        match->matchLength = search.bestNode->depth;
    }
    return search.best;
}

}  // namespace korvalin
