// Fuzz target: the engine against the plain model on fuzzer-chosen
// keywords, texts, options and read sizes. Both the keyword-set search
// (leftmost, then longest occurrence) and the line count must agree exactly,
// and so must the decision of several keywords at once, with and without
// their survey.
//
// Input: one option byte (bit 0 Ignore Case, bit 1 Word, bits 2-4 read size,
// bit 5 stretch the text into lines longer than a small buffer limit), the
// pattern (LF separates keywords) up to the first NUL byte, then the text.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/decision_sink.h"
#include "engine/fixed_string_matcher.h"
#include "engine/keyword_set.h"
#include "engine/match_sink.h"
#include "engine/pattern_survey.h"
#include "fuzz/engine/fuzz_model.h"
#include "fuzz/engine/memory_read.h"

namespace {

using korvalin::fuzzing::MemoryText;
using korvalin::fuzzing::readSize;

[[noreturn]] void mismatch(const char* what, long got, long want) {
    std::fprintf(stderr, "%s: engine %ld, model %ld\n", what, got, want);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvalin;
    fuzzing::Input input;
    if (!fuzzing::splitInput(data, size, &input)) {
        return 0;
    }
    const std::uint8_t options = input.options;
    const std::string& pattern = input.pattern;
    std::string& text = input.text;
    const int ignoreCase = options & 1;
    const int wholeWord = (options >> 1) & 1;
    static const std::size_t kReadSizes[] = {0, 1, 2, 3, 7, 64, 1000, 4097};
    readSize = kReadSizes[(options >> 2) & 7];
    const bool stretch = (options >> 5) & 1;
    if (stretch && readSize != 0 && readSize < 1000) {
        readSize = 1000;  // tiny reads of long lines only cost time here
    }
    if (stretch && !text.empty()) {
        while (text.size() < 20000) {
            text += text;
        }
    }

    // The keyword set on the whole text.
    FixedStringMatcher matcher;
    matcher.setByteRules(true);  // the byte model's rules (fuzz_unicode covers the others)
    if (matcher.setSearchPattern(ignoreCase, wholeWord, pattern.c_str()) != nullptr) {
        return 0;  // no memory: not a finding
    }
    const fuzzing::ModelAnswer want =
        fuzzing::modelAnswer(pattern, text, ignoreCase != 0, wholeWord != 0);
    KeywordMatch match{};
    const auto* textBytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* got =
        searchKeywordSet(matcher.keywordSet(), textBytes, text.size(), &match);
    if ((got != nullptr) != want.found) {
        mismatch("found", got != nullptr, want.found);
    }
    if (got != nullptr) {
        if (static_cast<std::size_t>(got - textBytes) != want.start) {
            mismatch("start", got - textBytes, static_cast<long>(want.start));
        }
        if (static_cast<std::size_t>(match.matchLength) != want.length) {
            mismatch("length", match.matchLength, static_cast<long>(want.length));
        }
        if (match.keywordIndex != want.index) {
            mismatch("index", match.keywordIndex, want.index);
        }
    }

    // The line count, with the chosen read sizes and, for stretched texts,
    // a buffer limit that the lines exceed.
    LineSearcher scanner;
    scanner.setFrontLimit(stretch ? 8192 : kDefaultFrontLimit);
    MemoryText file(text);
    const int lines = scanFile(scanner, file, matcher).lines;
    const int wantLines = want.lines;
    if (lines != wantLines) {
        mismatch("lines", lines, wantLines);
    }
    file.rewind();
    if (scanFile(scanner, file, matcher, ScanMode::FirstMatch).lines != (wantLines > 0 ? 1 : 0)) {
        mismatch("any line", !wantLines, wantLines > 0);
    }

    // Every keyword as a pattern of its own, decided together in one read
    // as a search of several strings decides them, with and without the
    // survey of them all: any-of finds the first keyword the model finds,
    // all-of every keyword it finds.
    std::vector<std::string> keywords;
    for (std::size_t from = 0;;) {
        const std::size_t lf = pattern.find('\n', from);
        keywords.push_back(pattern.substr(from, lf - from));
        if (lf == std::string::npos) {
            break;
        }
        from = lf + 1;
    }
    if (keywords.size() < 2) {
        return 0;
    }
    std::vector<std::unique_ptr<FixedStringMatcher>> owned;
    std::vector<const FixedStringMatcher*> matchers;
    std::vector<bool> holds;
    for (const std::string& keyword : keywords) {
        owned.push_back(std::make_unique<FixedStringMatcher>());
        owned.back()->setByteRules(true);
        if (owned.back()->setSearchPattern(ignoreCase, wholeWord, keyword.c_str()) != nullptr) {
            return 0;
        }
        matchers.push_back(owned.back().get());
        holds.push_back(fuzzing::modelAnswer(keyword, text, ignoreCase != 0, wholeWord != 0).lines >
                        0);
    }
    PatternSurvey survey;
    const bool surveyed =
        PatternSurvey::fits(keywords) && survey.compile(ignoreCase, wholeWord, keywords) == nullptr;
    const PatternSurvey* const withSurvey = surveyed ? &survey : nullptr;
    for (const PatternSurvey* used : {withSurvey, static_cast<const PatternSurvey*>(nullptr)}) {
        for (const SurveyGoal goal : {SurveyGoal::FirstPattern, SurveyGoal::EveryPattern}) {
            DecisionSink sink(matchers, used);
            sink.begin(goal);
            file.rewind();
            SearchSinks sinks;
            sinks.deciding = &sink;
            if (scanner.search(file, sinks).failure != nullptr) {
                return 0;
            }
            // Any-of: up to the first keyword the text holds; what it saw
            // after that does not count.
            bool before = false;  // a keyword before this one holds
            for (std::size_t k = 0; k < keywords.size(); ++k) {
                if ((goal == SurveyGoal::EveryPattern || !before) &&
                    sink.state().seen(k) != holds[k]) {
                    mismatch(used != nullptr ? "surveyed keyword" : "decided keyword",
                             sink.state().seen(k), holds[k]);
                }
                before = before || holds[k];
            }
        }
    }
    return 0;
}
