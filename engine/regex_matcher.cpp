// The regular-expression matcher: RE2 programs for a line alone and for a
// block of lines, the Word rule as a wrapper around the pattern, and the
// required literal looked for first.
#include "engine/regex_matcher.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/fixed_string_matcher.h"
#include "engine/keyword_set.h"
#include "engine/last_byte.h"
#include "engine/regex_literal.h"

namespace korvalin {

namespace {

// Word characters as the fixed search counts them, as an RE2 class body.
constexpr const char* kUnicodeWordClass = "\\pL\\pM\\p{Nd}_";
constexpr const char* kAsciiWordClass = "0-9A-Za-z_";

// The pattern as a group that nothing in it can leave: quoting left open
// at its end is closed first.
std::string grouped(const std::string& pattern, bool capture) {
    std::string closed = pattern;
    if (pattern.find("\\Q") != std::string::npos) {
        closed += "\\E";
    }
    return (capture ? "(" : "(?:") + closed + ")";
}

// A match of the pattern with no word character on either side of it, the
// pattern's match as group 1.
std::string wordWrapped(const std::string& pattern, bool byteRules) {
    const std::string notWord =
        std::string("[^") + (byteRules ? kAsciiWordClass : kUnicodeWordClass) + "]";
    return "(?:^|" + notWord + ")" + grouped(pattern, true) + "(?:$|" + notWord + ")";
}

RE2::Options optionsFor(const RegexRules& rules) {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_never_nl(true);  // a match never holds a line end
    options.set_case_sensitive(!rules.ignoreCase);
    if (rules.byteRules) {
        options.set_encoding(RE2::Options::EncodingLatin1);
    }
    return options;
}

// The 1-based character position of RE2's error argument in the pattern.
std::size_t problemPosition(const std::string& pattern, const std::string& argument,
                            bool byteRules) {
    std::size_t offset = argument.empty() ? pattern.size() : pattern.find(argument);
    if (offset == std::string::npos) {
        offset = 0;
    }
    if (argument.empty() && offset > 0) {
        --offset;  // a trailing backslash: the last character
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(pattern[i]);
        characters += byteRules || (byte & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters + 1;
}

bool fillProblem(const RE2& re, const std::string& pattern, const RegexRules& rules,
                 RegexProblem* problem) {
    if (re.ok()) {
        return true;
    }
    if (problem != nullptr) {
        problem->message = re.error();
        std::string argument = re.error_arg();
        if (re.error_code() == RE2::ErrorMissingParen) {
            // RE2 names the whole pattern: the last "(" is the one left open.
            const std::size_t open = pattern.rfind('(');
            argument = open != std::string::npos ? pattern.substr(open) : argument;
        }
        problem->position = problemPosition(pattern, argument, rules.byteRules);
    }
    return false;
}

re2::StringPiece pieceOf(const std::uint8_t* begin, const std::uint8_t* end) {
    return re2::StringPiece(reinterpret_cast<const char*>(begin),
                            static_cast<std::size_t>(end - begin));
}

const std::uint8_t* bytesOf(const re2::StringPiece& piece) {
    return reinterpret_cast<const std::uint8_t*>(piece.data());
}

}  // namespace

const char kInvalidRegularExpression[] = "invalid regular expression";

// The pattern as RE2 runs it over one line, and over a block of lines
// (null when the pattern must see each line alone).
class RegexMatcher::Programs {
public:
    Programs(const std::string& pattern, const RegexRules& rules, bool singleLines)
        : line(rules.wholeWord ? wordWrapped(pattern, rules.byteRules) : pattern,
               optionsFor(rules)) {
        if (!singleLines) {
            const std::string body =
                rules.wholeWord ? wordWrapped(pattern, rules.byteRules) : grouped(pattern, false);
            block = std::make_unique<RE2>("(?m)" + body, optionsFor(rules));
        }
    }
    RE2 line;
    std::unique_ptr<RE2> block;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;

bool checkRegularExpression(const std::string& pattern, const RegexRules& rules,
                            RegexProblem* problem) {
    try {
        const RE2 re(pattern, optionsFor(rules));
        return fillProblem(re, pattern, rules, problem);
    } catch (const std::bad_alloc&) {
        if (problem != nullptr) {
            problem->message = kMemoryExhausted;
            problem->position = 1;
        }
        return false;
    }
}

std::unique_ptr<RegexMatcher> RegexMatcher::compile(const std::string& pattern,
                                                    const RegexRules& rules,
                                                    ArenaChunkFunction chunkFunction,
                                                    const char** failure, RegexProblem* problem) {
    *failure = nullptr;
    try {
        // The pattern alone first: what RE2 says of it names the user's text.
        if (!checkRegularExpression(pattern, rules, problem)) {
            return nullptr;
        }
        std::unique_ptr<RegexMatcher> matcher(new RegexMatcher);
        matcher->rules_ = rules;
        matcher->programs_ = std::make_unique<Programs>(pattern, rules, needsSingleLines(pattern));
        const Programs& programs = *matcher->programs_;
        if (!programs.line.ok() || (programs.block && !programs.block->ok())) {
            // The wrappers grew past RE2's memory budget.
            fillProblem(programs.line.ok() ? *programs.block : programs.line, pattern, rules,
                        problem);
            return nullptr;
        }
        *failure = matcher->compileLiteral(pattern, chunkFunction);
        if (*failure != nullptr) {
            return nullptr;
        }
        return matcher;
    } catch (const std::bad_alloc&) {
        *failure = kMemoryExhausted;
        return nullptr;
    }
}

// The literal for the fixed-string matcher. Under Ignore Case it must find
// every line RE2 may match: with the byte rules RE2 folds Latin-1 letters
// too, so only an ASCII stretch is taken; with the text rules an ASCII k
// or s also matches the Kelvin sign or the long s, which the fixed search
// keeps to their ASCII cases: a line holding one of those two goes to RE2
// as well (`rare` gets them, one a line), as they are all but absent from
// real text.
std::string RegexMatcher::searchableLiteral(const std::string& literal, const RegexRules& rules,
                                            std::string* rare) {
    if (!rules.ignoreCase) {
        return literal;
    }
    if (!rules.byteRules) {
        const bool k = literal.find_first_of("kK") != std::string::npos;
        const bool s = literal.find_first_of("sS") != std::string::npos;
        *rare = std::string(k ? "\xE2\x84\xAA" : "") + (k && s ? "\n" : "") + (s ? "\xC5\xBF" : "");
        return literal;
    }
    std::string result;
    std::string run;
    for (const char c : literal) {
        if (static_cast<unsigned char>(c) < 0x80) {
            run += c;
        } else {
            run.clear();
        }
        if (run.size() > result.size()) {
            result = run;
        }
    }
    return result;
}

const char* RegexMatcher::compileLiteral(const std::string& pattern,
                                         ArenaChunkFunction chunkFunction) {
    std::string rare;
    const std::string literal =
        searchableLiteral(requiredLiteral(pattern, rules_.byteRules), rules_, &rare);
    // One byte is found at once, but so are most lines: RE2 over the block
    // costs less then.
    if (literal.size() < 2 || literal.find('\n') != std::string::npos) {
        return nullptr;
    }
    auto matcher = std::make_unique<FixedStringMatcher>(chunkFunction);
    matcher->setByteRules(rules_.byteRules);
    const char* failure = matcher->setSearchPattern(rules_.ignoreCase ? 1 : 0, 0, literal.c_str());
    if (failure != nullptr) {
        return failure;
    }
    if (!rare.empty()) {
        rareMatcher_ = std::make_unique<FixedStringMatcher>(chunkFunction);
        failure = rareMatcher_->setSearchPattern(0, 0, rare.c_str());
        if (failure != nullptr) {
            return failure;
        }
    }
    literal_ = literal;
    literalMatcher_ = std::move(matcher);
    return nullptr;
}

bool RegexMatcher::matchIn(const std::uint8_t* start, const std::uint8_t* end,
                           const std::uint8_t* from, const std::uint8_t* stop, std::size_t endpos,
                           const std::uint8_t** at, std::size_t* length) const {
    const re2::StringPiece text = pieceOf(start, end);
    const RE2& re = programs_->line;
    std::size_t pos = static_cast<std::size_t>(from - start);
    if (!rules_.wholeWord) {
        re2::StringPiece match;
        if (pos > endpos || !re.Match(text, pos, endpos, RE2::UNANCHORED, &match, 1) ||
            bytesOf(match) >= stop) {
            return false;
        }
        *at = bytesOf(match);
        *length = match.size();
        return true;
    }
    // The wrapper's match begins with the character before the word: the
    // search starts one character before `from`.
    if (pos > 0) {
        --pos;
        while (!rules_.byteRules && pos > 0 && (start[pos] & 0xC0) == 0x80 &&
               from - (start + pos) < 4) {
            --pos;
        }
    }
    re2::StringPiece groups[2];
    while (pos <= endpos && re.Match(text, pos, endpos, RE2::UNANCHORED, groups, 2)) {
        const std::uint8_t* word = bytesOf(groups[1]);
        if (word >= from) {
            if (word >= stop) {
                return false;
            }
            *at = word;
            *length = groups[1].size();
            return true;
        }
        // Every match of this start holds a word that begins before `from`.
        pos = static_cast<std::size_t>(bytesOf(groups[0]) - start) + 1;
        while (!rules_.byteRules && pos < endpos && (start[pos] & 0xC0) == 0x80) {
            ++pos;
        }
    }
    return false;
}

// Whether the line [begin, end) (no LF) holds a match.
bool RegexMatcher::lineMatches(const std::uint8_t* begin, const std::uint8_t* end) const {
    return programs_->line.Match(pieceOf(begin, end), 0, static_cast<std::size_t>(end - begin),
                                 RE2::UNANCHORED, nullptr, 0);
}

const std::uint8_t* RegexMatcher::nextByBlock(const std::uint8_t* start, const std::uint8_t* end,
                                              const std::uint8_t** lineEnd) const {
    re2::StringPiece match;
    if (!programs_->block->Match(pieceOf(start, end), 0, static_cast<std::size_t>(end - start),
                                 RE2::UNANCHORED, &match, 1)) {
        return nullptr;
    }
    const std::uint8_t* m = bytesOf(match);
    if (m >= end && (m == start || m[-1] == '\n')) {
        return end;  // an empty match past the last line: no line of the block
    }
    const void* newline = std::memchr(m, '\n', static_cast<std::size_t>(end - m));
    *lineEnd = newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
    const void* before = findLastByte(start, '\n', static_cast<std::size_t>(m - start));
    return before != nullptr ? static_cast<const std::uint8_t*>(before) + 1 : start;
}

const std::uint8_t* RegexMatcher::nextLineByLine(const std::uint8_t* start, const std::uint8_t* end,
                                                 const std::uint8_t** lineEnd) const {
    for (const std::uint8_t* line = start; line < end;) {
        const void* newline = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
        const std::uint8_t* stop =
            newline != nullptr ? static_cast<const std::uint8_t*>(newline) : end;
        const std::uint8_t* next = newline != nullptr ? stop + 1 : end;
        if (lineMatches(line, stop)) {
            *lineEnd = next;
            return line;
        }
        line = next;
    }
    return nullptr;
}

// The next line of a fixed-string matcher in [cursor, end), or null.
const std::uint8_t* RegexMatcher::nextFixedLine(const FixedStringMatcher& matcher,
                                                const std::uint8_t* cursor, const std::uint8_t* end,
                                                const std::uint8_t** lineEnd) {
    const std::uint8_t* line =
        matcher.findMatchingLine(cursor, static_cast<std::size_t>(end - cursor), lineEnd);
    return line != nullptr && line < end ? line : nullptr;
}

const std::uint8_t* RegexMatcher::nextByLiteral(const std::uint8_t* start, const std::uint8_t* end,
                                                const std::uint8_t** lineEnd) const {
    // The next line of the rare letters, kept while the literal's lines
    // come before it.
    const std::uint8_t* rareLine = nullptr;
    const std::uint8_t* rareEnd = nullptr;
    bool rareKnown = rareMatcher_ == nullptr;
    for (const std::uint8_t* cursor = start; cursor < end;) {
        const std::uint8_t* next = nullptr;
        const std::uint8_t* line = nextFixedLine(*literalMatcher_, cursor, end, &next);
        if (!rareKnown || (rareLine != nullptr && rareLine < cursor)) {
            rareLine = nextFixedLine(*rareMatcher_, cursor, end, &rareEnd);
            rareKnown = true;
        }
        if (rareLine != nullptr && (line == nullptr || rareLine < line)) {
            line = rareLine;
            next = rareEnd;
        }
        if (line == nullptr) {
            return nullptr;
        }
        const std::uint8_t* stop = next > line && next[-1] == '\n' ? next - 1 : next;
        if (lineMatches(line, stop)) {
            *lineEnd = next;
            return line;
        }
        cursor = next;
    }
    return nullptr;
}

const std::uint8_t* RegexMatcher::findLine(const std::uint8_t* start, std::size_t size,
                                           const std::uint8_t** lineEnd) const {
    const std::uint8_t* const end = start + size;
    if (literalMatcher_) {
        return nextByLiteral(start, end, lineEnd);
    }
    if (!programs_->block) {
        return nextLineByLine(start, end, lineEnd);
    }
    return nextByBlock(start, end, lineEnd);
}

int RegexMatcher::findInPiece(const std::uint8_t* start, std::size_t size, const std::uint8_t* from,
                              const std::uint8_t* stop) const {
    if (from >= stop) {
        return 0;
    }
    // Short of the line's end, the piece's last byte is context only, so
    // that the end of the line is not seen where the piece ends.
    const bool lineEnds = stop == start + size;
    const std::size_t endpos = lineEnds || size == 0 ? size : size - 1;
    const std::uint8_t* at = nullptr;
    std::size_t length = 0;
    // An empty match at the line's very end belongs to the line too.
    const std::uint8_t* limit = lineEnds ? stop + 1 : stop;
    return matchIn(start, start + size, from, limit, endpos, &at, &length) ? 1 : 0;
}

const std::uint8_t* RegexMatcher::findHit(const std::uint8_t* start, const std::uint8_t* end,
                                          const std::uint8_t* from, std::size_t* length) const {
    if (from > end) {
        return nullptr;
    }
    // [start, end) may be a block of whole lines: each line is matched on
    // its own, as the line program reads it (its "^" and "$" are the
    // line's). First the line that holds `from`, from there on.
    const void* before = findLastByte(start, '\n', static_cast<std::size_t>(from - start));
    const std::uint8_t* line =
        before != nullptr ? static_cast<const std::uint8_t*>(before) + 1 : start;
    for (;;) {
        const void* newline = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
        const std::uint8_t* content =
            newline != nullptr ? static_cast<const std::uint8_t*>(newline) : end;
        const std::uint8_t* at = nullptr;
        std::size_t found = 0;
        if (matchIn(line, content, std::max(from, line), content + 1,
                    static_cast<std::size_t>(content - line), &at, &found)) {
            *length = found;
            return at;
        }
        if (newline == nullptr) {
            return nullptr;
        }
        // Then the next line that holds a match, found as the line search
        // finds it.
        const std::uint8_t* next = content + 1;
        const std::uint8_t* nextEnd = nullptr;
        line = findLine(next, static_cast<std::size_t>(end - next), &nextEnd);
        if (line == nullptr || line == end) {
            return nullptr;
        }
    }
}

std::size_t RegexMatcher::reach() const {
    return kRegexReach + kWordContextBytes;
}

}  // namespace korvalin
