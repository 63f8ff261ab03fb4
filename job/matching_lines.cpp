// Matching lines: visible text of HTML lines, cutting, and the shown form.
#include "job/matching_lines.h"

#include <algorithm>
#include <cstring>

#include "job/file_collection.h"
#include "job/named_references.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

namespace korvalin {

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // "…"

bool isBlank(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool isAsciiAlpha(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isNameByte(std::uint8_t c) {
    return isAsciiAlpha(c) || (c >= '0' && c <= '9');
}

std::uint8_t lower(std::uint8_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 0x20) : c;
}

// The characters of the reference at data (just after "&") in UTF-8, and
// its length (with its ";" where it has one); 0 when it is none, and the
// "&" is then shown as written. Numeric references name their code point
// (U+FFFD for none, a surrogate or 0); named ones come from HTML's table.
std::size_t readReference(const std::uint8_t* data, std::size_t size, std::string& text) {
    const std::size_t limit = std::min<std::size_t>(size, 32);
    if (limit > 0 && data[0] == '#') {
        const bool hex = limit > 1 && (data[1] == 'x' || data[1] == 'X');
        std::size_t i = hex ? 2 : 1;
        std::uint32_t value = 0;
        const std::size_t digits = i;
        for (; i < limit && data[i] != ';'; ++i) {
            const std::uint8_t c = data[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                digit = lower(c) - 'a' + 10;
            if (digit < 0)
                return 0;
            value = std::min<std::uint32_t>(
                value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
        }
        if (i == digits || i >= limit)
            return 0;
        const bool valid = value != 0 && value < 0x110000 && !(value >= 0xD800 && value <= 0xDFFF);
        text.clear();
        appendUtf8(text, valid ? static_cast<char32_t>(value) : U'\uFFFD');
        return i + 1;
    }
    std::size_t length = 0;
    const NamedReference* named = findNamedReference(data, size, &length);
    if (named == nullptr)
        return 0;
    text = named->text;
    return length;
}

// Tags that are part of a run of text; any other tag stands between words.
bool isInlineTag(const std::string& name) {
    static const char* const kInline[] = {"a",    "abbr",   "b",   "big",  "cite", "code", "em",
                                          "font", "i",      "kbd", "mark", "q",    "s",    "small",
                                          "span", "strong", "sub", "sup",  "tt",   "u",    "var"};
    for (const char* tag : kInline) {
        if (name == tag)
            return true;
    }
    return false;
}

}  // namespace

bool isHtmlFileName(const std::string& path) {
    const std::string name = lowerCaseFileName(path);
    return matchWildcard(name.c_str(), "*.htm") == 1 || matchWildcard(name.c_str(), "*.html") == 1;
}

void followHtml(HtmlState& state, const std::uint8_t* data, std::size_t size, std::string* visible,
                std::vector<std::int32_t>* offsets) {
    using Mode = HtmlState::Mode;
    // Appends one visible character made of the input bytes [at, at+count).
    const auto give = [&](std::size_t at, std::size_t count, const char* bytes, std::size_t length,
                          bool hittable) {
        if (visible == nullptr)
            return;
        const auto offset = static_cast<std::int32_t>(visible->size());
        visible->append(bytes, length);
        for (std::size_t k = 0; k < count; ++k) {
            (*offsets)[at + k] = hittable ? offset : -1;
        }
    };
    const auto blank = [&](std::size_t at) {
        if (visible == nullptr)
            return;
        if (!visible->empty() && visible->back() != ' ') {
            give(at, 1, " ", 1, true);
        } else {
            (*offsets)[at] = visible->empty() ? -1 : static_cast<std::int32_t>(visible->size()) - 1;
        }
    };
    if (offsets != nullptr) {
        offsets->assign(size, -1);
    }
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = data[i];
        switch (state.mode) {
            case Mode::Text: {
                if (visible == nullptr) {
                    const void* lt = std::memchr(data + i, '<', size - i);
                    if (lt == nullptr)
                        return;
                    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - data);
                }
                const std::uint8_t next = i + 1 < size ? data[i + 1] : 0;
                if (data[i] == '<' &&
                    (isAsciiAlpha(next) || next == '/' || next == '!' || next == '?')) {
                    if (next == '!' && i + 3 < size && data[i + 2] == '-' && data[i + 3] == '-') {
                        state.mode = Mode::Comment;
                        state.dashes = 0;
                        i += 4;
                    } else {
                        state.mode = Mode::Tag;
                        state.closing = next == '/';
                        state.tagName.clear();
                        state.tagNameDone = next == '!' || next == '?';
                        state.quote = 0;
                        i += next == '/' ? 2 : 1;
                    }
                    continue;
                }
                const std::uint8_t ch = data[i];
                if (ch == '&') {
                    std::string bytes;
                    const std::size_t length = readReference(data + i + 1, size - i - 1, bytes);
                    if (length > 0) {
                        give(i, length + 1, bytes.data(), bytes.size(), false);
                        i += length + 1;
                        continue;
                    }
                }
                if (isBlank(ch)) {
                    blank(i);
                } else {
                    const char byte = static_cast<char>(ch);
                    give(i, 1, &byte, 1, true);
                }
                ++i;
                break;
            }
            case Mode::Tag: {
                if (state.quote != 0) {
                    const void* end = std::memchr(data + i, state.quote, size - i);
                    if (end == nullptr) {
                        i = size;
                        continue;
                    }
                    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - data);
                    state.quote = 0;
                    ++i;
                    continue;
                }
                if (!state.tagNameDone) {
                    // No name that matters here is longer than six letters.
                    while (i < size && isNameByte(data[i])) {
                        if (state.tagName.size() < 8)
                            state.tagName += static_cast<char>(lower(data[i]));
                        ++i;
                    }
                    if (i == size)
                        continue;
                    state.tagNameDone = true;
                    if (data[i] != '>') {
                        ++i;  // the byte that ends the name starts no quote
                        continue;
                    }
                }
                // Attributes: straight to the tag's end or a quote.
                while (i < size && data[i] != '>' && data[i] != '"' && data[i] != '\'')
                    ++i;
                if (i == size)
                    continue;
                if (data[i] != '>') {
                    state.quote = static_cast<char>(data[i]);
                    ++i;
                    continue;
                }
                state.mode = Mode::Text;
                const std::size_t length = state.tagName.size();
                if (!state.closing && (length == 5 || length == 6) &&
                    (state.tagName == "script" || state.tagName == "style")) {
                    state.mode = Mode::Raw;
                    state.rawEnd = "</" + state.tagName;
                    state.rawMatched = 0;
                } else if (visible != nullptr && !visible->empty() && visible->back() != ' ' &&
                           !isInlineTag(state.tagName)) {
                    give(i, 1, " ", 1, false);
                }
                ++i;
                break;
            }
            case Mode::Comment: {
                // Ends at the first ">" after two "-" at least.
                const void* found = std::memchr(data + i, '>', size - i);
                const std::size_t gt =
                    found != nullptr
                        ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data)
                        : size;
                std::size_t dashStart = gt;
                while (dashStart > i && data[dashStart - 1] == '-')
                    --dashStart;
                const int dashes =
                    static_cast<int>(gt - dashStart) + (dashStart == i ? state.dashes : 0);
                i = gt;
                if (i == size) {
                    state.dashes = dashes;
                    continue;
                }
                if (dashes >= 2)
                    state.mode = Mode::Text;
                state.dashes = 0;
                ++i;
                break;
            }
            case Mode::Raw:
                if (state.rawMatched == 0 && c != '<') {
                    // Script and style content: straight to the next "<".
                    const void* lt = std::memchr(data + i, '<', size - i);
                    i = lt != nullptr
                            ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lt) - data)
                            : size;
                    continue;
                }
                if (lower(c) == static_cast<std::uint8_t>(state.rawEnd[state.rawMatched])) {
                    if (++state.rawMatched == state.rawEnd.size()) {
                        state.mode = Mode::Tag;
                        state.closing = true;
                        state.tagNameDone = true;
                        state.quote = 0;
                    }
                } else {
                    state.rawMatched = lower(c) == '<' ? 1 : 0;
                }
                ++i;
                break;
        }
    }
}

