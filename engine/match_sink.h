// Match sink: the lines of a text that hold a match of one compiled
// pattern (fixed_string_matcher.h), counted, or the first one only; and
// scanFile, which searches a reader with one.
//
// A sink serves one text on one thread and borrows its matcher, which must
// hold a pattern. scanFile borrows the searcher and the reader for the
// call; its failures are the searcher's (line_searcher.h), with no lines
// counted when the stop token ended it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/fixed_string_matcher.h"
#include "engine/line_searcher.h"
#include "engine/line_sink.h"

namespace korvalin {

// Whether a scan counts every matching line or stops at the first one.
enum class ScanMode { CountLines, FirstMatch };

class MatchSink final : public LineSink {
public:
    MatchSink(const FixedStringMatcher& matcher, ScanMode mode) : matcher_(matcher), mode_(mode) {}

    int count() const { return count_; }

    std::size_t reach() const override { return matcher_.reach(); }
    std::size_t contextBefore() const override { return kWordContextBytes; }
    SinkReply lines(const std::uint8_t* begin, const std::uint8_t* end) override;
    SinkReply longLine(const LinePiece& piece) override;

private:
    const FixedStringMatcher& matcher_;
    const ScanMode mode_;
    int count_ = 0;
    bool lineMatched_ = false;  // the long line in progress holds a match
};

struct MatchScan {
    int lines = 0;  // matching lines (at most 1 for FirstMatch)
    int readError = 0;
    const char* failure = nullptr;
    bool stopped = false;
};

// Lines from the reader's position to its end that hold a match of
// `matcher`; a first-match scan probes (see SearchSinks).
MatchScan scanFile(LineSearcher& searcher, Reader& reader, const FixedStringMatcher& matcher,
                   ScanMode mode = ScanMode::CountLines, const StopToken* stop = nullptr);

}  // namespace korvalin
