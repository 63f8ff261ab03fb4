// Matching lines: the second read that numbers and marks each qualifying
// file's lines, the visible text of HTML lines, the cutting of long lines,
// and the page and list they end up on.
#include "job/matching_lines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text_mode_reader.h"
#include "job/lines_page.h"
#include "job/page_markup.h"
#include "job/search_job.h"
#include "platform/file_system.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/memory_reader.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// The lines of `text` read in text mode (in reads of `chunk` bytes when
// given) for the patterns, as the page keeps them.
FileLines linesOf(const std::string& text, const std::vector<std::string>& patterns,
                  std::size_t wanted = 0, bool html = false, SearchFlags flags = 0,
                  std::size_t chunk = 0) {
    std::vector<std::unique_ptr<FixedStringMatcher>> owned;
    std::vector<const FixedStringMatcher*> matchers;
    for (const std::string& pattern : patterns) {
        owned.push_back(std::make_unique<FixedStringMatcher>());
        EXPECT_EQ(owned.back()->setSearchPattern(wantsIgnoreCase(flags), wantsWholeWord(flags),
                                                 pattern.c_str()),
                  nullptr);
        matchers.push_back(owned.back().get());
    }
    std::vector<std::size_t> chunks;
    if (chunk != 0) {
        chunks.push_back(chunk);
    }
    TextModeReader reader(std::make_unique<MemoryReader>(text, chunks));
    LineSearcher gatherer;
    return gatherFileLines(reader, matchers, wanted, html, gatherer);
}

// A line's text with its marks as [..].
std::string marked(const ShownLine& line) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : line.marks) {
        out += line.text.substr(at, begin - at) + "[" + line.text.substr(begin, end - begin) + "]";
        at = end;
    }
    return out + line.text.substr(at);
}

// "number:marked text" per shown line, joined with " | ".
std::string shown(const FileLines& lines) {
    std::string out;
    for (const ShownLine& line : lines.lines) {
        out += (out.empty() ? "" : " | ") + std::to_string(line.number) + ":" + marked(line);
    }
    return out;
}

TEST(MatchingLines, NumbersLinesAndMarksEveryHitOfEveryPattern) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> patterns;
        SearchFlags flags;
        std::size_t wanted;
        std::int64_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"CR LF and LF end lines",
         "a\r\nfoo\nb\r\nx foo foo\n",
         {"foo"},
         0,
         0,
         2,
         "2:[foo] | 4:x [foo] [foo]"},
        {"last line without LF", "a\nb foo", {"foo"}, 0, 0, 1, "2:b [foo]"},
        {"the first N shown, all counted",
         "foo\nfoo\nfoo\nfoo\n",
         {"foo"},
         0,
         2,
         4,
         "1:[foo] | 2:[foo]"},
        {"hits of two patterns, overlaps merged",
         "xabcdx\nabc\n",
         {"abc", "cd"},
         0,
         0,
         2,
         "1:x[abcd]x | 2:[abc]"},
        {"a line with either pattern counts once",
         "ab\nb\nc\n",
         {"a", "b"},
         0,
         0,
         2,
         "1:[ab] | 2:[b]"},
        {"Ignore Case marks the text as written",
         "FoO\n",
         {"foo"},
         kFlagIgnoreCase,
         0,
         1,
         "1:[FoO]"},
        {"Word marks whole words only",
         "foobar foo\n",
         {"foo"},
         kFlagWholeWord,
         0,
         1,
         "1:foobar [foo]"},
        {"NUL, lone CR, bad UTF-8 shown escaped",
         std::string("a\0b\rfoo\xFF\n", 10),
         {"foo"},
         0,
         0,
         1,
         "1:a\xE2\x90\x80"
         "b\xE2\x90\x8D[foo]\xEF\xBF\xBD"},
        {"a Ctrl-Z byte ends the text",
         "foo\n\x1A"
         "foo\n",
         {"foo"},
         0,
         0,
         1,
         "1:[foo]"},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            const FileLines lines = linesOf(c.text, c.patterns, c.wanted, false, c.flags, chunk);
            EXPECT_EQ(lines.matchingLines, c.count) << c.what << " chunk " << chunk;
            EXPECT_EQ(shown(lines), c.expected) << c.what << " chunk " << chunk;
            EXPECT_EQ(lines.error, "") << c.what;
        }
    }
}

TEST(MatchingLines, AHitFarDownIsNumberedRight) {
    std::string text;
    for (int i = 1; i < 2000000; ++i) {
        text += "x\n";
    }
    text += "the foo line\nx\n";
    const FileLines lines = linesOf(text, {"foo"});
    EXPECT_EQ(shown(lines), "2000000:the [foo] line");
}

TEST(MatchingLines, AnOverlongLineIsCutAroundItsHitAndLaterLinesKeepTheirNumbers) {
    // 64 MiB of one line with one hit in the middle, then two short lines.
    const std::size_t half = std::size_t{32} << 20;
    std::string text(half, 'a');
    text += "NEEDLE";
    text.append(half, 'b');
    text += "\nNEEDLE 2\nrest\n";
    const FileLines lines = linesOf(text, {"NEEDLE"});
    ASSERT_EQ(lines.lines.size(), 2u);
    const std::string& first = lines.lines[0].text;
    EXPECT_EQ(first, "\xE2\x80\xA6" + std::string(100, 'a') + "NEEDLE" + std::string(100, 'b') +
                         "\xE2\x80\xA6");
    EXPECT_EQ(marked(lines.lines[1]), "[NEEDLE] 2");
    EXPECT_EQ(lines.lines[1].number, 2);
    EXPECT_EQ(lines.matchingLines, 2);

    // A hit that straddles the pieces such a line is searched in is found too.
    for (std::size_t at : {kGatherLineLimit - 3, 2 * kGatherLineLimit - 2}) {
        std::string straddling(3 * kGatherLineLimit, 'x');
        straddling.replace(at, 6, "NEEDLE");
        EXPECT_EQ(linesOf(straddling + "\n", {"NEEDLE"}).matchingLines, 1) << at;
    }
}

