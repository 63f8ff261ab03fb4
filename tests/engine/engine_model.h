// A plain, slow model of the search engine for differential tests and the
// fuzz target: keyword occurrences by direct comparison, lines by splitting
// at LF, text mode by a byte-by-byte translation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korvalin::model {

inline unsigned char fold(unsigned char b, bool ignoreCase) {
    return ignoreCase && b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 0x20) : b;
}

inline std::string folded(const std::string& s, bool ignoreCase) {
    std::string out = s;
    for (char& c : out) {
        c = static_cast<char>(fold(static_cast<unsigned char>(c), ignoreCase));
    }
    return out;
}

struct Occurrence {
    bool found = false;
    std::size_t start = 0;
    std::size_t length = 0;
    int index = 0;
};

// Leftmost occurrence of any keyword in text[from, to); the longest among
// those starting there; the first-added keyword of that length. Keywords and
// text must already be folded when case is ignored.
inline Occurrence leftmostLongest(const std::vector<std::string>& keywords, const std::string& text,
                                  std::size_t from, std::size_t to) {
    Occurrence best;
    for (std::size_t i = from; i <= to; ++i) {
        for (std::size_t k = 0; k < keywords.size(); ++k) {
            const std::string& w = keywords[k];
            if (w.size() > to - i) {
                continue;
            }
            if (std::memcmp(text.data() + i, w.data(), w.size()) != 0) {
                continue;
            }
            if (!best.found || w.size() > best.length) {
                best.found = true;
                best.start = i;
                best.length = w.size();
                best.index = static_cast<int>(k);
            }
        }
        if (best.found) {
            return best;
        }
    }
    return best;
}

inline bool isWordByte(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

// Whether one line (no LF inside) holds a match: without Word any
// occurrence; with Word the first occurrence that stands alone, where a
// match followed by a word byte gives way to a shorter one inside it.
inline bool lineMatches(const std::vector<std::string>& keywords, const std::string& line,
                        bool wholeWord) {
    std::size_t from = 0;
    const std::size_t end = line.size();
    for (;;) {
        if (from > end) {
            return false;
        }
        const Occurrence o = leftmostLongest(keywords, line, from, end);
        if (!o.found) {
            return false;
        }
        if (!wholeWord) {
            return true;
        }
        std::size_t q = o.start;
        std::size_t len = o.length;
        bool candidate = true;
        for (;;) {
            if (!candidate || len == 0) {
                break;
            }
            if (q > 0 && isWordByte(static_cast<unsigned char>(line[q - 1]))) {
                break;
            }
            if (q + len < end && isWordByte(static_cast<unsigned char>(line[q + len]))) {
                const Occurrence inner =
                    leftmostLongest(keywords, line, o.start, o.start + len - 1);
                candidate = inner.found;
                q = inner.start;
                len = inner.length;
                continue;
            }
            return true;
        }
        from = o.start + 1;
    }
}

// The pattern text split into keywords as the matcher splits it.
inline std::vector<std::string> splitPattern(const std::string& pattern) {
    std::vector<std::string> keywords;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t lf = pattern.find('\n', begin);
        keywords.push_back(pattern.substr(begin, lf == std::string::npos ? lf : lf - begin));
        if (lf == std::string::npos) {
            break;
        }
        begin = lf + 1;
        if (begin >= pattern.size()) {
            break;
        }
    }
    return keywords;
}

// Number of lines of `text` holding a match of `pattern` (LF-separated
// keywords). A final line without LF counts as a line.
inline int countMatchingLines(const std::string& pattern, const std::string& text, bool ignoreCase,
                              bool wholeWord) {
    std::vector<std::string> keywords = splitPattern(pattern);
    for (std::string& k : keywords) {
        k = folded(k, ignoreCase);
    }
    const std::string t = folded(text, ignoreCase);
    int count = 0;
    std::size_t begin = 0;
    while (begin < t.size()) {
        std::size_t lf = t.find('\n', begin);
        if (lf == std::string::npos) {
            lf = t.size();
        }
        if (lineMatches(keywords, t.substr(begin, lf - begin), wholeWord)) {
            ++count;
        }
        begin = lf + 1;
    }
    return count;
}

// What a text-mode reader delivers for raw file bytes.
inline std::string textMode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == 0x1A) {
            break;
        }
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace korvalin::model
