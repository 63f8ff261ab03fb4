// Matching lines: cutting, the shown form, and what is kept for the page.
#include "job/matching_lines.h"

#include <algorithm>
#include <cstring>

#include "job/file_collection.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

namespace korvalin {

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // "…"

}  // namespace

bool isHtmlFileName(const std::string& path) {
    const std::string name = lowerCaseFileName(path);
    return matchWildcard(name.c_str(), "*.htm") == 1 || matchWildcard(name.c_str(), "*.html") == 1;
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
    pieces.reserve(std::max<std::size_t>(hits.size(), 1));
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
        std::vector<LineHit>& shownHits = scratch_.hits;
        shownHits.clear();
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
