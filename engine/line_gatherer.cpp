// The line gatherer: numbers lines, finds the ones with hits through the
// matchers' own line search, and marks every hit on the lines it shows.
#include "engine/line_gatherer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/last_byte.h"

namespace korvalin {

namespace {

// Context kept on each side of the first hit of an over-long line.
constexpr std::size_t kLongLineContext = 1024;
// How many bytes are read at most between two looks at the stop token.
constexpr std::size_t kGatherStopCheckBytes = std::size_t{4} << 20;

// Whether a matcher's line search finds a line in [begin, end), a block of
// one line: for an empty pattern, whose hits mark nothing.
bool lineSearchFinds(const std::vector<const FixedStringMatcher*>& matchers,
                     const std::uint8_t* begin, const std::uint8_t* end) {
    for (const FixedStringMatcher* matcher : matchers) {
        const std::uint8_t* lineEnd = nullptr;
        const std::uint8_t* line =
            matcher->execute(begin, static_cast<std::size_t>(end - begin), &lineEnd);
        if (line != nullptr && (line != end || begin == end)) {
            return true;
        }
    }
    return false;
}

// Counts LF bytes sixteen at a time where the processor allows, then eight
// at a time: a byte of x ^ LFs is zero exactly where an LF is, and the high
// bit of each byte of `zero` says which.
std::int64_t countNewlines(const std::uint8_t* begin, const std::uint8_t* end) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0AULL;
    std::int64_t count = 0;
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

// The next line in a block of whole lines that holds a hit of any matcher,
// with each matcher's own next line remembered, so that a block is searched
// once per matcher however the lines interleave.
class NextMatchingLine {
public:
    NextMatchingLine(const std::vector<const FixedStringMatcher*>& matchers,
                     const std::uint8_t* end)
        : matchers_(matchers), end_(end), next_(matchers.size()) {}

    // The start of the first matching line at or after `cursor` (a line
    // start), or null; *lineEnd is past its LF (or the block's end).
    const std::uint8_t* find(const std::uint8_t* cursor, const std::uint8_t** lineEnd) {
        const std::uint8_t* best = nullptr;
        for (std::size_t k = 0; k < matchers_.size(); ++k) {
            Found& found = next_[k];
            if (!found.none && (!found.known || found.line < cursor)) {
                found.line = matchers_[k]->execute(cursor, static_cast<std::size_t>(end_ - cursor),
                                                   &found.end);
                found.known = true;
                // A line reported at the block's end is no line of the block.
                found.none = found.line == nullptr || found.line == end_;
            }
            if (!found.none && (best == nullptr || found.line < best)) {
                best = found.line;
                *lineEnd = found.end;
            }
        }
        return best;
    }

private:
    struct Found {
        bool known = false;
        bool none = false;
        const std::uint8_t* line = nullptr;
        const std::uint8_t* end = nullptr;
    };
    const std::vector<const FixedStringMatcher*>& matchers_;
    const std::uint8_t* end_;
    std::vector<Found> next_;
};

// A reader's bytes with some of them already read: those first, then the
// reader from where it stands. Borrows both.
class HeldThenReader final : public Reader {
public:
    explicit HeldThenReader(Reader& reader) : reader_(reader) {}
    void hold(const std::uint8_t* data, std::size_t size) {
        held_ = data;
        left_ = size;
    }
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        if (left_ == 0) {
            return reader_.read(buffer, size);
        }
        const std::size_t n = std::min(size, left_);
        std::memcpy(buffer, held_, n);
        held_ += n;
        left_ -= n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool rewind() override {
        left_ = 0;
        return reader_.rewind();
    }

private:
    Reader& reader_;
    const std::uint8_t* held_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace

GatherResult LineGatherer::gather(Reader& source,
                                  const std::vector<const FixedStringMatcher*>& matchers,
                                  std::size_t wanted, MatchingLineVisitor& visitor,
                                  const StopToken* stop, HeldBytes held) {
    GatherResult result;
    if (buffer_.size() < kGatherLineLimit) {
        buffer_.resize(kGatherLineLimit);
    }
    std::size_t reach = 1;
    for (const FixedStringMatcher* matcher : matchers) {
        reach = std::max(reach, matcher->reach());
    }
    const bool follow = visitor.followsText();
    HeldThenReader reader(source);
    std::vector<LineHit> hits;
    std::size_t shown = 0;
    std::int64_t number = 0;  // lines ended before `begin`
    std::size_t begin = 0;
    std::size_t end = 0;
    bool atEnd = false;
    std::size_t sinceStopCheck = 0;
    const auto wantsMore = [&] { return shown < wanted; };

    // Moves the unfinished data to the front and reads after it; false on
    // a failed read or a stop (result set).
    const auto refill = [&]() -> bool {
        if (begin > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin, end - begin);
            end -= begin;
            begin = 0;
        }
        if (atEnd || end == buffer_.size()) {
            return true;
        }
        if (stop != nullptr && sinceStopCheck >= kGatherStopCheckBytes) {
            sinceStopCheck = 0;
            if (stop->stopRequested()) {
                result.stopped = true;
                return false;
            }
        }
        const std::ptrdiff_t n = reader.read(buffer_.data() + end, buffer_.size() - end);
        if (n < 0) {
            result.readError = errno;
            return false;
        }
        atEnd = n == 0;
        end += static_cast<std::size_t>(n);
        sinceStopCheck += static_cast<std::size_t>(n);
        return true;
    };

