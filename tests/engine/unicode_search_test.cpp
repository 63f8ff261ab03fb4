// Ignore Case and Word under the Unicode text rules: a table of cases per
// script through the matcher at every search level, the byte rules kept
// by setByteRules, and whole files through the scanner compared with a
// decode-fold-find model on random mixed-script text cut into tiny reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/match_sink.h"
#include "engine/unicode_text.h"
#include "tests/engine/search_levels.h"
#include "tests/engine/unicode_model.h"
#include "tests/support/memory_reader.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// Encodes each code point with encodeUtf8 into a four-byte scratch buffer and appends as many
// bytes as it reports, so one call can build a mixed-length string such as a two-letter Deseret
// pair of eight bytes.
std::string utf8(std::initializer_list<std::uint32_t> codePoints) {
    std::string out;
    for (const std::uint32_t c : codePoints) {
        std::uint8_t bytes[4];
        out.append(reinterpret_cast<const char*>(bytes), encodeUtf8(c, bytes));
    }
    return out;
}

// Georgian: Mtavruli capitals are the Mkhedruli letters moved up.
std::string mtavruli(std::initializer_list<std::uint32_t> mkhedruli) {
    // Each letter is shifted by the same offset, so 0x10E5 becomes 0x10E5 - 0x10D0 + 0x1C90 =
    // 0x1CA5, and the result is built through utf8 one letter at a time.
    std::string out;
    for (const std::uint32_t c : mkhedruli) {
        out += utf8({c - 0x10D0 + 0x1C90});
    }
    return out;
}

// One row of a table: `matches` is whether the matcher must report a match in `line` for `pattern`
// under the two options.
struct Case {
    const char* name;
    std::string pattern;
    std::string line;
    bool ignoreCase;
    bool wholeWord;
    bool matches;
};

// Whether the matcher finds a matching line in `line` at every level.
void expectAtEveryLevel(const Case& c, bool byteRules) {
    // Each runnable level gets its own guard and a fresh matcher, so a row must hold at every
    // level, not just the one the build picks.
    for (const SearchLevel level : runnableLevels()) {
        LevelGuard guard(level);
        FixedStringMatcher matcher;
        // The rule set is chosen before the pattern is given; false keeps the Unicode rules, true
        // the byte rules.
        matcher.setByteRules(byteRules);
        // A null result from setSearchPattern means the pattern was accepted; any other result
        // fails the row at once.
        ASSERT_EQ(matcher.setSearchPattern(c.ignoreCase, c.wholeWord, c.pattern.c_str()), nullptr);
        const auto* text = reinterpret_cast<const std::uint8_t*>(c.line.data());
        const std::uint8_t* lineEnd = nullptr;
        // The whole line is one buffer, and any non-null result counts as a match; the line end it
        // reports is not checked here.
        const bool found = matcher.execute(text, c.line.size(), &lineEnd) != nullptr;
        EXPECT_EQ(found, c.matches) << c.name << " at level " << searchLevelName(level);
    }
}

