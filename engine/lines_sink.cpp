// The lines sink: numbers lines, finds the ones with hits through the
// matchers' own line search, and marks every hit on the lines it shows.
#include "engine/lines_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/last_byte.h"
#include "engine/search_level.h"

namespace korvalin {

namespace {

// Context kept on each side of the first hit of an over-long line.
constexpr std::size_t kLongLineContext = 1024;

#if defined(__x86_64__)
// The LF bytes of the whole 32-byte blocks from `begin`, as the SSE2 loop
// below counts them; `begin` ends past the blocks counted.
__attribute__((target("avx2"))) std::int64_t countNewlinesAvx2(const std::uint8_t*& begin,
                                                               const std::uint8_t* end) {
    std::int64_t count = 0;
    const __m256i lineFeeds = _mm256_set1_epi8('\n');
    while (end - begin >= 32) {
        __m256i sums = _mm256_setzero_si256();
        for (int blocks = 0; blocks < 255 && end - begin >= 32; ++blocks, begin += 32) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin));
            sums = _mm256_sub_epi8(sums, _mm256_cmpeq_epi8(block, lineFeeds));
        }
        const __m256i total = _mm256_sad_epu8(sums, _mm256_setzero_si256());
        count += _mm256_extract_epi64(total, 0) + _mm256_extract_epi64(total, 1) +
                 _mm256_extract_epi64(total, 2) + _mm256_extract_epi64(total, 3);
    }
    return count;
}
#endif

// Counts LF bytes 32 or sixteen at a time where the processor allows, then
// eight at a time: a byte of x ^ LFs is zero exactly where an LF is, and
// the high bit of each byte of `zero` says which.
std::int64_t countNewlines(const std::uint8_t* begin, const std::uint8_t* end) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::int64_t count = 0;
#if defined(__x86_64__)
    if (end - begin >= 64 && searchLevel() == SearchLevel::Avx2) {
        count += countNewlinesAvx2(begin, end);
    }
#endif
#if defined(__SSE2__)
    // Each byte of `sums` counts the LFs at its place (an equal byte is -1),
    // up to 255 blocks, then the bytes are added up.
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    while (end - begin >= 16) {
        __m128i sums = _mm_setzero_si128();
        for (int blocks = 0; blocks < 255 && end - begin >= 16; ++blocks, begin += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(block, lineFeeds));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += _mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4);
    }
#endif
    while (end - begin >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, begin, 8);
        const std::uint64_t x = word ^ kLineFeeds;
        const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
        count += static_cast<std::int64_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
        begin += 8;
    }
    for (; begin < end; ++begin) {
        count += *begin == '\n' ? 1 : 0;
    }
    return count;
}

// Sorts the hits and merges those that overlap or touch; keeps at most
// kGatherHitLimit.
void mergeHits(std::vector<LineHit>& hits) {
    std::sort(hits.begin(), hits.end(),
              [](const LineHit& a, const LineHit& b) { return a.begin < b.begin; });
    std::size_t kept = 0;
    for (const LineHit& hit : hits) {
        if (kept > 0 && hit.begin <= hits[kept - 1].end) {
            hits[kept - 1].end = std::max(hits[kept - 1].end, hit.end);
        } else {
            hits[kept++] = hit;
        }
    }
    hits.resize(std::min(kept, kGatherHitLimit));
}

// The hits of every matcher in [start, end) that begin at or after `from`
// and before `stop`, sorted, overlaps merged; at most kGatherHitLimit.
void collectHits(const std::vector<const FixedStringMatcher*>& matchers, const std::uint8_t* start,
                 const std::uint8_t* end, const std::uint8_t* from, const std::uint8_t* stop,
                 std::vector<LineHit>& hits) {
    hits.clear();
    for (const FixedStringMatcher* matcher : matchers) {
        const std::uint8_t* at = from;
        std::size_t found = 0;
        while (found < kGatherHitLimit) {
            std::size_t length = 0;
            const std::uint8_t* hit = matcher->findHit(start, end, at, &length);
            if (hit == nullptr || hit >= stop) {
                break;
            }
            if (length > 0) {
                hits.push_back(LineHit{static_cast<std::size_t>(hit - start),
                                       static_cast<std::size_t>(hit - start) + length});
                ++found;
            }
            at = hit + std::max<std::size_t>(length, 1);
            if (at > end) {
                break;
            }
        }
    }
    mergeHits(hits);
}

}  // namespace