TEST(MatchingLines, LongLinesAreCutAtCharacterBoundaries) {
    // 150 two-byte letters on each side of the hit: 100 of them stay.
    const std::string side = [] {
        std::string s;
        for (int i = 0; i < 150; ++i)
            s += "\xC3\xA9";
        return s;
    }();
    const FileLines lines = linesOf(side + "hit" + side + "\n", {"hit"});
    ASSERT_EQ(lines.lines.size(), 1u);
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += "\xC3\xA9";
    EXPECT_EQ(marked(lines.lines[0]),
              "\xE2\x80\xA6" + hundred + "[hit]" + hundred + "\xE2\x80\xA6");

    // Two hits far apart: two pieces with a cut between them.
    const FileLines apart =
        linesOf("A" + std::string(300, '.') + "B" + std::string(10, '.') + "\n", {"A", "B"});
    EXPECT_EQ(marked(apart.lines[0]), "[A]" + std::string(100, '.') + "\xE2\x80\xA6" +
                                          std::string(100, '.') + "[B]" + std::string(10, '.'));
}

TEST(MatchingLines, HtmlLinesShowTheirVisibleTextAndCountHitsInMarkup) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
        std::int64_t count;     // lines with a hit in the visible text
        std::int64_t inMarkup;  // hits inside the markup
        std::string fragment;   // the first line's text directive
    };
    const Case cases[] = {
        {"tags removed, inline tags join", "<p>a <b>foo</b>bar</p>\n", "1:a [foo]bar", 1, 0,
         "foo,-bar"},
        {"references decoded", "x &amp; &#65;&#x42; &lt;foo&gt;&nbsp;!\n",
         "1:x & AB <[foo]>\xC2\xA0!", 1, 0, "%3C-,foo,-%3E%C2%A0%21"},
        {"blanks collapsed", "  foo \t  bar  \n", "1:[foo] bar", 1, 0, "foo"},
        {"a hit across collapsed blanks", "foo  bar\n", "1:[foo bar]", 1, 0, "foo%20bar"},
        {"script and style left out", "<script>var x;</script><style>b{}</style>foo\n", "1:[foo]",
         1, 0, "foo"},
        {"a hit in a tag and in the text", "<a href=\"foo\">foo</a>\n", "1:[foo]", 1, 1, "foo"},
        {"a hit in a script only", "<script>foo()</script>\n", "", 0, 1, ""},
        {"a script open from an earlier line", "<script>\nvar foo;\n</script>\n", "", 0, 1, ""},
        {"a tag open from an earlier line", "<a\nhref=foo>\n", "", 0, 1, ""},
        {"a link's target, then the text", "<li><a href=\"x/foo.html\">x</a>\n<p>the foo</p>\n",
         "2:the [foo]", 1, 1, "foo"},
        {"a comment", "<!-- foo --> foo\n", "1:[foo]", 1, 1, "foo"},
        {"a \">\" quoted in a tag", "<a title='1>0' href=\"a>b\">foo</a>\n", "1:[foo]", 1, 0,
         "foo"},
        {"a comment ends after two dashes", "<!-- a -> b - > c --->foo\n", "1:[foo]", 1, 0, "foo"},
        {"a comment's dashes across lines", "<!-- a -\n->foo\n-->bar foo\n", "3:bar [foo]", 1, 1,
         "foo"},
    };
    for (const Case& c : cases) {
        const bool spaced = c.text.find("foo  bar") != std::string::npos;
        for (const std::size_t wanted : {std::size_t{0}, kCountOnly}) {
            const FileLines lines = linesOf(c.text, {spaced ? "foo  bar" : "foo"}, wanted, true);
            EXPECT_EQ(lines.matchingLines, c.count) << c.what;
            EXPECT_EQ(lines.hitsInMarkup, c.inMarkup) << c.what;
            EXPECT_EQ(lines.error, "") << c.what;  // the file still holds its hits
            if (wanted == 0) {
                EXPECT_EQ(shown(lines), c.expected) << c.what;
                EXPECT_EQ(lines.lines.empty() ? "" : lines.lines[0].fragment, c.fragment) << c.what;
            }
        }
    }
}

// An over-long line of a page, of which only a window around its first
// hit is seen, shows that window's visible text too.
TEST(MatchingLines, AnOverlongHtmlLineShowsItsWindowsVisibleText) {
    std::string words;
    while (words.size() < kGatherLineLimit + 1000) {
        words += "word ";
    }
    const FileLines lines = linesOf(
        "<p>" + words + "<a href=\"foo.html\">a foo</a> " + words + "</p>\n", {"foo"}, 0, true);
    ASSERT_EQ(lines.lines.size(), 1u);
    const std::string text = marked(lines.lines[0]);
    EXPECT_NE(text.find("word a [foo] word"), std::string::npos) << text;
    EXPECT_EQ(text.find("href"), std::string::npos) << text;
    EXPECT_EQ(lines.matchingLines, 1);
    EXPECT_EQ(lines.hitsInMarkup, 1);
}