// The "simple folding only" rows expect ß and ss not to meet, and the tonos row expects an
// accented letter to differ from the bare one, so only one-to-one case variants may be treated as
// equal.
TEST(UnicodeIgnoreCase, EveryScriptWithCapitalsFolds) {
    const Case cases[] = {
        {"latin-1 supplement", "école", "L'ÉCOLE EST", true, false, true},
        {"latin-1 from capitals", "ÉCOLE", "une école", true, false, true},
        {"latin extended", "łódź", "MIASTO ŁÓDŹ", true, false, true},
        {"latin extended double acute", "Ő", "ő", true, false, true},
        {"titlecase digraph class", "ǅ", "ǆ and Ǆ", true, false, true},
        {"greek with tonos", "σοφία", "Η ΣΟΦΊΑ", true, false, true},
        {"greek final sigma", "λόγος", "ΛΌΓΟΣ", true, false, true},
        {"greek sigma to final", "ΛΌΓΟΣ", "λόγος", true, false, true},
        {"tonos is no case", "σοφια", "ΣΟΦΊΑ", true, false, false},
        {"cyrillic", "привет", "ПРИВЕТ, мир", true, false, true},
        {"cyrillic title case", "привет", "Привет", true, false, true},
        {"cyrillic yo", "ёж", "ЁЖ", true, false, true},
        {"cyrillic needs ignore case", "привет", "ПРИВЕТ", false, false, false},
        {"armenian", "Հայաստան", "ՀԱՅԱՍՏԱՆ", true, false, true},
        {"georgian mkhedruli to mtavruli", utf8({0x10E5, 0x10D0, 0x10E0, 0x10D7}),
         mtavruli({0x10E5, 0x10D0, 0x10E0, 0x10D7}), true, false, true},
        {"georgian mtavruli to mkhedruli", mtavruli({0x10D8, 0x10DA}), utf8({0x10D8, 0x10DA}), true,
         false, true},
        {"deseret four-byte pair", utf8({0x10400, 0x10401}), utf8({0x10428, 0x10429}), true, false,
         true},
        {"deseret small to capital", utf8({0x10428}), utf8({0x10400}), true, false, true},
        {"sharp s to capital", "ß", "STRAẞE", true, false, true},
        {"capital sharp s to small", "STRAẞE", "straße", true, false, true},
        {"simple folding only: ss", "ss", "ß", true, false, false},
        {"simple folding only: sharp s", "straße", "STRASSE", true, false, false},
        {"ascii k keeps ascii folding", "k", "\u212A", true, false, false},
        {"kelvin sign matches its variants", "\u212Aelvin", "KELVIN and kelvin", true, false, true},
        {"long s matches s", "ſun", "SUN", true, false, true},
        {"ascii pattern folds ascii", "abc", "xABCx", true, false, true},
        {"mixed ascii and cyrillic", "Wiki-статья", "WIKI-СТАТЬЯ", true, false, true},
        {"uncased script unchanged", "中文é", "中文É", true, false, true},
        {"invalid pattern byte matches itself", "\xFFпривет", "x\xFFПРИВЕТ", true, false, true},
        {"invalid pattern byte only itself", "\xFFпривет", "x\xFEПРИВЕТ", true, false, false},
        {"invalid text bytes around", "привет", "\xD0ПРИВЕТ\xBF", true, false, true},
        {"truncated sequence is no letter", "п", "\xD0", true, false, false},
        {"match at the end of the block", "ЖЖ", "abc жж", true, false, true},
        {"no match in a shorter text", "жжж", "жж", true, false, false},
        {"long uncased beginning", std::string(30, '-') + "中中中中中中ж",
         "x" + std::string(30, '-') + "中中中中中中Ж", true, false, true},
    };
    for (const Case& c : cases) {
        expectAtEveryLevel(c, false);
    }
}

// With Word on, a letter, mark or digit of any script next to the match rejects it, while symbols,
// punctuation, invalid bytes and a truncated sequence do not.
TEST(UnicodeWord, LettersMarksAndDigitsOfEveryScriptAreWordCharacters) {
    const Case cases[] = {
        {"accent after", "caf", "un café", false, true, false},
        {"whole accented word", "café", "un café.", false, true, true},
        {"sharp s after", "Stra", "Straße", false, true, false},
        {"cyrillic word", "привет", "привет, мир", false, true, true},
        {"cyrillic longer word", "привет", "приветствие", false, true, false},
        {"cyrillic before", "вет", "привет", false, true, false},
        {"ignore case and word", "ПРИВЕТ", "сказал:привет!", true, true, true},
        {"ignore case and longer word", "ПРИВЕТ", "приветствие", true, true, false},
        {"arabic-indic digit after", "abc", "abc\u0663", false, true, false},
        {"combining mark after", "cafe", "cafe\u0301", false, true, false},
        {"cjk letter after", "abc", "abc中", false, true, false},
        {"em dash is no word character", "abc", "abc\u2014x", false, true, true},
        {"guillemets are none", "abc", "\u00ABabc\u00BB", false, true, true},
        {"invalid byte after", "abc", "abc\xE9", false, true, true},
        {"lone continuation before", "abc",
         "\xA9"
         "abc",
         false, true, true},
        {"continuation of a letter before", "bc", "ébc", false, true, false},
        {"four-byte letter after", "a",
         "a"
         "\xF0\x90\x90\x80",
         false, true, false},
        {"four-byte symbol after", "a",
         "a"
         "\xF0\x9F\x98\x80",
         false, true, true},
        {"truncated letter after", "a", "a\xD0", false, true, true},
    };
    for (const Case& c : cases) {
        expectAtEveryLevel(c, false);
    }
}

