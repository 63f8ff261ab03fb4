// Line gatherer: the second read of a file that qualified. It numbers the
// lines of a reader's data (LF ends a line; the reader's own rules come
// first, so a text-mode reader makes CR LF one end), counts the lines that
// hold a hit of any of the compiled patterns, and hands the first few of
// them, with every hit on them, to a visitor.
//
// A gatherer owns its buffer (at most 2 * kGatherLineLimit bytes, kept from
// file to file); one thread uses it at a time. Readers, matchers and the
// visitor are borrowed for one call. A line longer than kGatherLineLimit is
// never held whole: it is searched in overlapping pieces and only a window
// around its first hits is shown. Failures come back in the result, as the
// line scanner's do; nothing is written and nothing throws but bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/reader.h"
#include "engine/stop_token.h"

namespace korvalin {

// The longest line handed to a visitor whole.
constexpr std::size_t kGatherLineLimit = std::size_t{256} << 10;
// The most hits marked on one line.
constexpr std::size_t kGatherHitLimit = 256;

struct LineHit {
    std::size_t begin;  // offsets in the bytes handed over
    std::size_t end;    // past the hit; begin == end for an empty pattern
};

class MatchingLineVisitor {
public:
    virtual ~MatchingLineVisitor() = default;
    // A line holding a hit, numbered from 1: its bytes without the LF and
    // its hits, in order, overlaps merged. For a line longer than the limit
    // the bytes are a window of it: `cutBefore` / `cutAfter` say that the
    // line goes on before or after them.
    virtual void matchingLine(std::int64_t number, const std::uint8_t* data, std::size_t size,
                              const std::vector<LineHit>& hits, bool cutBefore, bool cutAfter) = 0;
    // The bytes between the lines handed over (LFs included), in order, for
    // a visitor that follows the text's structure; none after the last
    // matching line it wants. Not called unless followsText() is true.
    virtual bool followsText() const { return false; }
    virtual void passedBytes(const std::uint8_t*, std::size_t) {}
};

struct GatherResult {
    std::int64_t matchingLines = 0;  // every line with a hit, up to where the read ended
    int readError = 0;               // errno of a failed read, else 0
    bool stopped = false;            // the stop token ended the read
};

// Bytes already read from a reader that a gather takes first, as if read
// again; borrowed for one call.
struct HeldBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class LineGatherer {
public:
    // Reads `reader` from its position to its end, after the `held` bytes
    // (read from it up to that position, searched where they lie). The
    // first `wanted` matching lines (0: none) go to `visitor`; all of them
    // are counted. `matchers` each hold a pattern. The stop token is asked
    // every few MiB.
    GatherResult gather(Reader& reader, const std::vector<const FixedStringMatcher*>& matchers,
                        std::size_t wanted, MatchingLineVisitor& visitor,
                        const StopToken* stop = nullptr, HeldBytes held = HeldBytes());

private:
    std::vector<std::uint8_t> buffer_;
};

}  // namespace korvalin