// A comment ends where a browser ends it: at the first ">" after two "-",
// which may be those of its opening.
TEST(MatchingLines, CommentsEndWhereBrowsersEndThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"<!-->a", "a"},    {"<!--->a", "a"},      {"<!---->a", "a"},     {"<!-- -->a", "a"},
        {"<!--a-->b", "b"}, {"<!--x>a-->b", "b"},  {"<!-- ->a-->b", "b"}, {"<!---x->a-->b", "b"},
        {"<!-- - ->a", ""}, {"<!--\n>a-->b", "b"},
    };
    for (const auto& [markup, text] : cases) {
        const std::string html = markup;
        const auto* data = reinterpret_cast<const std::uint8_t*>(html.data());
        // Whole, and cut in two anywhere after the opening (as lines cut it).
        for (std::size_t cut = 4; cut <= html.size(); ++cut) {
            HtmlState followed;
            HtmlState passed;
            std::string visible;
            std::vector<std::int32_t> offsets;
            for (const auto& [at, size] :
                 {std::pair{std::size_t{0}, cut}, std::pair{cut, html.size() - cut}}) {
                followHtml(followed, data + at, size, &visible, &offsets);
                followHtml(passed, data + at, size);
            }
            EXPECT_EQ(visible, text) << markup << " cut at " << cut;
            const auto mode = *text == '\0' ? HtmlState::Mode::Comment : HtmlState::Mode::Text;
            EXPECT_EQ(followed.mode, mode) << markup;
            EXPECT_EQ(passed.mode, mode) << markup;
        }
    }
}

// Each line of an HTML page links to the page opened at its own hit: the
// directive gives as much of the text around the hit as keeps the earlier
// places of the page from matching, compared as a browser's find compares
// (case and accents aside); where the page repeats the hit's whole run of
// text, as much as there is.
TEST(TextFragments, EachLinkNamesItsOwnPlace) {
    const struct {
        const char* what;
        std::string page;
        const char* pattern;
        std::vector<std::string> directives;  // per shown line
    } cases[] = {
        {"the word, then what tells each later one apart",
         "<p>one kiwi here</p>\n<p>two kiwi here</p>\n<p>two kiwi there</p>\n"
         "<p>x-kiwi, y</p>\n<p>kiwi</p>\n",
         "kiwi",
         {"kiwi", "two-,kiwi", "kiwi,-there", "x%2D-,kiwi,-%2C", "kiwi"}},
        // Earlier places that are no hits of the search.
        {"case aside", "<p>Kiwi big</p>\n<p>kiwi old</p>\n", "kiwi", {"kiwi,-old"}},
        {"accents aside",
         "<p>caf\xC3\xA9 ol\xC3\xA9 tea</p>\n<p>CAFE ole cup</p>\n",
         "ole",
         {"ole,-cup"}},
        {"no context across a break or a line end",
         "<p>red kiwi one</p>\n<p>red<br>kiwi two</p>\n<p>two\nkiwi three</p>\n",
         "kiwi",
         {"kiwi", "kiwi,-two", "kiwi,-three"}},
    };
    for (const auto& c : cases) {
        const FileLines lines = linesOf(c.page, {c.pattern}, 0, true);
        std::vector<std::string> directives;
        for (const ShownLine& line : lines.lines) {
            directives.push_back(line.fragment);
        }
        EXPECT_EQ(directives, c.directives) << c.what;
    }
}

// A browser's find on text made of blocks joined by blanks (a model that
// lets a match run across blocks, so it finds at least the places a
// browser finds): the offset in `text` where the directive's text matches
// first, or npos. Parts compare without ASCII case; a blank or nothing
// lies between them; the prefix begins a word and the suffix ends one, and
// so does the text where no prefix or suffix stands beside it.
// A directive's three parts, decoded.
struct Directive {
    std::string prefix;
    std::string text;
    std::string suffix;
};