namespace {

// Appends the shown form of the bytes (see shownText): runs of printable
// ASCII in one piece, the rest character by character.
void appendShownText(std::string& out, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = i;
        while (run < size && ((data[run] >= 0x20 && data[run] < 0x7F) || data[run] == '\t'))
            ++run;
        out.append(reinterpret_cast<const char*>(data + i), run - i);
        i = run;
        if (i == size)
            break;
        const std::uint8_t c = data[i];
        if (c < 0x20) {
            appendUtf8(out, 0x2400 + c);
            ++i;
            continue;
        }
        if (c == 0x7F) {
            appendUtf8(out, 0x2421);
            ++i;
            continue;
        }
        // At most one sequence's bytes: short enough to stay in place.
        const std::string sequence(reinterpret_cast<const char*>(data + i),
                                   std::min<std::size_t>(4, size - i));
        char32_t code = 0;
        if (const std::size_t length = decodeUtf8(sequence, 0, code)) {
            out.append(sequence, 0, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        }
    }
}

}  // namespace

std::string shownText(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size);
    appendShownText(out, data, size);
    return out;
}

namespace {

bool isContinuation(std::uint8_t c) {
    return (c & 0xC0) == 0x80;
}

// The offset `chars` characters before `at` (not before 0).
std::size_t backChars(const std::uint8_t* data, std::size_t at, std::size_t chars) {
    while (at > 0 && chars > 0) {
        --at;
        while (at > 0 && isContinuation(data[at]))
            --at;
        --chars;
    }
    return at;
}

// The offset `chars` characters after `at` (not past size).
std::size_t forwardChars(const std::uint8_t* data, std::size_t size, std::size_t at,
                         std::size_t chars) {
    while (at < size && chars > 0) {
        ++at;
        while (at < size && isContinuation(data[at]))
            ++at;
        --chars;
    }
    return at;
}

}  // namespace

