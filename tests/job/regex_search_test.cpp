// Regular-expression searches end to end: random expressions over a small
// alphabet, with Ignore Case, Word, any-of and all-of, against a reference
// that runs RE2 itself on each line alone (and, for Word, on every stretch
// of the line between two non-word characters), on every thread count; the
// files and the numbers of their matching lines must agree. And a pattern
// RE2 refuses searches nothing.
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "job/matching_lines.h"
#include "job/search_job.h"
#include "tests/engine/engine_model.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// The text's characters: ASCII and non-ASCII letters (with the Kelvin sign
// and the long s, which RE2 folds with k and s), digits, "_", and non-word
// characters.
const std::vector<std::string> kTextAlphabet = {
    "a",        "b",        "A",        "B", "k", "K", "s", "S", "\xE2\x84\xAA",
    "\xC5\xBF", "\xC3\xA9", "\xC3\x89", "_", "1", " ", " ", "-", "\xC2\xB7"};

// Word characters of that alphabet, by the fixed search's rule.
bool isWordCharacter(const std::string& c) {
    // Only the three non-word entries of kTextAlphabet are excluded, so digits, "_" and every
    // letter, ASCII or not, count as word characters; the Word reference splits lines only at
    // those three.
    return c != " " && c != "-" && c != "\xC2\xB7";
}