Directive parseDirective(const std::string& directive) {
    const auto decode = [](const std::string& part) {
        std::string out;
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (part[i] == '%') {
                out += static_cast<char>(std::stoi(part.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += part[i];
            }
        }
        return out;
    };
    Directive parts;
    std::string rest = directive;
    if (const std::size_t dash = rest.find("-,"); dash != std::string::npos) {
        parts.prefix = decode(rest.substr(0, dash));
        rest = rest.substr(dash + 2);
    }
    if (const std::size_t dash = rest.find(",-"); dash != std::string::npos) {
        parts.suffix = decode(rest.substr(dash + 2));
        rest = rest.substr(0, dash);
    }
    parts.text = decode(rest);
    return parts;
}

std::size_t browserLanding(const std::string& text, const std::string& directive) {
    const auto [prefix, hit, suffix] = parseDirective(directive);
    // Whether `part` stands at `at` (in the text's bounds).
    const auto at = [&](std::size_t from, const std::string& part) {
        if (from > text.size() || text.size() - from < part.size()) {
            return false;
        }
        for (std::size_t k = 0; k < part.size(); ++k) {
            if (std::tolower(static_cast<unsigned char>(text[from + k])) !=
                std::tolower(static_cast<unsigned char>(part[k]))) {
                return false;
            }
        }
        return true;
    };
    const auto wordStart = [&](std::size_t i) { return i == 0 || text[i - 1] == ' '; };
    const auto wordEnd = [&](std::size_t i) { return i == text.size() || text[i] == ' '; };
    // The prefix ends at `end`: it begins a word there.
    const auto prefixEndsAt = [&](std::size_t end) {
        return end >= prefix.size() && at(end - prefix.size(), prefix) &&
               wordStart(end - prefix.size());
    };
    for (std::size_t begin = 0; begin < text.size(); ++begin) {
        if (!at(begin, hit)) {
            continue;
        }
        const std::size_t end = begin + hit.size();
        const bool before =
            prefix.empty() ? wordStart(begin)
                           : prefixEndsAt(begin) ||
                                 (begin > 0 && text[begin - 1] == ' ' && prefixEndsAt(begin - 1));
        const auto suffixFrom = [&](std::size_t from) {
            return at(from, suffix) && wordEnd(from + suffix.size());
        };
        const bool after =
            suffix.empty()
                ? wordEnd(end)
                : suffixFrom(end) || (end < text.size() && text[end] == ' ' && suffixFrom(end + 1));
        if (before && after) {
            return begin;
        }
    }
    return std::string::npos;
}

// On pages of short lines (a block each) made of few words, the hit
// repeated in every case, each line's link lands on its own first hit
// wherever some directive of the line's own words would, and is then as
// short as the shortest such; where none would, it gives the whole line.
TEST(TextFragments, NoEarlierPlaceMatchesWhereOneNeedNot) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const char* const words[] = {"kiwi", "Kiwi", "KIWI", "red",   "green",
                                 "big",  "old",  "one",  "&amp;", "<b>new</b>"};
    for (int round = 0; round < 150; ++round) {
        std::string page;
        std::vector<std::string> blocks;  // each line's visible text
        for (int line = 0; line < 24; ++line) {
            std::string html;
            std::string visible;
            for (std::size_t w = 0, count = 2 + pick(4); w < count; ++w) {
                const std::size_t word = pick(std::size(words));
                html += (w > 0 ? " " : "") + std::string(words[word]);
                visible += (w > 0 ? " " : "") + std::string(word == 8   ? "&"
                                                            : word == 9 ? "new"
                                                                        : words[word]);
            }
            page += "<p>" + html + "</p>\n";
            blocks.push_back(visible);
        }
        std::string text;
        std::vector<std::size_t> starts;
        for (const std::string& block : blocks) {
            text += text.empty() ? "" : " ";
            starts.push_back(text.size());
            text += block;
        }
        for (const SearchFlags flags : {SearchFlags{0}, SearchFlags{kFlagIgnoreCase}}) {
            const FileLines lines = linesOf(page, {"kiwi"}, 0, true, flags);
            for (const ShownLine& line : lines.lines) {
                const std::size_t n = static_cast<std::size_t>(line.number - 1);
                ASSERT_EQ(line.text, blocks[n]);
                ASSERT_FALSE(line.marks.empty());
                const std::size_t own = starts[n] + line.marks[0].first;
                const std::string& block = blocks[n];
                const std::size_t hitBegin = line.marks[0].first;
                const std::size_t hitEnd = line.marks[0].second;
                // Every directive of the line's own words: the shortest
                // that lands on the hit, and the widest.
                std::size_t shortest = std::string::npos;
                std::string widest;
                for (std::size_t p = 0; p <= hitBegin; ++p) {
                    if (!(p == hitBegin || p == 0 || block[p - 1] == ' ')) {
                        continue;
                    }
                    const std::string prefix =
                        block.substr(p, hitBegin - p - (p < hitBegin ? 1 : 0));
                    for (std::size_t e = block.size() + 1; e-- > hitEnd;) {
                        if (!(e == hitEnd || e == block.size() || block[e] == ' ')) {
                            continue;
                        }
                        const std::size_t from = e == hitEnd ? hitEnd : hitEnd + 1;
                        const std::string suffix = block.substr(from, e - from);
                        const std::string directive = textDirective(
                            prefix, block.substr(hitBegin, hitEnd - hitBegin), suffix);
                        if (widest.empty()) {
                            widest = directive;
                        }
                        if (browserLanding(text, directive) == own) {
                            shortest = std::min(shortest, prefix.size() + suffix.size());
                        }
                    }
                }
                const std::string what = "seed " + std::to_string(seed) + ", line " +
                                         std::to_string(line.number) + ": " + line.fragment + "\n" +
                                         page;
                if (shortest == std::string::npos) {
                    EXPECT_EQ(line.fragment, widest) << what;
                    continue;
                }
                ASSERT_EQ(browserLanding(text, line.fragment), own) << what;
                const Directive parts = parseDirective(line.fragment);
                EXPECT_EQ(parts.prefix.size() + parts.suffix.size(), shortest) << what;
            }
        }
    }
}

// Markup passed over (no visible text wanted) leaves the state that
// following it for its visible text does, however it is cut into pieces.
TEST(MatchingLines, PassingOverMarkupEndsInTheSameState) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    const char* const pieces[] = {"<p>",
                                  "</p>",
                                  "<a href=\"x>y\" title='a\"b'>",
                                  "<b>",
                                  "<!-- ",
                                  "<!--",
                                  "<!-->",
                                  " -- ",
                                  "->",
                                  "-->",
                                  "<script>",
                                  "</SCRIPT >",
                                  "<style x=1>",
                                  "</style>",
                                  "<",
                                  ">",
                                  "\"",
                                  "'",
                                  "&amp;",
                                  "&#6",
                                  " ",
                                  "\n",
                                  "-",
                                  "/",
                                  "<!doctype html>",
                                  "<?x ?>",
                                  "text and more text ",
                                  "a<b c",
                                  "<i",
                                  "</",
                                  "<sTyLe"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int count = static_cast<int>(rng() % 120);
        for (int k = 0; k < count; ++k) {
            text += pieces[rng() % std::size(pieces)];
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        HtmlState passed;
        HtmlState followed;
        std::string visible;
        std::vector<std::int32_t> offsets;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t piece = rng() % 2 == 0 ? 1 + rng() % 8 : 1 + rng() % 300;
            const std::size_t size = std::min(text.size() - at, piece);
            followHtml(passed, data + at, size);
            followHtml(followed, data + at, size, &visible, &offsets);
            at += size;
            // What the state holds for the mode it is in.
            const std::string read = "seed " + std::to_string(seed) + ": " + text.substr(0, at);
            ASSERT_EQ(passed.mode, followed.mode) << read;
            if (passed.mode == HtmlState::Mode::Tag) {
                ASSERT_EQ(passed.name(), followed.name()) << read;
                ASSERT_EQ(passed.tagNameDone, followed.tagNameDone) << read;
                ASSERT_EQ(passed.closing, followed.closing) << read;
                ASSERT_EQ(passed.quote, followed.quote) << read;
            } else if (passed.mode == HtmlState::Mode::Comment) {
                ASSERT_EQ(passed.dashes, followed.dashes) << read;
            } else if (passed.mode == HtmlState::Mode::Raw) {
                ASSERT_EQ(passed.rawEnd, followed.rawEnd) << read;
                ASSERT_EQ(passed.rawMatched, followed.rawMatched) << read;
            }
        }
    }
}