ShownLine showLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                   const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter) {
    ShownLine line;
    line.number = number;
    // The pieces shown: each hit with its context, pieces that touch joined.
    struct Piece {
        std::size_t begin, end;
    };
    std::vector<Piece> pieces;
    if (hits.empty()) {
        pieces.push_back({0, forwardChars(data, size, 0, 2 * kLineContextChars)});
    }
    for (const LineHit& hit : hits) {
        const std::size_t begin = backChars(data, hit.begin, kLineContextChars);
        const std::size_t end = forwardChars(data, size, hit.end, kLineContextChars);
        if (!pieces.empty() && begin <= pieces.back().end) {
            pieces.back().end = std::max(pieces.back().end, end);
        } else {
            pieces.push_back({begin, end});
        }
    }
    // Room for the pieces and their cut marks; only bytes shown as more
    // than themselves (U+FFFD, control pictures) need more.
    std::size_t room = 0;
    for (const Piece& piece : pieces)
        room += piece.end - piece.begin + sizeof kEllipsis;
    line.text.reserve(std::min(room + sizeof kEllipsis, kShownLineBytes + 2 * kLineContextChars));
    std::size_t nextHit = 0;
    std::size_t shownEnd = 0;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Piece& piece = pieces[p];
        if (line.text.size() >= kShownLineBytes) {
            break;
        }
        if (piece.begin > 0 || cutBefore) {
            if (p == 0 || piece.begin > pieces[p - 1].end)
                line.text += kEllipsis;
        }
        std::size_t at = piece.begin;
        while (at < piece.end) {
            // Up to the next hit inside the piece, then the hit, marked.
            while (nextHit < hits.size() && hits[nextHit].end <= at)
                ++nextHit;
            if (nextHit < hits.size() && hits[nextHit].begin < piece.end) {
                const LineHit& hit = hits[nextHit];
                const std::size_t hitBegin = std::max(hit.begin, at);
                appendShownText(line.text, data + at, hitBegin - at);
                const std::size_t markBegin = line.text.size();
                const std::size_t hitEnd = std::min(hit.end, piece.end);
                appendShownText(line.text, data + hitBegin, hitEnd - hitBegin);
                line.marks.emplace_back(markBegin, line.text.size());
                at = hitEnd;
            } else {
                appendShownText(line.text, data + at, piece.end - at);
                at = piece.end;
            }
        }
        shownEnd = piece.end;
    }
    if (shownEnd < size || cutAfter) {
        line.text += kEllipsis;
    }
    if (line.text.capacity() > line.text.size() + 16)
        line.text.shrink_to_fit();  // lines wait for the page in numbers
    return line;
}

namespace {

// Keeps each matching line as it is found, in its shown form.
class LineKeeper final : public MatchingLineVisitor {
public:
    LineKeeper(FileLines& lines, bool html, LinesScratch& scratch)
        : lines_(lines), html_(html), scratch_(scratch) {}

    bool followsText() const override { return html_; }
    void passedBytes(const std::uint8_t* data, std::size_t size) override {
        followHtml(state_, data, size);
    }

