// A plain model of the Unicode text rules for differential tests and the
// fuzz target: decode, fold, compare, character by character. Slow and
// direct; it shares only the case-class table with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/unicode_text.h"

namespace korvalin::umodel {

struct Unit {
    bool valid = false;  // a valid UTF-8 sequence (ASCII included)
    std::uint32_t codePoint = 0;
    std::size_t length = 1;
};

// The character at s[i], seen inside s[0, end).
inline Unit unitAt(const std::string& s, std::size_t i, std::size_t end) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    Unit u;
    const unsigned char lead = b(i);
    std::size_t n;
    std::uint32_t cp;
    if (lead < 0x80) {
        u.valid = true;
        u.codePoint = lead;
        return u;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2;
        cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3;
        cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4;
        cp = lead & 0x07u;
    } else {
        return u;
    }
    if (end - i < n) {
        return u;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            return u;
        }
        cp = (cp << 6) | (b(i + k) & 0x3Fu);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < smallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return u;
    }
    u.valid = true;
    u.codePoint = cp;
    u.length = n;
    return u;
}

inline std::uint32_t fold(std::uint32_t cp) {
    std::uint32_t variants[kMaxCaseVariants];
    caseVariants(cp, variants);
    return variants[0];
}

inline std::uint32_t asciiFold(std::uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
}

// Length of a match of `keyword` at text[s] inside text[0, end), or -1.
inline long matchAt(const std::string& keyword, const std::string& text, std::size_t s,
                    std::size_t end, bool ignoreCase) {
    std::size_t t = s;
    for (std::size_t p = 0; p < keyword.size();) {
        if (t >= end) {
            return -1;
        }
        const Unit k = unitAt(keyword, p, keyword.size());
        if (!ignoreCase || !k.valid || k.codePoint < 0x80) {
            const std::uint32_t a = static_cast<unsigned char>(keyword[p]);
            const std::uint32_t b = static_cast<unsigned char>(text[t]);
            const bool same = ignoreCase && k.valid ? asciiFold(a) == asciiFold(b) : a == b;
            if (!same) {
                return -1;
            }
            ++p;
            ++t;
            continue;
        }
        const Unit u = unitAt(text, t, end);
        if (!u.valid || fold(u.codePoint) != fold(k.codePoint)) {
            return -1;
        }
        p += k.length;
        t += u.length;
    }
    return static_cast<long>(t - s);
}

struct Found {
    bool found = false;
    std::size_t start = 0;
    std::size_t length = 0;
};

inline Found leftmostLongest(const std::vector<std::string>& keywords, const std::string& text,
                             std::size_t from, std::size_t to, bool ignoreCase) {
    for (std::size_t i = from; i <= to; ++i) {
        Found best;
        for (const std::string& k : keywords) {
            const long n = matchAt(k, text, i, to, ignoreCase);
            if (n >= 0 && (!best.found || static_cast<std::size_t>(n) > best.length)) {
                best = Found{true, i, static_cast<std::size_t>(n)};
            }
        }
        if (best.found) {
            return best;
        }
    }
    return Found{};
}

// Word bytes of one line: ASCII letters, digits, "_", and every byte of a
// valid sequence of a letter, mark or digit.
inline std::vector<bool> wordBytes(const std::string& line) {
    std::vector<bool> word(line.size(), false);
    for (std::size_t i = 0; i < line.size();) {
        const Unit u = unitAt(line, i, line.size());
        if (u.valid) {
            const bool w = isWordCodePoint(u.codePoint);
            for (std::size_t k = 0; k < u.length; ++k) {
                word[i + k] = w;
            }
        }
        i += u.valid ? u.length : 1;
    }
    return word;
}

// Whether a line (no LF) holds a match that Word accepts, with the same
// give-way rule as the byte model: a match followed by a word character
// gives way to a shorter one inside it.
inline bool lineMatches(const std::vector<std::string>& keywords, const std::string& line,
                        bool ignoreCase, bool wholeWord) {
    const std::vector<bool> word = wordBytes(line);
    const std::size_t end = line.size();
    for (std::size_t from = 0; from <= end;) {
        const Found o = leftmostLongest(keywords, line, from, end, ignoreCase);
        if (!o.found) {
            return false;
        }
        if (!wholeWord) {
            return true;
        }
        Found c = o;
        while (c.found && c.length > 0) {
            if (c.start > 0 && word[c.start - 1]) {
                break;
            }
            if (c.start + c.length < end && word[c.start + c.length]) {
                c = leftmostLongest(keywords, line, o.start, o.start + c.length - 1, ignoreCase);
                continue;
            }
            return true;
        }
        from = o.start + 1;
    }
    return false;
}

inline int countMatchingLines(const std::string& pattern, const std::string& text, bool ignoreCase,
                              bool wholeWord) {
    std::vector<std::string> keywords;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t lf = pattern.find('\n', begin);
        keywords.push_back(pattern.substr(begin, lf == std::string::npos ? lf : lf - begin));
        if (lf == std::string::npos || lf + 1 >= pattern.size()) {
            break;
        }
        begin = lf + 1;
    }
    int count = 0;
    for (std::size_t b = 0; b < text.size();) {
        std::size_t lf = text.find('\n', b);
        if (lf == std::string::npos) {
            lf = text.size();
        }
        count += lineMatches(keywords, text.substr(b, lf - b), ignoreCase, wholeWord) ? 1 : 0;
        b = lf + 1;
    }
    return count;
}

}  // namespace korvalin::umodel