// Under byte rules only ASCII letters fold and any non-ASCII byte ends a word, so "caf" counts as
// a whole word inside "café" here but not in the Unicode table.
TEST(ByteRules, KeepAsciiFoldingAndWordBytes) {
    const Case cases[] = {
        {"word ends at a non-ascii byte", "caf", "café", false, true, true},
        {"no folding beyond ascii", "привет", "ПРИВЕТ", true, false, false},
        {"ascii folding stays", "abc", "ABC", true, false, true},
        {"kelvin sign only itself", "\u212A", "k", true, false, false},
    };
    for (const Case& c : cases) {
        expectAtEveryLevel(c, true);
    }
}

// With Ignore Case on, foldsUnicode is true only when some keyword holds a non-ASCII cased letter,
// and the byte-path keyword set exists exactly when it is false; "x\nП" shows one such keyword is
// enough.
TEST(UnicodeIgnoreCase, OnlyNonAsciiCasedPatternsLeaveTheBytePath) {
    const struct {
        const char* pattern;
        bool folds;
    } rows[] = {{"abc", false}, {"中文", false},  {"a\xFF", false},
                {"é", true},    {"\u212A", true}, {"x\nП", true}};
    for (const auto& row : rows) {
        FixedStringMatcher matcher;
        ASSERT_EQ(matcher.setSearchPattern(1, 0, row.pattern), nullptr);
        EXPECT_EQ(matcher.foldsUnicode(), row.folds) << row.pattern;
        EXPECT_EQ(matcher.keywordSet() != nullptr, !row.folds) << row.pattern;
        // The same pattern set again with Ignore Case off never folds, so a matcher does not keep
        // the earlier mode.
        ASSERT_EQ(matcher.setSearchPattern(0, 0, row.pattern), nullptr);
        EXPECT_FALSE(matcher.foldsUnicode()) << row.pattern;
    }
}

// ---- whole files against the model ----

// Characters and bytes the random texts and patterns are made of: cased
// letters of several scripts (with classes of three), marks, digits,
// uncased letters, punctuation and bytes outside any valid sequence.
const std::vector<std::string> kPieces = {
    "a",
    "b",
    "k",
    "K",
    "s",
    "S",
    "_",
    "1",
    " ",
    ",",
    "ß",
    "ẞ",
    "\u212A",
    "ſ",
    "п",
    "П",
    "р",
    "Р",
    "и",
    "И",
    "σ",
    "Σ",
    "ς",
    "ά",
    "Ά",
    "é",
    "É",
    "\u0301",
    "\u0663",
    "中",
    "—",
    "\xF0\x90\x90\x80",
    "\xF0\x90\x90\xA8",
    "ǅ",
    "ǆ",
    "Ǆ",
    "\xFF",
    "\x80",
    "\xD0",
    "\xF0\x90",
};

// Each slot is a newline with chance 1 in lineEvery + 1, or otherwise a random piece; lineEvery 0
// gives one line, and 12 gives a newline about once in 13 slots.
std::string randomText(std::mt19937& random, std::size_t pieces, int lineEvery) {
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> newline(0, lineEvery);
    for (std::size_t i = 0; i < pieces; ++i) {
        text += lineEvery > 0 && newline(random) == 0 ? "\n" : kPieces[pick(random)];
    }
    return text;
}