    // Whole lines in [cursor, stopAt) (and at the end of the data a last
    // line without LF), wherever they lie.
    const auto wholeLines = [&](const std::uint8_t* cursor, const std::uint8_t* const stopAt) {
        NextMatchingLine next(matchers, stopAt);
        while (cursor < stopAt) {
            const std::uint8_t* lineEnd = nullptr;
            const std::uint8_t* line = next.find(cursor, &lineEnd);
            const bool showing = wantsMore();
            if (line == nullptr) {
                if (showing) {
                    number += countNewlines(cursor, stopAt);
                    if (follow) {
                        visitor.passedBytes(cursor, static_cast<std::size_t>(stopAt - cursor));
                    }
                }
                return;
            }
            ++result.matchingLines;
            if (showing) {
                number += countNewlines(cursor, line);
                if (follow && line > cursor) {
                    visitor.passedBytes(cursor, static_cast<std::size_t>(line - cursor));
                }
                const std::uint8_t* content =
                    lineEnd > line && lineEnd[-1] == '\n' ? lineEnd - 1 : lineEnd;
                collectHits(matchers, line, content, line, content + 1, hits);
                ++number;
                ++shown;
                visitor.matchingLine(number, line, static_cast<std::size_t>(content - line), hits,
                                     false, false);
                if (follow && content < lineEnd) {
                    visitor.passedBytes(content, 1);
                }
            }
            cursor = lineEnd;
        }
    };

    // The held bytes' whole lines are searched where they lie; their
    // unfinished last line is read again from them, then the reader goes on.
    if (held.size > 0) {
        const void* last = findLastByte(held.data, '\n', held.size);
        const std::size_t whole =
            last != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(last) - held.data) + 1
                : 0;
        wholeLines(held.data, held.data + whole);
        reader.hold(held.data + whole, held.size - whole);
    }

    for (;;) {
        if (!refill()) {
            return result;
        }
        std::uint8_t* data = buffer_.data();
        const void* last = findLastByte(data + begin, '\n', end - begin);
        const std::size_t blockEnd =
            last != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(last) - data) + 1
                : (atEnd ? end : begin);
        if (blockEnd > begin) {
            wholeLines(data + begin, data + blockEnd);
            begin = blockEnd;
        }
        if (atEnd && begin == end) {
            return result;
        }
        if (begin > 0 || end < buffer_.size()) {
            continue;
        }

        // The buffer holds one line's start and no LF: search the line in
        // overlapping pieces, keeping only what the next piece needs.
        const std::int64_t lineNumber = number + 1;
        bool matched = false;
        bool startHeld = true;  // the buffer begins at the line's first byte
        std::size_t from = 0;   // positions before it are decided
        std::size_t fresh = 0;  // bytes before it were looked at for an LF
        for (;;) {
            const void* lf = std::memchr(data + fresh, '\n', end - fresh);
            const bool lineEnds = lf != nullptr || atEnd;
            const std::size_t pieceEnd =
                lf != nullptr
                    ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data)
                    : end;
            std::size_t decided =
                lineEnds ? pieceEnd + 1 : (pieceEnd >= reach ? pieceEnd - reach + 1 : 0);
            decided = std::max(decided, from);
            if (!matched) {
                collectHits(matchers, data, data + pieceEnd, data + from, data + decided, hits);
                // An empty pattern matches every line without a hit to mark.
                matched = !hits.empty() || (lineEnds && startHeld &&
                                            lineSearchFinds(matchers, data, data + pieceEnd));
                if (matched) {
                    ++result.matchingLines;
                }
                if (matched && wantsMore()) {
                    const std::size_t first = hits.empty() ? from : hits.front().begin;
                    const std::size_t windowBegin =
                        first > kLongLineContext ? first - kLongLineContext : 0;
                    const std::size_t windowEnd = std::min(pieceEnd, first + 2 * kLongLineContext);
                    std::vector<LineHit> shownHits;
                    for (const LineHit& hit : hits) {
                        if (hit.begin < windowEnd) {
                            shownHits.push_back(
                                LineHit{hit.begin - windowBegin,
                                        std::min(hit.end, windowEnd) - windowBegin});
                        }
                    }
                    ++shown;
                    visitor.matchingLine(lineNumber, data + windowBegin, windowEnd - windowBegin,
                                         shownHits, windowBegin > 0 || !startHeld,
                                         windowEnd < pieceEnd || !lineEnds);
                }
            }
            if (lineEnds) {
                number = lineNumber;
                begin = lf != nullptr ? pieceEnd + 1 : end;
                break;
            }
            // Carry what the undecided positions need, with some context
            // and the byte before them (Word looks at it).
            std::size_t keep = end;
            if (!matched) {
                keep = decided > kLongLineContext + 1 ? decided - kLongLineContext - 1 : 0;
            }
            if (keep == 0 && end == buffer_.size()) {
                buffer_.resize(buffer_.size() * 2);  // a keyword longer than the buffer
            }
            startHeld = startHeld && keep == 0;
            from = decided - std::min(decided, keep);
            begin = keep;
            fresh = end - keep;
            if (!refill()) {
                return result;
            }
            data = buffer_.data();
        }
    }
}

}  // namespace korvalin
