// Text directives chosen from the sorted contexts of a page's places
// against the plain way of choosing them: each hit's context compared with
// every earlier place of its keys, one by one.
#include "job/text_fragment.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "job/fragment_context.h"
#include "job/html_text.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// The directive of each hit as a browser-minded reader would pick it by
// hand: for every earlier place of the hit's keys, how far the text before
// it and after it agree with the hit's; then the shortest prefix and
// suffix that no earlier place agrees with both, the shorter prefix where
// two are as short; the widest where every one is matched.
std::vector<std::string> directivesOneByOne(const PageText& page,
                                            const std::vector<FragmentHit>& hits) {
    const std::string& text = page.text;
    std::vector<std::string> directives;
    for (const FragmentHit hit : hits) {
        const HitContexts c =
            contextsOf(text, runAround(text, page.stops, hit, true, page.whole), hit);
        const std::vector<std::size_t>& prefixes = c.prefixes;
        const std::vector<std::size_t>& suffixes = c.suffixes;
        // Per prefix, the longest agreement after the hit among the places
        // that agree with that prefix before it (and no longer one); -1 for none.
        std::vector<std::ptrdiff_t> longestAfter(prefixes.size(), -1);
        const std::u32string keys = findKeysOf(text, hit.begin, hit.end);
        const auto places = keys.empty() ? std::vector<std::pair<std::size_t, std::size_t>>()
                                         : placesOf(text, keys, hit.begin);
        for (const auto& [begin, end] : places) {
            const std::size_t before = agreedBytes(text, widestBefore(c), keysBefore(text, begin));
            const auto longest = std::upper_bound(prefixes.begin(), prefixes.end(), before);
            if (longest == prefixes.begin()) {
                continue;
            }
            const auto after = static_cast<std::ptrdiff_t>(
                agreedBytes(text, widestAfter(c), keysAfter(text, end)));
            std::ptrdiff_t& most =
                longestAfter[static_cast<std::size_t>(longest - prefixes.begin() - 1)];
            most = std::max(most, after);
        }
        std::size_t bestPrefix = prefixes.back();
        std::size_t bestSuffix = suffixes.back();
        bool found = false;
        std::ptrdiff_t mostAfter = -1;
        for (std::size_t i = prefixes.size(); i-- > 0;) {
            mostAfter = std::max(mostAfter, longestAfter[i]);
            const auto b = std::find_if(suffixes.begin(), suffixes.end(), [&](std::size_t s) {
                return static_cast<std::ptrdiff_t>(s) > mostAfter;
            });
            if (b != suffixes.end() && (!found || prefixes[i] + *b <= bestPrefix + bestSuffix)) {
                bestPrefix = prefixes[i];
                bestSuffix = *b;
                found = true;
            }
        }
        directives.push_back(directiveOf(text, hit, c, bestPrefix, bestSuffix));
    }
    return directives;
}

// A random page made of `words` and of the markup between them.
struct RandomPage {
    std::string visible;
    std::vector<TextStop> stops;
};

// Prose: words mostly one space apart; else short blocks of a word or few.
RandomPage randomPage(SeededPick& pick, const std::vector<std::string>& words, std::size_t count,
                      bool blocks) {
    // Blanks, breaks, blocks and inline tags; most often one space.
    static const char* const between[] = {
        " ",     " ",   " ",    " ", " ", "  ", "\n",     "\t",    "<br>",        "<p>",
        "</p> ", "<b>", "</b>", "",  "-", ", ", "&nbsp;", "<div>", " <!-- x --> "};
    std::string html;
    for (std::size_t w = 0; w < count; ++w) {
        html += blocks && pick(3) != 0 ? "<p>" : between[pick(std::size(between))];
        html += words[pick(words.size())];
    }
    RandomPage page;
    HtmlState state;
    followHtml(state, reinterpret_cast<const std::uint8_t*>(html.data()), html.size(),
               &page.visible, nullptr, &page.stops);
    return page;
}