// A page's lines counted past the ones kept (read from the markup's state
// at each hit) count as the kept ones (read from their visible text) do.
TEST(MatchingLines, LinesCountedAsTheyAreShown) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const char* const pieces[] = {"foo",
                                  "foo ",
                                  " foo",
                                  "<b>foo</b>",
                                  "<a href=\"foo\">",
                                  "</a>",
                                  "<!-- foo -->",
                                  "<!-->",
                                  "<script>foo</script>",
                                  "&amp;foo",
                                  "&foo",
                                  "fo&#111;",
                                  "<",
                                  ">",
                                  "\"",
                                  "-",
                                  " ",
                                  "\n",
                                  "\n",
                                  "x",
                                  "<p class='foo'>",
                                  "<f",
                                  "oo>",
                                  "&lt;foo",
                                  "amp",
                                  "&amp"};
    for (int round = 0; round < 300; ++round) {
        std::string page;
        for (std::size_t k = 0, count = pick(60); k < count; ++k) {
            page += pieces[pick(std::size(pieces))];
        }
        const FileLines kept = linesOf(page, {"foo", "amp"}, 0, true);
        const FileLines counted = linesOf(page, {"foo", "amp"}, kCountOnly, true);
        const std::string what = "seed " + std::to_string(seed) + ": " + page;
        EXPECT_EQ(counted.matchingLines, kept.matchingLines) << what;
        EXPECT_EQ(counted.hitsInMarkup, kept.hitsInMarkup) << what;
        EXPECT_EQ(static_cast<std::size_t>(kept.matchingLines), kept.lines.size()) << what;
    }
}