// The hits of a block of whole lines, each matcher's searched once across
// the block, hit after hit: the next one of each is kept, so that finding
// the next matching line and the hits on it is the same search. Word looks
// at the bytes around a hit, which across a line end are the LF, as at the
// ends of the line alone.
class BlockHits {
public:
    BlockHits(const std::vector<const FixedStringMatcher*>& matchers, const std::uint8_t* start,
              const std::uint8_t* end)
        : matchers_(matchers), start_(start), end_(end), next_(matchers.size()) {
        for (std::size_t k = 0; k < next_.size(); ++k) {
            advance(k, start);
        }
    }

    // The first hit of any matcher, or null.
    const std::uint8_t* first() const {
        const std::uint8_t* best = nullptr;
        for (const Next& next : next_) {
            if (next.at != nullptr && (best == nullptr || next.at < best)) {
                best = next.at;
            }
        }
        return best;
    }

    // The hits on the line [line, content), which ends at `lineEnd` (past
    // its LF), in `hits` relative to the line as collectHits gives them;
    // every matcher then goes on after the line.
    void collect(const std::uint8_t* line, const std::uint8_t* content, const std::uint8_t* lineEnd,
                 std::vector<LineHit>& hits) {
        hits.clear();
        for (std::size_t k = 0; k < next_.size(); ++k) {
            std::size_t found = 0;
            while (next_[k].at != nullptr && next_[k].at <= content && found < kGatherHitLimit) {
                const Next& next = next_[k];
                if (next.length > 0) {
                    const auto begin = static_cast<std::size_t>(next.at - line);
                    hits.push_back(LineHit{begin, begin + next.length});
                    ++found;
                }
                advance(k, next.at + std::max<std::size_t>(next.length, 1));
            }
            if (next_[k].at != nullptr && next_[k].at < lineEnd) {
                advance(k, lineEnd);
            }
        }
        mergeHits(hits);
    }

    // Every matcher goes on from `from` (a line start) where it was before it.
    void skipTo(const std::uint8_t* from) {
        for (std::size_t k = 0; k < next_.size(); ++k) {
            if (next_[k].at != nullptr && next_[k].at < from) {
                advance(k, from);
            }
        }
    }

private:
    struct Next {
        const std::uint8_t* at = nullptr;
        std::size_t length = 0;
    };

    void advance(std::size_t k, const std::uint8_t* from) {
        next_[k].at = matchers_[k]->findHit(start_, end_, from, &next_[k].length);
    }

    const std::vector<const FixedStringMatcher*>& matchers_;
    const std::uint8_t* start_;
    const std::uint8_t* end_;
    std::vector<Next> next_;
};

LinesSink::LinesSink(const std::vector<const FixedStringMatcher*>& matchers, std::size_t wanted,
                     MatchingLineVisitor& visitor)
    : matchers_(matchers), wanted_(wanted), visitor_(visitor), follow_(visitor.followsText()) {
    for (const FixedStringMatcher* matcher : matchers) {
        reach_ = std::max(reach_, matcher->reach());
    }
}

std::size_t LinesSink::contextBefore() const {
    return kLongLineContext + 1;  // the window's context, and the byte Word looks at
}

SinkReply LinesSink::lines(const std::uint8_t* cursor, const std::uint8_t* end) {
    BlockHits found(matchers_, cursor, end);
    while (cursor < end) {
        const std::uint8_t* hit = found.first();
        const void* before =
            hit != nullptr ? findLastByte(cursor, '\n', static_cast<std::size_t>(hit - cursor))
                           : nullptr;
        const std::uint8_t* line =
            before != nullptr ? static_cast<const std::uint8_t*>(before) + 1 : cursor;
        // A hit at the block's end after its last LF is on no line of it.
        if (hit == nullptr || line == end) {
            if (wantsMore()) {
                number_ += countNewlines(cursor, end);
                passBytes(cursor, end);
            }
            break;
        }
        const void* newline = std::memchr(hit, '\n', static_cast<std::size_t>(end - hit));
        const std::uint8_t* lineEnd =
            newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
        if (wantsMore()) {
            number_ += countNewlines(cursor, line);
            passBytes(cursor, line);
        }
        const std::uint8_t* content = lineEnd > line && lineEnd[-1] == '\n' ? lineEnd - 1 : lineEnd;
        if (static_cast<std::size_t>(content - line) > kGatherLineLimit) {
            found.skipTo(lineEnd);
            longLine(LinePiece{line, content, line, content, 0, true});
        } else {
            matchingLine(found, line, content, lineEnd);
        }
        cursor = lineEnd;
    }
    return SinkReply::More;
}

// A matching line held whole: counted, and shown while more are wanted.
void LinesSink::matchingLine(BlockHits& found, const std::uint8_t* line,
                             const std::uint8_t* content, const std::uint8_t* lineEnd) {
    ++matchingLines_;
    if (!wantsMore()) {
        found.skipTo(lineEnd);
        return;
    }
    found.collect(line, content, lineEnd, hits_);
    ++number_;
    ++shown_;
    visitor_.matchingLine(number_, line, static_cast<std::size_t>(content - line), hits_, false,
                          false);
    if (follow_ && content < lineEnd) {
        visitor_.passedBytes(content, 1);
    }
}