// A page's text made straight of words and blanks, with stops anywhere,
// even inside a character: what no page gives, but nothing may go wrong.
RandomPage randomRawPage(SeededPick& pick, const std::vector<std::string>& words,
                         std::size_t count) {
    RandomPage page;
    for (std::size_t w = 0; w < count; ++w) {
        page.visible += (w > 0 && pick(4) != 0 ? " " : "") + words[pick(words.size())];
    }
    for (std::size_t at = 0; at < page.visible.size(); at += 1 + pick(40)) {
        const std::size_t end = std::min(page.visible.size(), at + pick(2));
        page.stops.push_back(TextStop{at, end, pick(2) == 0});
        at = end;
    }
    return page;
}

// Hits where the page holds one of the words' visible text (as a search
// finds them), and some anywhere, in a random order.
std::vector<FragmentHit> randomHits(SeededPick& pick, const std::string& text,
                                    const std::vector<std::string>& targets) {
    std::vector<FragmentHit> hits;
    // Words that are all references leave no target: hits anywhere only.
    const std::string target = targets.empty() ? std::string() : targets[pick(targets.size())];
    for (std::size_t at = target.empty() ? std::string::npos : text.find(target);
         at != std::string::npos; at = text.find(target, at + 1)) {
        if (pick(3) != 0) {
            hits.push_back(FragmentHit{at, at + target.size()});
        }
    }
    for (std::size_t n = pick(3); n > 0 && !text.empty(); --n) {
        const std::size_t begin = pick(text.size());
        hits.push_back(
            FragmentHit{begin, begin + 1 + pick(std::min<std::size_t>(8, text.size() - begin))});
    }
    for (std::size_t i = hits.size(); i > 1; --i) {
        std::swap(hits[i - 1], hits[pick(i)]);
    }
    return hits;
}

// Pages of few words repeated many times, so that most earlier places
// agree with a hit's context a long way, beside pages with case, accents,
// marks a find passes over, no-break spaces and bytes that begin no
// character, pages of short blocks, and texts with stops anywhere: every
// page's directives are the ones the plain way picks.
TEST(TextFragments, SortedContextsPickWhatComparingEachPlacePicks) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const std::vector<std::vector<std::string>> vocabularies = {
        {"a", "b"},
        {"the", "of", "the", "a"},
        {"kiwi", "Kiwi", "KIWI", "kiwis", "ki", "red", "x-kiwi"},
        {"caf\xC3\xA9", "CAF\xC3\x89", "cafe\xCC\x81", "cafe",
         "\xCC\x81"
         "cafe",
         "ki\xC2\xADwi", "kiwi", "\xC3\xA9t\xC3\xA9", "ETE", "ete", "\xC3", "\x80kiwi", "\xC3\x9F",
         "ss", "&amp;", "\xE2\x80\x8B", "\xC2\xA0kiwi"},
    };
    for (int round = 0; round < 240; ++round) {
        // A few words of a vocabulary, each then many times on the page.
        const std::vector<std::string>& vocabulary = vocabularies[pick(vocabularies.size())];
        std::vector<std::string> words;
        for (std::size_t n = 2 + pick(4); n > 0; --n) {
            words.push_back(vocabulary[pick(vocabulary.size())]);
        }
        const std::size_t count = 1 + pick(round % 16 == 0 ? 800 : 300);
        const RandomPage random = round % 3 == 2 ? randomRawPage(pick, words, count)
                                                 : randomPage(pick, words, count, round % 3 == 1);
        std::vector<std::string> targets;
        for (const std::string& word : words) {
            if (word.find('&') == std::string::npos) {
                targets.push_back(word);
            }
        }
        const std::vector<FragmentHit> hits = randomHits(pick, random.visible, targets);
        const PageText page{random.visible, random.stops, pick(2) == 0};
        ASSERT_EQ(uniqueTextDirectives(page, hits), directivesOneByOne(page, hits))
            << "seed " << seed << ", round " << round << ", text:\n"
            << random.visible;
    }
}

}  // namespace
}  // namespace korvalin
