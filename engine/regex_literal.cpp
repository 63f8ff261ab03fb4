// The required-literal walk over a regular expression's top level.
#include "engine/regex_literal.h"

#include <cstddef>

namespace korvalin {

namespace {

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the pattern once, left to right: i_ is the position, run_ the plain characters since the
// last break, best_ the longest run closed so far, a tie keeping the earlier one.
class LiteralWalk {
public:
    LiteralWalk(const std::string& pattern, bool latin1) : p_(pattern), latin1_(latin1) {}

    // Example: "foo.*bar+" gives "foo": the dot closes the run "foo", then "bar+" adds "bar" and
    // closes it, and being no longer it leaves "foo" best.
    std::string run() {
        // Checked up front, as quoting can begin anywhere, even inside a group or class the walk
        // skips unread.
        if (p_.find("\\Q") != std::string::npos) {
            return std::string();  // quoted text: its characters are plain
        }
        while (i_ < p_.size()) {
            if (!step()) {
                return std::string();
            }
        }
        endRun();
        return best_;
    }

private:
    // One atom with its repetition; false when the walk must give up.
    bool step() {
        const char c = p_[i_];
        switch (c) {
            // A repetition with no atom before it, a ')' with no group open, or a top-level
            // alternation all give up.
            case '|':
            case ')':
            case '{':
            case '*':
            case '+':
            case '?':
                return false;
            case '(':
                // Plain, non-capturing and named groups are skipped whole, their contents unread;
                // any other form starting "(?" gives up.
                if (p_.compare(i_, 2, "(?") == 0 && p_.compare(i_, 3, "(?:") != 0 &&
                    p_.compare(i_, 4, "(?P<") != 0) {
                    return false;  // flags change what follows
                }
                if (!skipGroup()) {
                    return false;
                }
                return other();
            case '[':
                if (!skipClass()) {
                    return false;
                }
                return other();
            // Dot and anchors end the run, and other() still reads a repetition after them, so the
            // '*' of ".*" is not seen by step as a repetition with no atom.
            case '.':
            case '^':
            case '$':
                ++i_;
                return other();
            case '\\':
                return escape();
            default:
                return literal(charLength(i_));
        }
    }

    bool escape() {
        if (i_ + 1 >= p_.size()) {
            return false;
        }
        const auto n = static_cast<unsigned char>(p_[i_ + 1]);
        if (n < 0x80 && !isAsciiAlnum(n)) {
            // i_ steps onto the escaped byte, so literal takes just that byte and any repetition
            // after it.
            ++i_;
            return literal(1);  // escaped punctuation stands for itself
        }
        switch (n) {
            case 'd':
            case 'D':
            case 'w':
            case 'W':
            case 's':
            case 'S':
            case 'b':
            case 'B':
            case 'A':
            case 'z':
                i_ += 2;
                return other();
            case 'p':
            case 'P':
                i_ += 2;
                // A property name is either braced, as in \p{Greek}, and skipped to its '}', or
                // one character, as in \pL.
                if (i_ < p_.size() && p_[i_] == '{') {
                    const std::size_t close = p_.find('}', i_);
                    if (close == std::string::npos) {
                        return false;
                    }
                    i_ = close + 1;
                } else if (i_ < p_.size()) {
                    i_ += charLength(i_);
                }
                return other();
            default:
                return false;  // escapes of letters and digits are not followed here
        }
    }

    // A plain character of `length` bytes at i_, then its repetition.
    bool literal(std::size_t length) {
        const std::string character = p_.substr(i_, length);
        i_ += length;
        int minimum = 1;
        bool bounded = true;
        if (!repetition(minimum, bounded)) {
            return false;
        }
        // A zero minimum means the character may be absent, so the run ends before it: "ab?c"
        // gives "a", as "c" alone is no longer.
        if (minimum == 0) {
            endRun();
            return true;
        }
        // A character required at least once still joins the run, as its first copy directly
        // follows it; only what comes after that copy is unknown.
        run_ += character;
        if (!bounded || minimum > 1) {
            endRun();  // how often it repeats is not known here
        }
        return true;
    }

    // A group, class or other atom that is no plain character.
    bool other() {
        int minimum = 1;
        bool bounded = true;
        endRun();
        return repetition(minimum, bounded);
    }