    void matchingLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                      const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter) override {
        if (!html_ || cutBefore || cutAfter) {
            lines_.lines.push_back(showLine(number, data, size, hits, cutBefore, cutAfter));
            return;
        }
        std::string& visible = scratch_.visible;
        std::vector<std::int32_t>& offsets = scratch_.offsets;
        visible.clear();
        followHtml(state_, data, size, &visible, &offsets);
        while (!visible.empty() && visible.back() == ' ')
            visible.pop_back();
        std::vector<LineHit> shownHits;
        for (const LineHit& hit : hits) {
            bool inText = hit.end > hit.begin;
            for (std::size_t k = hit.begin; k < hit.end && inText; ++k) {
                inText = offsets[k] >= 0 && static_cast<std::size_t>(offsets[k]) < visible.size();
            }
            if (!inText) {
                // A hit inside a tag, a reference or a script: the line as written.
                lines_.lines.push_back(showLine(number, data, size, hits, false, false));
                return;
            }
            const std::size_t begin = static_cast<std::size_t>(offsets[hit.begin]);
            const std::size_t last = static_cast<std::size_t>(offsets[hit.end - 1]);
            const auto* text = reinterpret_cast<const std::uint8_t*>(visible.data());
            const std::size_t end = forwardChars(text, visible.size(), last, 1);
            if (!shownHits.empty() && begin <= shownHits.back().end) {
                shownHits.back().end = std::max(shownHits.back().end, end);
            } else {
                shownHits.push_back(LineHit{begin, end});
            }
        }
        const auto* text = reinterpret_cast<const std::uint8_t*>(visible.data());
        ShownLine line = showLine(number, text, visible.size(), shownHits, false, false);
        if (!shownHits.empty()) {
            line.fragment = visible.substr(shownHits.front().begin,
                                           shownHits.front().end - shownHits.front().begin);
        }
        lines_.lines.push_back(std::move(line));
    }

private:
    FileLines& lines_;
    const bool html_;
    HtmlState state_;
    LinesScratch& scratch_;
};

}  // namespace

std::string linesErrorText(const std::string& reason) {
    return "lines could not be read: " + reason;
}

std::size_t keptBytes(const FileLines& lines) {
    // A string's or vector's heap block, with the allocator's own share.
    const auto block = [](std::size_t bytes) { return bytes > 0 ? bytes + 16 : 0; };
    const auto text = [&](const std::string& t) {
        return t.capacity() > 15 ? block(t.capacity() + 1) : 0;
    };
    std::size_t bytes = block(lines.lines.capacity() * sizeof(ShownLine)) + text(lines.error);
    for (const ShownLine& line : lines.lines) {
        bytes += text(line.text) + text(line.fragment) +
                 block(line.marks.capacity() * sizeof(line.marks[0]));
    }
    return bytes;
}

void keepWithinBudget(FileLines& lines, std::size_t& kept) {
    const std::size_t bytes = keptBytes(lines);
    if (kept < kPageLinesBudget && kept + bytes <= kPageLinesBudget) {
        kept += bytes;
        return;
    }
    kept = kPageLinesBudget;  // no later file is kept either: the page keeps its order
    lines.lines.clear();
    lines.lines.shrink_to_fit();
    if (lines.error.empty()) {
        lines.error = "lines not shown: the page holds " + std::to_string(kPageLinesBudget >> 20) +
                      " MiB of lines already";
    }
}

FileLines gatherFileLines(Reader& reader, const std::vector<const FixedStringMatcher*>& matchers,
                          std::size_t wanted, bool html, LineGatherer& gatherer,
                          const StopToken* stop, HeldBytes held, LinesScratch* scratch) {
    FileLines lines;
    LinesScratch ownScratch;
    LineKeeper keeper(lines, html, scratch != nullptr ? *scratch : ownScratch);
    const std::size_t kept = wanted == kCountOnly ? 0
                             : wanted == 0        ? kMaxKeptLines
                                                  : std::min(wanted, kMaxKeptLines);
    lines.lines.reserve(std::min<std::size_t>(kept, 16));
    const GatherResult result = gatherer.gather(reader, matchers, kept, keeper, stop, held);
    lines.lines.shrink_to_fit();
    lines.matchingLines = result.matchingLines;
    if (result.readError != 0) {
        lines.error = linesErrorText(systemErrorText(result.readError));
    } else if (result.stopped) {
        lines.error = linesErrorText("the search was stopped");
    } else if (result.matchingLines == 0 && !matchers.empty()) {
        lines.error = linesErrorText("the file changed after it was searched");
    }
    return lines;
}

}  // namespace korvalin