// Passes the bytes between matching lines to a visitor that follows the
// text, but for the lines too long to show, which it never sees (as when
// they come in pieces).
void LinesSink::passBytes(const std::uint8_t* begin, const std::uint8_t* end) {
    if (!follow_ || begin == end) {
        return;
    }
    if (static_cast<std::size_t>(end - begin) <= kGatherLineLimit) {
        visitor_.passedBytes(begin, static_cast<std::size_t>(end - begin));
        return;
    }
    const std::uint8_t* run = begin;  // lines short enough, not passed yet
    for (const std::uint8_t* line = begin; line < end;) {
        const void* lf = std::memchr(line, '\n', static_cast<std::size_t>(end - line));
        const std::uint8_t* next = lf != nullptr ? static_cast<const std::uint8_t*>(lf) + 1 : end;
        const std::uint8_t* content = lf != nullptr ? next - 1 : end;
        if (static_cast<std::size_t>(content - line) > kGatherLineLimit) {
            if (line > run) {
                visitor_.passedBytes(run, static_cast<std::size_t>(line - run));
            }
            run = next;
        }
        line = next;
    }
    if (end > run) {
        visitor_.passedBytes(run, static_cast<std::size_t>(end - run));
    }
}

// The window shown of a long line: kLongLineContext bytes before its first
// hit and twice that from it, as far as the line goes, with the hits in it.
struct LinesSink::Window {
    static std::int64_t end(std::int64_t first) {
        return first + static_cast<std::int64_t>(2 * kLongLineContext);
    }
};

SinkReply LinesSink::longLine(const LinePiece& piece) {
    if (piece.lineOffset == 0 && piece.from == piece.start) {
        longMatched_ = false;  // a new line
        windowOpen_ = false;
    }
    if (!longMatched_) {
        const std::uint8_t* first = nullptr;
        for (const FixedStringMatcher* matcher : matchers_) {
            std::size_t length = 0;
            const std::uint8_t* hit = matcher->findHit(piece.start, piece.end, piece.from, &length);
            if (hit != nullptr && hit < piece.stop && (first == nullptr || hit < first)) {
                first = hit;
            }
        }
        if (first != nullptr) {
            longMatched_ = true;
            ++matchingLines_;
            if (wantsMore()) {
                openWindow(piece, first);
            }
        }
    }
    if (windowOpen_) {
        fillWindow(piece);
    }
    if (piece.lineEnds) {
        ++number_;
    }
    return SinkReply::More;
}

void LinesSink::openWindow(const LinePiece& piece, const std::uint8_t* first) {
    const auto context = static_cast<std::int64_t>(kLongLineContext);
    windowFirst_ = piece.lineOffset + (first - piece.start);
    windowBegin_ = windowFirst_ > context ? windowFirst_ - context : 0;
    windowCopied_ = windowBegin_;
    window_.clear();
    windowOpen_ = true;
}

// Copies the piece's bytes the window needs (up to the decisions of its
// last position) and shows it once they are all in, or the line ended.
void LinesSink::fillWindow(const LinePiece& piece) {
    const std::int64_t pieceEnd = piece.lineOffset + (piece.end - piece.start);
    const std::int64_t needed = Window::end(windowFirst_) + static_cast<std::int64_t>(reach_);
    const std::int64_t copyEnd = std::min(pieceEnd, needed);
    if (copyEnd > windowCopied_) {
        const std::uint8_t* from = piece.start + (windowCopied_ - piece.lineOffset);
        window_.insert(window_.end(), from, from + (copyEnd - windowCopied_));
        windowCopied_ = copyEnd;
    }
    if (windowCopied_ < needed && !piece.lineEnds) {
        return;
    }
    windowOpen_ = false;
    const std::int64_t shownEnd =
        piece.lineEnds ? std::min(Window::end(windowFirst_), pieceEnd) : Window::end(windowFirst_);
    const auto shown = static_cast<std::size_t>(shownEnd - windowBegin_);
    const std::uint8_t* data = window_.data();
    collectHits(matchers_, data, data + window_.size(), data + (windowFirst_ - windowBegin_),
                data + shown, hits_);
    for (LineHit& hit : hits_) {
        hit.end = std::min(hit.end, shown);
    }
    ++shown_;
    visitor_.matchingLine(number_ + 1, data, shown, hits_, windowBegin_ > 0,
                          !piece.lineEnds || shownEnd < pieceEnd);
}

}  // namespace korvalin
