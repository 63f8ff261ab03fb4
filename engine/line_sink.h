// Line sink: what the line searcher (line_searcher.h) hands the text it
// reads to. The searcher owns the buffer, the reads and the line rules; a
// sink is told each block of whole lines, or each piece of a line too long
// to hold, in the order of the text, and answers whether it wants more.
//
// A sink belongs to the thread that searches with it and borrows what it
// searches for; the bytes it is shown are the searcher's, valid only for
// the length of the call. Sinks report no failures of their own: reads,
// buffers and the stop token are the searcher's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalin {

// A sink's answer after each block or piece.
enum class SinkReply {
    More,  // go on reading
    Done,  // nothing further of the text can change what the sink found
};

// A piece of a line too long for the searcher to hold whole. The positions
// [from, stop) are decided in this piece: it holds every byte a decision
// there reads (up to `reach` bytes from a position, see LineSink::reach)
// and, unless it begins the line, at least the context the sinks asked for
// before `from`. Positions before `from` were decided in earlier pieces.
struct LinePiece {
    const std::uint8_t* start;  // the piece's first byte
    const std::uint8_t* end;    // past its last byte: the line's LF when lineEnds
    const std::uint8_t* from;
    const std::uint8_t* stop;  // == end when lineEnds
    std::int64_t lineOffset;   // offset of `start` in its line
    bool lineEnds;             // the line ends at `end` (an LF or the text's end)
};

class LineSink {
public:
    virtual ~LineSink() = default;
    // How many bytes from a position a decision there reads at most.
    virtual std::size_t reach() const = 0;
    // How many bytes before a piece's first undecided position it needs.
    virtual std::size_t contextBefore() const = 0;
    // Whole lines [begin, end): each but the text's last ends with an LF.
    virtual SinkReply lines(const std::uint8_t* begin, const std::uint8_t* end) = 0;
    // The next piece of a long line; the line's first piece has
    // lineOffset 0 and from == start, and pieces follow each other.
    virtual SinkReply longLine(const LinePiece& piece) = 0;
    // As a deciding sink: whether the text is known, from what it was shown
    // so far, to qualify for the search's following sink.
    virtual bool qualifies() const { return true; }
    // The longest line it wants whole rather than in pieces (0: any).
    virtual std::size_t wholeLineLimit() const { return 0; }
};

}  // namespace korvalin