TEST(MatchingLines, CharacterReferencesAreReadAsAPageReadsThem) {
    const struct {
        const char* written;
        const char* shown;
    } cases[] = {
        // Named, with ";"; the older names also without it, and then the
        // longest such name that the letters begin with.
        {"&eacute; &eacute", "\xC3\xA9 \xC3\xA9"},
        {"&AMP;&AMP &Amp;", "&& &Amp;"},  // names are case-sensitive
        {"&copy2024 &notit; &notin;",
         "\xC2\xA9"
         "2024 \xC2\xAC"
         "it; \xE2\x88\x89"},
        {"&hellip &hellip;", "&hellip \xE2\x80\xA6"},  // a newer name needs its ";"
        {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},   // two code points
        {"&bogus; & x &;", "&bogus; & x &;"},          // unknown names stay as written
        // Numeric: decimal and hex, with digits and ";"; U+FFFD for none.
        {"&#65;&#x42;&#X43; &#x1F600;", "ABC \xF0\x9F\x98\x80"},
        {"&#0;&#xD800;&#x110000;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"&#65 &#;", "&#65 &#;"},
    };
    for (const auto& c : cases) {
        const FileLines lines = linesOf(std::string("foo ") + c.written + "\n", {"foo"}, 0, true);
        EXPECT_EQ(shown(lines), std::string("1:[foo] ") + c.shown) << c.written;
    }
}

TEST(MatchingLines, WhatIsKeptIsBounded) {
    // All lines asked for: the first kMaxKeptLines are kept, all counted.
    std::string many;
    for (std::size_t i = 0; i < kMaxKeptLines + 500; ++i)
        many += "foo\n";
    const FileLines capped = linesOf(many, {"foo"}, 0);
    EXPECT_EQ(capped.matchingLines, static_cast<std::int64_t>(kMaxKeptLines + 500));
    ASSERT_EQ(capped.lines.size(), kMaxKeptLines);
    EXPECT_EQ(capped.lines.back().number, static_cast<std::int64_t>(kMaxKeptLines));

    // Files kept for the page while their bytes fit the budget; from the
    // first that does not, only counts, whatever the later files' size.
    FileLines small = linesOf("foo\n", {"foo"});
    const std::size_t smallBytes = keptBytes(small);
    ASSERT_GT(smallBytes, 0u);
    std::size_t kept = kPageLinesBudget - smallBytes;
    keepWithinBudget(small, kept);
    EXPECT_EQ(kept, kPageLinesBudget);
    EXPECT_EQ(small.lines.size(), 1u);
    EXPECT_TRUE(small.error.empty());
    for (int file = 0; file < 2; ++file) {
        FileLines over = linesOf("foo\n", {"foo"});
        keepWithinBudget(over, kept);
        EXPECT_TRUE(over.lines.empty()) << file;
        EXPECT_EQ(over.matchingLines, 1) << file;
        EXPECT_EQ(over.error.rfind("lines not shown: ", 0), 0u) << over.error;
    }
    // Once the page is full, files are read to count their lines only.
    FileLines counted = linesOf("foo\n<b>foo</b>\n", {"foo"}, kCountOnly, true);
    EXPECT_TRUE(counted.lines.empty());
    EXPECT_EQ(counted.matchingLines, 2);
    keepWithinBudget(counted, kept);
    EXPECT_EQ(counted.error.rfind("lines not shown: ", 0), 0u) << counted.error;
    // A file whose lines could not be read keeps saying why.
    FileLines failed;
    failed.error = linesErrorText("gone");
    keepWithinBudget(failed, kept);
    EXPECT_EQ(failed.error, linesErrorText("gone"));
}

TEST(MatchingLines, AFileThatChangedSaysSo) {
    // Read to its end without the hit that qualified it.
    EXPECT_EQ(linesOf("nothing here\n", {"foo"}).error,
              "lines could not be read: the file changed after it was searched");
    // A read that fails.
    std::vector<const FixedStringMatcher*> matchers;
    FixedStringMatcher matcher;
    ASSERT_EQ(matcher.setSearchPattern(0, 0, "foo"), nullptr);
    matchers.push_back(&matcher);
    auto memory = std::make_unique<MemoryReader>("foo\nfoo\n");
    memory->failAfter = 0;
    LineSearcher gatherer;
    const FileLines failed = gatherFileLines(*memory, matchers, 0, false, gatherer);
    EXPECT_EQ(failed.error.rfind("lines could not be read: ", 0), 0u) << failed.error;
    EXPECT_TRUE(failed.lines.empty());
}

int buffersLeft = 0;
void* rationedBuffer(std::size_t size) {
    if (buffersLeft == 0) {
        return nullptr;
    }
    --buffersLeft;
    return std::malloc(size);
}

// Memory that runs out once the file has qualified, when the buffer must
// grow for a long line with a hit: the lines gathered so far are not all
// of them and say so, with ENOMEM, so that a reader short of memory hands
// the file to one that is not, as for its decision.
TEST(MatchingLines, LinesCutShortByMemorySaySo) {
    FixedStringMatcher matcher;
    ASSERT_EQ(matcher.setSearchPattern(0, 0, "gamma"), nullptr);
    const std::vector<const FixedStringMatcher*> matchers{&matcher};
    const std::string text = "gamma\n" + std::string(150000, 'y') + " gamma\n";
    LineSearcher searcher;
    searcher.setBufferFunction(rationedBuffer);
    buffersLeft = 1;  // the first buffer, but no larger one
    MemoryReader cut(text);
    const FileLines short_ = gatherFileLines(cut, matchers, 0, false, searcher);
    EXPECT_EQ(short_.readError, ENOMEM);
    EXPECT_EQ(short_.error, "lines could not be read: memory exhausted");

    buffersLeft = 4;
    MemoryReader whole(text);
    const FileLines all = gatherFileLines(whole, matchers, 0, false, searcher);
    EXPECT_EQ(all.readError, 0);
    EXPECT_EQ(all.error, "");
    EXPECT_EQ(all.matchingLines, 2);
}

TEST(LinesPage, FragmentLinksAndFoldersAreEncoded) {
    // Each part encoded, the characters that part a directive too.
    EXPECT_EQ(fragmentUrl("/d/a b.html", textDirective("a-b", "x-y, z&w", "c,d")),
              fileUrl("/d/a b.html") + "#:~:text=a%2Db-,x%2Dy%2C%20z%26w,-c%2Cd");
    EXPECT_EQ(textDirective("", "\xC3\xA9#", ""), "%C3%A9%23");
    EXPECT_EQ(textDirective("a", "b", ""), "a-,b");
    EXPECT_EQ(textDirective("", "b", "c"), "b,-c");
    const std::string separator(1, kPathSeparator);
    EXPECT_EQ(folderOf(separator + "d" + separator + "e" + separator + "f.txt"),
              separator + "d" + separator + "e");
}

class QuietSink : public ProgressSink {
public:
    void showStatus(const std::string&) override {}
    void setProgressRange(std::int64_t) override {}
    void setProgressPos(std::int64_t) override {}
    void drainMessages() override {}
    void skipped(const std::string&, const std::string&) override {}
};

// The whole job with lines, on real folders, through the fault-injecting
// environment, with one reading thread and with several.
class LinesJob : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        fs::create_directories(folder_);
        fs::create_directories(pages_);
        test::setVariable("TEMPDIR", test::utf8Path(pages_).c_str());
    }

    std::string run(const std::string& expression, int showLines, SearchFlags flags = 0) {
        TextList patterns;
        const PatternMode mode = splitPatternExpression(expression, patterns);
        SearchRequest request{patterns,
                              mode,
                              expression,
                              "*.htm; *.html; *.txt",
                              folder_.string(),
                              flags,
                              false,
                              addTitles_,
                              stop_,
                              sink_,
                              digits_,
                              warnings_,
                              launcher_};
        request.threads = GetParam();
        request.byteRules = byteRules_;
        request.environment = &environment;
        request.showLines = showLines;
        request.results = &results;
        SearchOutcome outcome;
        runSearchJob(request, outcome);
        EXPECT_TRUE(warnings_.warnings.empty());
        return test::readFileOrEmpty(pages_ / "$RES$1.html");
    }

    class Results : public ResultSink {
    public:
        void fileQualified(const std::string& path) override { log += "Q " + path + "\n"; }
        void linesFound(const std::string& path, const FileLines& lines) override {
            log +=
                "L " + path + " " + std::to_string(lines.matchingLines) + " " + lines.error + "\n";
            found[path] = std::to_string(lines.matchingLines) + " " + shown(lines) + lines.error;
        }
        std::string log;
        std::map<std::string, std::string> found;  // per path: count, shown lines, error
    } results;

    test::SavedEnvironment savedTempDir_{"TEMPDIR"};
    test::ScratchFolder scratch_{"korvalin-lines"};
    const fs::path folder_ = scratch_ / "docs";
    const fs::path pages_ = scratch_ / "pages";
    test::FaultyEnvironment environment;
    QuietSink sink_;
    test::RecordingWarnings warnings_;
    test::RecordingLauncher launcher_;
    test::MemoryNameDigits digits_{'0'};
    StopToken stop_;
    int addTitles_ = 0;
    bool byteRules_ = false;
};