// A pattern: pieces, or a piece of the text cut at any byte, each valid
// character sometimes swapped for another case variant.
std::string randomPattern(std::mt19937& random, const std::string& text) {
    // One pattern in three is 1 to 8 bytes cut from the text, which may split a sequence, with its
    // newlines dropped; the rest are 1 to 4 fresh pieces.
    std::string pattern;
    if (random() % 3 == 0 && !text.empty()) {
        const std::size_t at = random() % text.size();
        pattern = text.substr(at, 1 + random() % 8);
        pattern.erase(std::remove(pattern.begin(), pattern.end(), '\n'), pattern.end());
    } else {
        pattern = randomText(random, 1 + random() % 4, 0);
    }
    std::string varied;
    const auto* p = reinterpret_cast<const std::uint8_t*>(pattern.data());
    const std::uint8_t* const end = p + pattern.size();
    while (p < end) {
        std::uint32_t cp;
        // A zero return means no valid sequence starts at p, so that single byte is copied
        // unchanged and decoding resumes at the next byte.
        const int n = decodeUtf8(p, end, &cp);
        if (n == 0) {
            varied += static_cast<char>(*p++);
            continue;
        }
        std::uint32_t variants[kMaxCaseVariants];
        // A valid character is replaced by a randomly chosen entry of its case class, which may be
        // itself, so the pattern's case differs from the text's.
        const int count = caseVariants(cp, variants);
        varied += utf8({variants[random() % static_cast<unsigned>(count)]});
        p += n;
    }
    // One pattern in five gains a second keyword after a newline, which the model splits on and
    // searches for alongside the first.
    if (random() % 5 == 0) {
        varied += "\n" + randomText(random, 1 + random() % 3, 0);
    }
    return varied;
}

// Each round the model's count of matching lines must equal what scanFile reports at every level;
// the seed is traced so a failing round can be replayed.
TEST(UnicodeSearch, MatchesTheDecodeFoldFindModelAtEveryLevel) {
    const unsigned seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int round = 0; round < 300; ++round) {
        // Every tenth round: lines far beyond the buffer's limit, searched
        // in pieces.
        const bool longLines = round % 10 == 9;
        // Long texts have 24000 slots with a newline about once in 8001, so a line can run to
        // thousands of bytes.
        const std::string text =
            longLines ? randomText(random, 24000, 8000) : randomText(random, 200, 12);
        const std::string pattern = randomPattern(random, text);
        // Ignore Case is on in three rounds of four and Word in half of them, so every combination
        // of options is covered.
        const bool ignoreCase = random() % 4 != 0;
        const bool wholeWord = random() % 2 == 0;
        // The expected count is computed once per round, before any level runs.
        const int expected = umodel::countMatchingLines(pattern, text, ignoreCase, wholeWord);
        for (const SearchLevel level : runnableLevels()) {
            LevelGuard guard(level);
            FixedStringMatcher matcher;
            ASSERT_EQ(matcher.setSearchPattern(ignoreCase, wholeWord, pattern.c_str()), nullptr);
            LineSearcher scanner;
            if (longLines) {
                scanner.setFrontLimit(kFirstFrontSize);
            }
            // For short texts the first read size is drawn anew for each level, so levels see
            // different cuts and the random stream of later rounds depends on how many levels run;
            // long texts start with 4093 bytes.
            MemoryReader file(text, {longLines ? 4093u : 1u + random() % 7, 1, 2, 3});
            const MatchScan result = scanFile(scanner, file, matcher);
            ASSERT_EQ(result.lines, expected)
                << "round " << round << " level " << searchLevelName(level) << " ignoreCase "
                << ignoreCase << " wholeWord " << wholeWord << " pattern '" << pattern << "'";
        }
    }
}

}  // namespace
}  // namespace korvalin
