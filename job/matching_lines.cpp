// Matching lines: cutting, the shown form, and what is kept for the page.
#include "job/matching_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "job/file_collection.h"
#include "job/named_references.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

namespace korvalin {

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";  // "…"
// The most bytes of a page's text the scratch keeps from one file to the next.
constexpr std::size_t kKeptScratchBytes = std::size_t{1} << 20;

}  // namespace

bool isHtmlFileName(const std::string& path) {
    const std::string name = lowerCaseFileName(path);
    return matchWildcard(name.c_str(), "*.htm") == 1 || matchWildcard(name.c_str(), "*.html") == 1;
}

namespace {

bool isShownAsItself(std::uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\t';
}

// The end of the run of printable ASCII (and tabs) that begins at data[i]:
// sixteen bytes at a time where the processor allows.
std::size_t printableRunEnd(const std::uint8_t* data, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    const __m128i tab = _mm_set1_epi8('\t');
    for (; size - i >= 16; i += 16) {
        // Signed: the bytes from 0x80 on are below 0x20 too.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i shown =
            _mm_or_si128(_mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, below)),
                         _mm_cmpeq_epi8(v, tab));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(shown)) & 0xFFFFu;
        if (other != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(other));
    }
#endif
    while (i < size && isShownAsItself(data[i]))
        ++i;
    return i;
}