    // Reads a repetition at i_, if any: its least count and whether it is
    // exactly one. False for syntax the walk does not know.
    bool repetition(int& minimum, bool& bounded) {
        if (i_ >= p_.size()) {
            return true;
        }
        const char c = p_[i_];
        if (c == '*' || c == '?') {
            minimum = 0;
            bounded = false;
            ++i_;
        } else if (c == '+') {
            minimum = 1;
            bounded = false;
            ++i_;
        } else if (c == '{') {
            // Digits must open the braces, so "{,3}" gives up, and only digits and commas may
            // follow up to '}'; the count stops growing once it reaches 100000, which keeps the
            // int in range.
            std::size_t j = i_ + 1;
            int count = 0;
            bool digits = false;
            while (j < p_.size() && isDigit(p_[j]) && count < 100000) {
                count = count * 10 + (p_[j] - '0');
                digits = true;
                ++j;
            }
            const std::size_t close = p_.find('}', j);
            if (!digits || close == std::string::npos) {
                return false;
            }
            for (std::size_t k = j; k < close; ++k) {
                if (p_[k] != ',' && !isDigit(p_[k])) {
                    return false;
                }
            }
            minimum = count;
            bounded = false;
            i_ = close + 1;
        } else {
            return true;
        }
        if (i_ < p_.size() && p_[i_] == '?') {
            ++i_;  // a lazy repetition requires as much
        }
        return true;
    }

    // Called at the '(', which raises depth to 1; it stops just past the ')' that brings depth
    // back to 0. Escapes are stepped over in pairs and classes whole, so their parentheses never
    // count; reaching the end gives up.
    bool skipGroup() {
        int depth = 0;
        while (i_ < p_.size()) {
            const char c = p_[i_];
            if (c == '\\') {
                i_ += 2;
                continue;
            }
            if (c == '[') {
                if (!skipClass()) {
                    return false;
                }
                continue;
            }
            ++i_;
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    // i_ moves past the closing ']' only when one is found. A ']' just after "[" or "[^" is a
    // member, and names like [:alpha:] are skipped whole so their ']' ends nothing.
    bool skipClass() {
        std::size_t j = i_ + 1;
        if (j < p_.size() && p_[j] == '^') {
            ++j;
        }
        if (j < p_.size() && p_[j] == ']') {
            ++j;
        }
        while (j < p_.size()) {
            if (p_[j] == '\\') {
                j += 2;
            } else if (p_.compare(j, 2, "[:") == 0) {
                const std::size_t close = p_.find(":]", j + 2);
                if (close == std::string::npos) {
                    return false;
                }
                j = close + 2;
            } else if (p_[j] == ']') {
                i_ = j + 1;
                return true;
            } else {
                ++j;
            }
        }
        return false;
    }

    // The lead byte sets the length, 0xC3 giving 2 as in é (0xC3 0xA9); if the end or a byte that
    // is not 10xxxxxx cuts it short, it counts as one byte.
    std::size_t charLength(std::size_t at) const {
        const auto lead = static_cast<unsigned char>(p_[at]);
        std::size_t length = 1;
        if (!latin1_) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (at + k >= p_.size() || (static_cast<unsigned char>(p_[at + k]) & 0xC0) != 0x80) {
                return 1;
            }
        }
        return length;
    }

    void endRun() {
        if (run_.size() > best_.size()) {
            best_ = run_;
        }
        run_.clear();
    }

    const std::string& p_;
    const bool latin1_;
    std::size_t i_ = 0;
    std::string run_;
    std::string best_;
};

}  // namespace

std::string requiredLiteral(const std::string& pattern, bool latin1) {
    return LiteralWalk(pattern, latin1).run();
}

bool needsSingleLines(const std::string& pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A backslash and the byte after it are read as a pair, so in \\A (an escaped backslash,
        // then A) the A is no anchor.
        if (pattern[i] == '\\' && i + 1 < pattern.size()) {
            ++i;
            if (pattern[i] == 'A' || pattern[i] == 'z') {
                return true;
            }
            continue;
        }
        if (pattern.compare(i, 2, "(?") != 0) {
            continue;
        }
        // The bytes after "(?" are scanned to the first ':' or ')' for an m, including one after
        // '-': "(?i-m:x)" returns true.
        for (std::size_t j = i + 2; j < pattern.size() && pattern[j] != ':' && pattern[j] != ')';
             ++j) {
            if (pattern[j] == 'm') {
                return true;
            }
        }
    }
    return false;
}

}  // namespace korvalin