// The characters of a line of the alphabet, as their byte strings.
std::vector<std::string> characters(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < line.size();) {
        const auto lead = static_cast<unsigned char>(line[i]);
        // A UTF-8 lead byte from 0xE0 up starts a three-byte character and one from 0xC0 up a
        // two-byte one; anything lower is taken as a single byte. For example a lead of 0xC3
        // yields two bytes, so the next character begins two bytes on.
        const std::size_t n = lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

// The expected outcome of one pattern on one line, worked out by RE2 directly and not by the
// search under test.
class Reference {
public:
    Reference(const std::string& pattern, bool ignoreCase, bool word)
        : word_(word), re_(pattern, options(ignoreCase)) {}
    bool ok() const { return re_.ok(); }

    bool holds(const std::string& line) const {
        if (!word_) {
            // Without Word, a match anywhere in the line is enough.
            return RE2::PartialMatch(line, re_);
        }
        const std::vector<std::string> chars = characters(line);
        // Offsets are the byte positions of character boundaries: offsets[i] is where character i
        // starts and offsets.back() is the line's length, so the stretch between boundaries s and
        // e is line.substr(offsets[s], offsets[e] - offsets[s]).
        std::vector<std::size_t> offsets{0};
        for (const std::string& c : chars) {
            offsets.push_back(offsets.back() + c.size());
        }
        // Word tries every stretch that starts at the line start or just after a non-word
        // character and ends at the line end or just before one, and RE2 must match the whole
        // stretch. For "ab-ks" the starts are 0 and 3 and the ends 2 and 5, giving "ab", "ab-ks"
        // and "ks"; a stretch may span non-word characters.
        for (std::size_t s = 0; s <= chars.size(); ++s) {
            if (s > 0 && isWordCharacter(chars[s - 1])) {
                continue;
            }
            for (std::size_t e = s; e <= chars.size(); ++e) {
                if (e < chars.size() && isWordCharacter(chars[e])) {
                    continue;
                }
                if (RE2::FullMatch(line.substr(offsets[s], offsets[e] - offsets[s]), re_)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // Ignore Case turns off RE2's case sensitivity; error logging is off, so a refused pattern
    // prints nothing and is caught through ok() instead.
    static RE2::Options options(bool ignoreCase) {
        RE2::Options o;
        o.set_case_sensitive(!ignoreCase);
        o.set_log_errors(false);
        return o;
    }
    bool word_;
    RE2 re_;
};

// A random expression over the alphabet: literals (runs of them become the
// literal searched first), classes, groups with alternatives, repetitions,
// and with `anchors` line anchors.
std::string randomExpression(std::mt19937& rng, bool anchors) {
    static const char* const atoms[] = {
        "a",    "b",   "k",   "s",     "\xC3\xA9", "ab",           "ks",  "sa", ".", "[ab]",
        "[^a]", "\\w", "\\d", "(a|b)", "(ab|k)",   "(s|\xC3\xA9)", "\\-", "K",  "S"};
    static const char* const repeats[] = {"", "", "", "*", "+", "?", "{2}"};
    std::string expression = anchors && rng() % 4 == 0 ? "^" : "";
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
        expression += atoms[rng() % (sizeof(atoms) / sizeof(atoms[0]))];
        expression += repeats[rng() % (sizeof(repeats) / sizeof(repeats[0]))];
    }
    if (anchors && rng() % 4 == 0) {
        expression += "$";
    }
    return expression;
}

// Accepts and discards every progress call.
class QuietProgress : public ProgressSink {
public:
    void showStatus(const std::string&) override {}
    void setProgressRange(std::int64_t) override {}
    void setProgressPos(std::int64_t) override {}
    void drainMessages() override {}
    void skipped(const std::string&, const std::string&) override {}
};

// Collects the reported line numbers per path. linesFound appends, so several reports for one file
// add up in arrival order; fileQualified is ignored.
class LineRecorder : public ResultSink {
public:
    void fileQualified(const std::string& /*path*/) override {}
    void linesFound(const std::string& path, const FileLines& lines) override {
        std::vector<std::int64_t>& numbers = lines_[path];
        for (const ShownLine& line : lines.lines) {
            numbers.push_back(line.number);
        }
    }
    std::map<std::string, std::vector<std::int64_t>> lines_;
};

TEST(RegexSearch, RandomExpressionsAgreeWithTheReferenceOnEveryThreadCount) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    test::ScratchFolder scratch{"korvalin-regex"};
    const fs::path root = fs::path(scratch.path()) / "tree";
    std::vector<std::string> texts;
    // Twenty-four files of zero to five lines, each of zero to eight alphabet characters, are
    // shared by all forty rounds; one line in four ends in CR LF and one file in eight gets a
    // Ctrl-Z tail.
    for (int f = 0; f < 24; ++f) {
        std::string text;
        const int lines = static_cast<int>(rng() % 6);
        for (int l = 0; l < lines; ++l) {
            const int length = static_cast<int>(rng() % 9);
            for (int c = 0; c < length; ++c) {
                text += kTextAlphabet[rng() % kTextAlphabet.size()];
            }
            text += rng() % 4 == 0 ? "\r\n" : "\n";
        }
        if (rng() % 8 == 0) {
            text +=
                "ab\x1A"
                "ab\n";  // Ctrl-Z ends the text
        }
        texts.push_back(text);
        // The names run from f100 to f123 and are all three digits long, so sorting the reported
        // paths gives the same order as expectedFiles, which is built by file index.
        test::writeFile(root / ("f" + std::to_string(100 + f) + ".txt"), text);
    }
    int found = 0;
    for (int round = 0; round < 40; ++round) {
        const bool ignoreCase = rng() % 2 == 0;
        const bool word = rng() % 3 == 0;
        const int count = 1 + static_cast<int>(rng() % 3);
        const bool anyOf = rng() % 2 == 0;
        std::vector<std::string> patterns;
        std::string expression;
        for (int p = 0; p < count; ++p) {
            // Word rounds get no anchors, because anchors is passed as !word.
            patterns.push_back(randomExpression(rng, !word));
            expression += (p > 0 ? (anyOf ? "|" : "&") : "") + patterns.back();
        }
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + (ignoreCase ? " -i" : "") +
                                  (word ? " -w" : "") + " expression " + expression;
        // The reference: files and their matching lines (a line matches
        // when any pattern does).
        std::vector<std::unique_ptr<Reference>> references;
        for (const std::string& p : patterns) {
            references.push_back(std::make_unique<Reference>(p, ignoreCase, word));
            // Every generated pattern must compile; a refusal ends the test here, and the message
            // names the seed and round.
            ASSERT_TRUE(references.back()->ok()) << where;
        }
        std::vector<std::string> expectedFiles;
        std::map<std::string, std::vector<std::int64_t>> expectedLines;
        for (std::size_t f = 0; f < texts.size(); ++f) {
            // Lines come from model::textMode's rendering of the file, split at each LF. A last
            // line with no LF still counts, because find's npos is clamped to the text size. A
            // final LF adds no empty line, because begin then equals the size.
            const std::string text = model::textMode(texts[f]);
            std::vector<bool> seen(patterns.size(), false);
            std::vector<std::int64_t> numbers;
            std::int64_t number = 0;
            for (std::size_t begin = 0; begin < text.size();) {
                const std::size_t lf = std::min(text.find('\n', begin), text.size());
                const std::string line = text.substr(begin, lf - begin);
                ++number;
                bool any = false;
                for (std::size_t p = 0; p < patterns.size(); ++p) {
                    if (references[p]->holds(line)) {
                        seen[p] = true;
                        any = true;
                    }
                }
                if (any) {
                    numbers.push_back(number);
                }
                begin = lf + 1;
            }
            const bool qualifies =
                anyOf ? std::any_of(seen.begin(), seen.end(), [](bool b) { return b; })
                      : std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
            if (qualifies) {
                const std::string path = (root / ("f" + std::to_string(100 + f) + ".txt")).string();
                expectedFiles.push_back(path);
                expectedLines[path] = numbers;
            }
        }
        // Counts the rounds where at least one file qualifies; the check after the loop needs at
        // least one, so the random setup cannot pass without ever finding anything.
        found += expectedFiles.empty() ? 0 : 1;
        for (const int threads : {1, 2, 4}) {
            TextList split;
            // The third argument splits in regular-expression mode. The count must equal the
            // number of joined patterns, so the "|" inside group atoms must not split a pattern.
            const PatternMode mode = splitPatternExpression(expression, split, true);
            ASSERT_EQ(split.count(), count) << where;
            StopToken stop;
            QuietProgress progress;
            test::RecordingWarnings warnings;
            test::RecordingLauncher launcher;
            const int addTitles = 0;
            test::MemoryNameDigits nameDigit{'3'};
            // Ignore Case and Word go to the search as flags, matching the options the references
            // were built with.
            const SearchFlags flags =
                (ignoreCase ? kFlagIgnoreCase : 0) | (word ? kFlagWholeWord : 0);
            SearchRequest request{split,     mode,     expression, "*.txt", root.string(),
                                  flags,     false,    addTitles,  stop,    progress,
                                  nameDigit, warnings, launcher};
            request.threads = threads;
            request.writePage = false;
            request.regularExpressions = true;
            request.showLines = 0;
            LineRecorder recorder;
            request.results = &recorder;
            SearchOutcome outcome;
            runSearchJob(request, outcome);
            // Sorting makes the file comparison ignore the order in which files are reported. The
            // line map must match exactly, so a file that does not qualify must report no lines.
            std::sort(outcome.files.begin(), outcome.files.end());
            EXPECT_EQ(outcome.files, expectedFiles) << where << " threads " << threads;
            EXPECT_EQ(recorder.lines_, expectedLines) << where << " threads " << threads;
            EXPECT_TRUE(warnings.warnings.empty()) << where;
        }
    }
    EXPECT_GT(found, 0) << "seed " << seed << ": no round found a file";
}

TEST(RegexSearch, RefusedPatternSearchesNothing) {
    test::ScratchFolder scratch{"korvalin-regex-bad"};
    const fs::path root = fs::path(scratch.path());
    test::writeFile(root / "a.txt", "abc\n");
    // The first piece is valid and the second has an unclosed group, so one refused piece has to
    // fail the whole search.
    const std::string expression = "abc|ab(c";
    TextList patterns;
    const PatternMode mode = splitPatternExpression(expression, patterns, true);
    StopToken stop;
    QuietProgress progress;
    test::RecordingWarnings warnings;
    test::RecordingLauncher launcher;
    const int addTitles = 0;
    test::MemoryNameDigits nameDigit{'3'};
    SearchRequest request{patterns,  mode, expression, "*.txt",   root.string(), 0,       false,
                          addTitles, stop, progress,   nameDigit, warnings,      launcher};
    request.regularExpressions = true;
    SearchOutcome outcome;
    runSearchJob(request, outcome);
    const std::string message = "the regular expression 'ab(c' is not valid at character 3";
    // rfind from position 0 is a prefix test: the failure must start with the message and may go
    // on after it.
    EXPECT_EQ(outcome.failure.rfind(message, 0), 0u) << outcome.failure;
    ASSERT_EQ(warnings.warnings.size(), 1u);
    // The single warning is the failure text itself.
    EXPECT_EQ(warnings.warnings[0], outcome.failure);
    EXPECT_TRUE(outcome.files.empty());
    EXPECT_TRUE(launcher.opened.empty());
    // The digit keeps its starting '3', so no result page name was taken.
    EXPECT_EQ(nameDigit.digit, '3');  // no page
}

}  // namespace
}  // namespace korvalin
