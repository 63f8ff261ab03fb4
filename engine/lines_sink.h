// Lines sink: the matching lines of a text, as the line searcher hands it
// over (line_searcher.h). It numbers the lines, counts those that hold a
// hit of any of the compiled patterns, and hands the first few of them,
// with every hit on them, to a visitor.
//
// A sink serves one text, on one thread; it borrows the matchers and the
// visitor. A line longer than kGatherLineLimit is never shown whole: only a
// window around its first hit, the same however the searcher cut the line.
// Nothing here fails; nothing throws but bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_sink.h"

namespace korvalin {

class BlockHits;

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
    // matching line it wants, and none of a line longer than the limit. Not called unless
    // followsText() is true.
    virtual bool followsText() const { return false; }
    virtual void passedBytes(const std::uint8_t*, std::size_t) {}
};

class LinesSink final : public LineSink {
public:
    // The first `wanted` matching lines (0: none) go to `visitor`; all of
    // them are counted. `matchers` each hold a pattern; all are borrowed.
    LinesSink(const std::vector<const FixedStringMatcher*>& matchers, std::size_t wanted,
              MatchingLineVisitor& visitor);

    // Every line with a hit among the bytes handed over so far.
    std::int64_t matchingLines() const { return matchingLines_; }

    std::size_t reach() const override { return reach_; }
    std::size_t contextBefore() const override;
    std::size_t wholeLineLimit() const override { return kGatherLineLimit; }
    SinkReply lines(const std::uint8_t* begin, const std::uint8_t* end) override;
    SinkReply longLine(const LinePiece& piece) override;

private:
    struct Window;
    bool wantsMore() const { return shown_ < wanted_; }
    void matchingLine(BlockHits& found, const std::uint8_t* line, const std::uint8_t* content,
                      const std::uint8_t* lineEnd);
    void passBytes(const std::uint8_t* begin, const std::uint8_t* end);
    void openWindow(const LinePiece& piece, const std::uint8_t* first);
    void fillWindow(const LinePiece& piece);

    const std::vector<const FixedStringMatcher*>& matchers_;
    const std::size_t wanted_;
    MatchingLineVisitor& visitor_;
    const bool follow_;
    std::size_t reach_ = 1;
    std::size_t shown_ = 0;
    std::int64_t number_ = 0;  // lines ended before the bytes to come
    std::int64_t matchingLines_ = 0;
    std::vector<LineHit> hits_;
    // The long line in progress: whether it matched, and the window of it
    // being gathered for the visitor (empty when none is).
    bool longMatched_ = false;
    std::vector<std::uint8_t> window_;
    bool windowOpen_ = false;
    std::int64_t windowBegin_ = 0;   // offsets in the line
    std::int64_t windowFirst_ = 0;   // the first hit's
    std::int64_t windowCopied_ = 0;  // bytes before it are in window_
};

}  // namespace korvalin