TEST_P(LinesJob, ThePageShowsEachFilesLinesEscapedAndLinked) {
    test::writeFile(folder_ / "a.txt", "no\n<b>foo</b> & more\n");
    test::writeFile(folder_ / "b.html", "<p>x\n<i>say foo-bar</i>\n");
    test::writeFile(folder_ / "c.txt", "nothing\n");
    const std::string page = run("foo", 10);
    const std::string a = (folder_ / "a.txt").string();
    const std::string b = (folder_ / "b.html").string();
    EXPECT_NE(page.find("<h1>2 documents found</h1>"), std::string::npos);
    EXPECT_NE(
        page.find("<tr><th>2</th><td>&lt;b&gt;<mark>foo</mark>&lt;/b&gt; &amp; more</td></tr>"),
        std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr><th><a href=\"" + fileUrl(b) +
                        "#:~:text=foo,-%2Dbar\">2</a></th><td>say <mark>foo</mark>-bar</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<a class=\"folder\" href=\"" + fileUrl(folder_.string()) + "\">"),
              std::string::npos);
    EXPECT_EQ(page.find("c.txt"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);  // no script, nothing from elsewhere
    EXPECT_EQ(page.find("http"), std::string::npos);
    // Each file's lines come right after it, in the order of the page.
    const std::string forA = "Q " + a + "\nL " + a + " 1 \n";
    const std::string forB = "Q " + b + "\nL " + b + " 1 \n";
    EXPECT_TRUE(results.log == forA + forB || results.log == forB + forA) << results.log;
}