// Appends the shown form of the bytes (see shownText): runs of printable
// ASCII in one piece, the rest character by character.
void appendShownText(std::string& out, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const std::size_t run = printableRunEnd(data, i, size);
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

// The offset `chars` characters before `at` (not before 0). A character
// has a byte at least, so no more bytes than that reach the start.
std::size_t backChars(const std::uint8_t* data, std::size_t at, std::size_t chars) {
    if (at <= chars)
        return 0;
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
    if (at <= size && size - at <= chars)
        return size;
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
    // A line has one or a few pieces: they stay on the stack, as lines
    // come in their thousands.
    Piece local[8];
    std::vector<Piece> spilled;
    Piece* pieces = local;
    if (hits.size() > sizeof local / sizeof local[0]) {
        spilled.resize(hits.size());
        pieces = spilled.data();
    }
    std::size_t count = 0;
    if (hits.empty()) {
        pieces[count++] = {0, forwardChars(data, size, 0, 2 * kLineContextChars)};
    }
    for (const LineHit& hit : hits) {
        const std::size_t begin = backChars(data, hit.begin, kLineContextChars);
        const std::size_t end = forwardChars(data, size, hit.end, kLineContextChars);
        if (count > 0 && begin <= pieces[count - 1].end) {
            pieces[count - 1].end = std::max(pieces[count - 1].end, end);
        } else {
            pieces[count++] = {begin, end};
        }
    }
    // Room for the pieces and their cut marks; only bytes shown as more
    // than themselves (U+FFFD, control pictures) need more.
    std::size_t room = 0;
    for (std::size_t p = 0; p < count; ++p)
        room += pieces[p].end - pieces[p].begin + sizeof kEllipsis;
    line.text.reserve(std::min(room + sizeof kEllipsis, kShownLineBytes + 2 * kLineContextChars));
    line.marks.reserve(hits.size());
    std::size_t nextHit = 0;
    std::size_t shownEnd = 0;
    for (std::size_t p = 0; p < count; ++p) {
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

// Keeps each matching line as it is found, in its shown form. An HTML
// page is followed from its start for its visible text: each line as it
// shows, and the page's text up to where the kept lines' links need it.
class LineKeeper : public MatchingLineVisitor {
public:
    LineKeeper(FileLines& lines, std::size_t kept, bool html, bool links, LinesScratch& scratch)
        : lines_(lines),
          kept_(kept),
          html_(html),
          links_(links),
          scratch_(scratch),
          following_(html && links && kept > 0) {
        scratch_.pageText.clear();
        scratch_.pageStops.clear();
    }

    bool followsText() const override { return html_; }
    void passedBytes(const std::uint8_t* data, std::size_t size) override {
        if (!following_) {
            followHtml(state_, data, size);
            return;
        }
        // Visible text never outgrows the markup it comes from.
        const std::size_t room =
            kPageTextLimit - std::min(kPageTextLimit, scratch_.pageText.size());
        const std::size_t taken = std::min(size, room);
        followHtml(state_, data, taken, &scratch_.pageText, nullptr, &scratch_.pageStops);
        if (taken < size) {
            following_ = false;
            followHtml(state_, data + taken, size - taken);
        }
        stopWhenDone();
    }

    void matchingLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                      const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter) override {
        if (!html_) {
            lines_.lines.push_back(showLine(number, data, size, hits, cutBefore, cutAfter));
            return;
        }
        if (cutBefore || cutAfter) {
            // A window of an over-long line, whose rest is never seen: its
            // text from the line's state where the window begins the line.
            following_ = false;
            HtmlState window = cutBefore ? HtmlState() : state_;
            keepVisible(window, number, data, size, hits, cutBefore, cutAfter);
            return;
        }
        if (following_ || lines_.lines.size() < kept_ || !countFromState(data, size, hits)) {
            keepVisible(state_, number, data, size, hits, false, false);
        }
        stopWhenDone();
    }

    std::int64_t visibleLines() const { return visibleLines_; }
    LinesScratch& scratch() { return scratch_; }

    // Gives the kept lines that wait for them their links; `whole` when the
    // page was read to its end.
    void finish(bool whole) {
        if (pending_.empty()) {
            return;
        }
        std::vector<FragmentHit> hits;
        hits.reserve(pending_.size());
        for (const Pending& pending : pending_) {
            hits.push_back(pending.hit);
        }
        const PageText page{scratch_.pageText, scratch_.pageStops, whole && following_};
        std::vector<std::string> directives = uniqueTextDirectives(page, hits);
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            lines_.lines[pending_[i].line].fragment = std::move(directives[i]);
        }
    }

private:
    // The page's text is followed no further once the kept lines are all
    // found and their last link's context is in.
    void stopWhenDone() {
        if (following_ && lines_.lines.size() >= kept_ && scratch_.pageText.size() >= neededEnd_) {
            following_ = false;
        }
    }

    // Counts a line that is not kept from the markup's state at each hit,
    // where that tells as its visible text would: each hit of text bytes
    // only (no blank, "<", ">" or "&"), no "&" close enough before it to
    // begin a reference that reaches into it, and no "<" just before it (the
    // state is followed up to each hit, and markup must not be cut in its
    // opening). False, with nothing done, where it cannot tell.
    bool countFromState(const std::uint8_t* data, std::size_t size,
                        const std::vector<LineHit>& hits) {
        if (hits.empty()) {
            return false;
        }
        const std::size_t reach = std::max<std::size_t>(32, kLongestReferenceName) + 1;
        for (const LineHit& hit : hits) {
            if (hit.end == hit.begin) {
                return false;
            }
            for (std::size_t k = hit.begin - std::min(hit.begin, reach); k < hit.end; ++k) {
                const std::uint8_t c = data[k];
                const bool inHit = k >= hit.begin;
                if (c == '&' || (c == '<' && (inHit || hit.begin - k <= 3)) ||
                    (inHit &&
                     (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'))) {
                    return false;
                }
            }
        }
        std::size_t at = 0;
        bool visible = false;
        for (const LineHit& hit : hits) {
            followHtml(state_, data + at, hit.begin - at);
            at = hit.begin;
            if (state_.mode == HtmlState::Mode::Text) {
                visible = true;
            } else {
                ++lines_.hitsInMarkup;
            }
        }
        followHtml(state_, data + at, size - at);
        visibleLines_ += visible ? 1 : 0;
        return true;
    }

    // Follows the line's markup from `state`: the line counts and is kept
    // when a hit lies in its visible text (or it has none to mark); its
    // hits elsewhere are counted apart.
    void keepVisible(HtmlState& state, std::int64_t number, const std::uint8_t* data,
                     std::size_t size, const std::vector<LineHit>& hits, bool cutBefore,
                     bool cutAfter) {
        const bool inPage = following_;
        std::string& text = inPage ? scratch_.pageText : scratch_.visible;
        std::vector<TextStop>& stops = inPage ? scratch_.pageStops : scratch_.lineStops;
        if (!inPage) {
            text.clear();
            stops.clear();
        }
        const std::size_t start = text.size();
        std::vector<std::int32_t>& offsets = scratch_.offsets;
        followHtml(state, data, size, &text, &offsets, &stops);
        // The line as shown: without the blanks at its ends.
        const std::size_t begin = start < text.size() && text[start] == ' ' ? start + 1 : start;
        std::size_t end = text.size();
        while (end > begin && text[end - 1] == ' ') {
            --end;
        }
        const auto* chars = reinterpret_cast<const std::uint8_t*>(text.data());
        std::vector<LineHit>& shownHits = scratch_.hits;
        shownHits.clear();
        for (const LineHit& hit : hits) {
            bool inText = hit.end > hit.begin;
            for (std::size_t k = hit.begin; k < hit.end && inText; ++k) {
                inText = offsets[k] >= static_cast<std::int64_t>(begin) &&
                         static_cast<std::size_t>(offsets[k]) < end;
            }
            if (!inText) {
                ++lines_.hitsInMarkup;  // in a tag, a comment, a script or a reference
                continue;
            }
            const auto hitBegin = static_cast<std::size_t>(offsets[hit.begin]);
            const auto last = static_cast<std::size_t>(offsets[hit.end - 1]);
            const std::size_t hitEnd = forwardChars(chars, end, last, 1);
            if (!shownHits.empty() && hitBegin <= shownHits.back().end) {
                shownHits.back().end = std::max(shownHits.back().end, hitEnd);
            } else {
                shownHits.push_back(LineHit{hitBegin, hitEnd});
            }
        }
        if (!hits.empty() && shownHits.empty()) {
            return;  // every hit lies inside the markup
        }
        ++visibleLines_;
        if (lines_.lines.size() >= kept_) {
            return;
        }
        std::vector<LineHit> lineHits = shownHits;
        for (LineHit& hit : lineHits) {
            hit.begin -= begin;
            hit.end -= begin;
        }
        ShownLine line =
            showLine(number, chars + begin, end - begin, lineHits, cutBefore, cutAfter);
        if (links_ && !shownHits.empty() && !cutBefore && !cutAfter) {
            const FragmentHit first{shownHits.front().begin, shownHits.front().end};
            if (inPage) {
                pending_.push_back(Pending{lines_.lines.size(), first});
                neededEnd_ = first.end + kFragmentContextBytes + 1;
            } else {
                line.fragment = widestTextDirective(text, stops, first);
            }
        }
        lines_.lines.push_back(std::move(line));
    }

    // A kept line whose link waits for the page's text.
    struct Pending {
        std::size_t line;  // in lines_.lines
        FragmentHit hit;   // in the page's text
    };

    FileLines& lines_;
    const std::size_t kept_;
    const bool html_;
    const bool links_;
    HtmlState state_;
    LinesScratch& scratch_;
    bool following_;  // the page's text is kept from its start up to here
    std::size_t neededEnd_ = 0;
    std::vector<Pending> pending_;
    std::int64_t visibleLines_ = 0;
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

class FileLinesGatherer::Keeper final : public LineKeeper {
    using LineKeeper::LineKeeper;
};

FileLinesGatherer::FileLinesGatherer(const std::vector<const FixedStringMatcher*>& matchers,
                                     std::size_t wanted, bool html, LinesScratch* scratch,
                                     bool links)
    : matchers_(matchers), html_(html) {
    LinesScratch& used = scratch != nullptr ? *scratch : ownScratch_;
    const std::size_t kept = wanted == kCountOnly ? 0
                             : wanted == 0        ? kMaxKeptLines
                                                  : std::min(wanted, kMaxKeptLines);
    keeper_ = std::make_unique<Keeper>(lines_, kept, html, links, used);
    lines_.lines.reserve(std::min<std::size_t>(kept, 16));
    // An HTML page's every matching line is looked at: only those with a
    // hit in its visible text count.
    sink_ = std::make_unique<LinesSink>(
        matchers, html ? std::numeric_limits<std::size_t>::max() : kept, *keeper_);
}

FileLinesGatherer::~FileLinesGatherer() = default;

LineSink& FileLinesGatherer::sink() {
    return *sink_;
}

FileLines FileLinesGatherer::finish(const ScanResult& result) {
    const bool whole = result.readError == 0 && !result.stopped && result.failure == nullptr;
    keeper_->finish(whole);
    LinesScratch& used = keeper_->scratch();
    if (used.pageText.capacity() > kKeptScratchBytes) {
        std::string().swap(used.pageText);  // a large page's text is not held for the next
        std::vector<TextStop>().swap(used.pageStops);
    }
    FileLines lines = std::move(lines_);
    lines.lines.shrink_to_fit();
    lines.matchingLines = html_ ? keeper_->visibleLines() : sink_->matchingLines();
    if (result.readError != 0) {
        lines.readError = result.readError;
        lines.error = linesErrorText(systemErrorText(result.readError));
    } else if (result.failure != nullptr) {
        // Memory ran out after the file qualified: the lines so far are
        // not all of them, and a reader with memory to spare may read
        // them again.
        lines.readError = ENOMEM;
        lines.error = linesErrorText(result.failure);
    } else if (result.stopped) {
        lines.error = linesErrorText("the search was stopped");
    } else if (sink_->matchingLines() == 0 && !matchers_.empty()) {
        lines.error = linesErrorText("the file changed after it was searched");
    }
    return lines;
}

FileLines gatherFileLines(Reader& reader, const std::vector<const FixedStringMatcher*>& matchers,
                          std::size_t wanted, bool html, LineSearcher& searcher,
                          const StopToken* stop, LinesScratch* scratch, bool links) {
    FileLinesGatherer gatherer(matchers, wanted, html, scratch, links);
    SearchSinks sinks;
    sinks.deciding = &gatherer.sink();
    sinks.stop = stop;
    return gatherer.finish(searcher.search(reader, sinks));
}

}  // namespace korvalin
