// The match sink: the matcher's own line search over each block, and its
// piece search over a long line.
#include "engine/match_sink.h"

namespace korvalin {

SinkReply MatchSink::lines(const std::uint8_t* begin, const std::uint8_t* end) {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* m = matcher_.execute(begin, static_cast<std::size_t>(end - begin), &next);
    // A line reported at the block's end is no line of the block.
    while (m != nullptr && m != end) {
        ++count_;
        if (mode_ == ScanMode::FirstMatch) {
            return SinkReply::Done;
        }
        m = matcher_.execute(next, static_cast<std::size_t>(end - next), &next);
    }
    return SinkReply::More;
}

SinkReply MatchSink::longLine(const LinePiece& piece) {
    if (piece.lineOffset == 0 && piece.from == piece.start) {
        lineMatched_ = false;
    }
    if (!lineMatched_ && piece.stop > piece.from) {
        lineMatched_ =
            matcher_.searchPiece(piece.start, static_cast<std::size_t>(piece.end - piece.start),
                                 piece.from, piece.stop) != 0;
        if (lineMatched_ && mode_ == ScanMode::FirstMatch) {
            ++count_;
            return SinkReply::Done;
        }
    }
    if (piece.lineEnds && lineMatched_) {
        ++count_;
    }
    return SinkReply::More;
}

MatchScan scanFile(LineSearcher& searcher, Reader& reader, const FixedStringMatcher& matcher,
                   ScanMode mode, const StopToken* stop) {
    MatchSink sink(matcher, mode);
    SearchSinks sinks;
    sinks.deciding = &sink;
    sinks.stop = stop;
    sinks.probe = mode == ScanMode::FirstMatch;
    const ScanResult result = searcher.search(reader, sinks);
    MatchScan scan;
    scan.lines = result.stopped ? 0 : sink.count();
    scan.readError = result.readError;
    scan.failure = result.failure;
    scan.stopped = result.stopped;
    return scan;
}

}  // namespace korvalin