// An HTML page whose hits all lie inside its markup qualifies, shows no
// line and says how many hits it has there; one with hits in both shows
// the lines of its visible text and counts the rest.
TEST_P(LinesJob, HitsInsideMarkupAreCountedNotShown) {
    test::writeFile(folder_ / "index.html",
                    "<ul>\n<li><a href=\"library/_thread.html#x\">x</a></li>\n"
                    "<li><a href=\"thread.html\" title=\"thread\">y</a></li>\n</ul>\n");
    test::writeFile(folder_ / "both.html",
                    "<p><a href=\"thread.html\">thread</a></p>\n<!-- thread -->\n"
                    "<p>one thread more</p>\n");
    const std::string page = run("thread", 10);
    const std::string index = (folder_ / "index.html").string();
    const std::string both = (folder_ / "both.html").string();
    EXPECT_NE(page.find("<h1>2 documents found</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<p>2 matching lines for <code>thread</code></p>"), std::string::npos);
    EXPECT_NE(page.find("<p>No hit in the visible text; 3 hits inside markup</p>\r\n</section>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<p>2 matching lines; 2 more hits inside markup</p>\r\n<table>\r\n<tr><th>"
                        "<a href=\"" +
                        fileUrl(both) + "#:~:text=thread\">1</a></th><td><mark>thread</mark></td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("#:~:text=one-,thread\">3</a></th><td>one <mark>thread</mark> more</td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("href=&quot;"), std::string::npos) << page;  // no markup as text
    EXPECT_EQ(results.found[index], "0 ");
    EXPECT_EQ(results.found[both], "2 1:[thread] | 3:one [thread] more");
}

// With Add Titles, the page with lines carries the titles the plain page
// does: decoded from a declared charset, or with the byte rules as bytes.
TEST_P(LinesJob, TitlesAreTheOnesOfThePlainPage) {
    test::writeFile(folder_ / "cp.html",
                    "<meta charset=windows-1251><title>\xCF\xF0\xE8</title>\nfoo\n");
    addTitles_ = 1;
    const auto between = [](const std::string& page, const std::string& open,
                            const std::string& close) {
        const std::size_t begin = page.find(open);
        const std::size_t end = page.find(close, begin + open.size());
        return begin == std::string::npos || end == std::string::npos
                   ? std::string("(none)")
                   : page.substr(begin + open.size(), end - begin - open.size());
    };
    for (const bool bytes : {false, true}) {
        byteRules_ = bytes;
        digits_.digit = '0';
        const std::string plain = between(run("foo", -1), "</I></TD><TD>", "</TD></TR>");
        digits_.digit = '0';
        const std::string withLines = between(run("foo", 10), "folder</a></h2>\r\n<p>", "</p>");
        EXPECT_EQ(withLines, plain) << (bytes ? "bytes" : "decoded");
        EXPECT_EQ(plain == "\xD0\x9F\xD1\x80\xD0\xB8", !bytes) << plain;  // "При"
    }
}

TEST_P(LinesJob, LinesComeFromTheReadThatDecides) {
    // The hit lies beyond the first read, where the decision comes; the
    // lines are gathered in the same read, so a file that would change on
    // a rewind or on a second open gives its lines all the same.
    std::string filler;
    for (int i = 0; i < 20000; ++i) {
        filler += "line\n";
    }
    test::writeFile(folder_ / "gone.txt", filler + "foo\n");
    test::writeFile(folder_ / "short.txt", filler + "foo\n");
    environment.changeAtRewind("gone.txt", "", ESPIPE);
    environment.changeFromOpen("gone.txt", 2, "", ENOENT);
    environment.changeAtRewind("short.txt", "");
    // A read that fails after the decision costs the lines, with the
    // reason; one that fails before it, the file.
    test::writeFile(folder_ / "bad.txt", "foo\n");
    environment.failReads("bad.txt", EIO, 2);  // the decision comes with the first read
    test::writeFile(folder_ / "early.txt", filler + "foo\n");
    environment.failReads("early.txt", EIO, 2);
    // Decided past what the searcher holds back: its lines are read again.
    test::writeFile(folder_ / "late.txt", filler + filler + filler + filler + "foo\n");
    const std::string page = run("foo", 10);
    for (const auto& [name, number] : {std::pair<const char*, const char*>{"gone.txt", "20001"},
                                       {"short.txt", "20001"},
                                       {"late.txt", "80001"}}) {
        const std::string path = (folder_ / name).string();
        EXPECT_NE(results.log.find("L " + path + " 1 \n"), std::string::npos) << results.log;
        EXPECT_NE(results.found[path].find(number), std::string::npos) << results.found[path];
    }
    EXPECT_NE(results.log.find("L " + (folder_ / "bad.txt").string() +
                               " 1 lines could not be read: " + systemErrorText(EIO)),
              std::string::npos)
        << results.log;
    EXPECT_EQ(results.log.find("Q " + (folder_ / "early.txt").string()), std::string::npos)
        << results.log;
    EXPECT_NE(page.find("early.txt"), std::string::npos) << "listed among the files not searched";
}

// However the decision went (one survey for every pattern, or the
// patterns' own matchers; decided in its first read or later), the lines
// are those of the whole file.
TEST_P(LinesJob, LinesAreThoseOfTheWholeFile) {
    std::string crossing;  // a hit on the line that spans the first read's end
    while (crossing.size() < 32760) {
        crossing += "line " + std::to_string(crossing.size()) + "\n";
    }
    crossing += "crossing foo bar here\n";
    std::string many = "first foo\n";  // a hit at the start, then every 40 lines
    for (int i = 1; i < 20000; ++i) {
        many += i % 40 == 0 ? "a foo and a bar\n" : "text " + std::to_string(i) + "\n";
    }
    std::string page = "<p>foo</p>\n";  // a tag and a comment open across the first read's end
    while (page.size() < 32700) {
        page += "<p class=\"x\">text &amp; more</p>\n";
    }
    page += "<a href=\"" + std::string(200, 'h') + "\">foo link</a> <!-- bar\n-->foo\n";
    const std::map<std::string, std::string> files = {
        {"small.txt", "x\nfoo one\nbar\nfoo two\n"},
        {"crossing.txt", "bar foo\n" + crossing + "last foo\n"},
        {"many.txt", many},
        {"page.html", page},
        // For all of them: lines of the first pattern before the deciding one.
        {"late.txt", "foo a\nfoo b\nx\nbar\n"},
    };
    for (const auto& [name, text] : files) {
        test::writeFile(folder_ / name, text);
    }
    struct Case {
        const char* expression;
        SearchFlags flags;
    };
    // Word keeps the survey out: the patterns are then read one by one.
    for (const Case& c : {Case{"foo", 0}, Case{"foo|bar", 0}, Case{"foo&bar", 0},
                          Case{"foo|bar", kFlagWholeWord}, Case{"foo&bar", kFlagWholeWord}}) {
        results.found.clear();
        run(c.expression, 0, c.flags);
        TextList patterns;
        splitPatternExpression(c.expression, patterns);
        std::vector<std::string> texts;
        for (int i = 0; i < patterns.count(); ++i) {
            texts.push_back(patterns[i].text);
        }
        for (const auto& [name, text] : files) {
            const FileLines expected = linesOf(text, texts, 0, isHtmlFileName(name), c.flags);
            const std::string path = (folder_ / name).string();
            ASSERT_EQ(results.found.count(path), 1u) << c.expression << " " << name;
            EXPECT_EQ(results.found[path], std::to_string(expected.matchingLines) + " " +
                                               shown(expected) + expected.error)
                << c.expression << " " << name;
        }
    }
}

// A file decoded from UTF-16 gives the decoded lines, also where the
// deciding read's bytes are taken over.
TEST_P(LinesJob, DecodedFilesGiveDecodedLines) {
    const auto utf16 = [](const std::string& text) {
        std::string wide = "\xFF\xFE";
        for (const char c : text) {
            wide += c;
            wide += '\0';
        }
        return wide;
    };
    test::writeFile(folder_ / "wide.txt", utf16("x foo\r\ny\r\nbar foo\r\n"));
    // Decoded beyond the deciding scan's first read: the read goes on
    // through the same decoder.
    std::string lines;
    for (int i = 0; i < 20000; ++i) {
        lines += "line\r\n";
    }
    test::writeFile(folder_ / "long.txt", utf16("x foo\r\n" + lines + "bar foo\r\n"));
    const std::pair<const char*, const char*> cases[] = {
        {"foo", "2 1:x [foo] | 3:bar [foo]"},
        {"foo|bar", "2 1:x [foo] | 3:[bar] [foo]"},
        {"bar&foo", "2 1:x [foo] | 3:[bar] [foo]"},
    };
    for (const auto& [expression, expected] : cases) {
        results.found.clear();
        run(expression, 0);
        EXPECT_EQ(results.found[(folder_ / "wide.txt").string()], expected) << expression;
        std::string far = expected;
        far.replace(far.find("| 3:"), 4, "| 20002:");
        EXPECT_EQ(results.found[(folder_ / "long.txt").string()], far) << expression;
    }
}

TEST_P(LinesJob, WithoutLinesThePageIsThePlainOne) {
    test::writeFile(folder_ / "a.txt", "foo\n");
    const std::string page = run("foo", -1);
    EXPECT_EQ(page.rfind("<HTML>\r\n<META charset=\"utf-8\">\r\n<BODY>\r\n", 0), 0u);
    EXPECT_EQ(results.log.find("L "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Threads, LinesJob, ::testing::Values(1, 3));

}  // namespace
}  // namespace korvalin
