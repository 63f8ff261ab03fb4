// Line searcher: reads a reader's data once, in large chunks, into a buffer
// it keeps from file to file, and hands it to sinks (line_sink.h) as blocks
// of whole lines, or a line too long to hold as overlapping pieces. LF ends
// a line; the reader's own rules come first (a text-mode reader makes CR LF
// one end and ends the data at Ctrl-Z).
//
// One search has a deciding sink and, optionally, a following one. The
// deciding sink sees the text until it is done. The following sink sees
// every byte from the start, in order, but only once the deciding sink
// says the text qualifies for it (LineSink::qualifies), and then to the
// text's end: until then the searcher holds the bytes back, up to
// kHoldLimit, past which it lets the following sink go (the result says
// so). A file that qualifies within that bound, as nearly every one does,
// has its lines gathered in the same read that decided it.
//
// A searcher object owns its buffer; one thread uses it at a time, and
// each thread of a search has its own. Readers and sinks are borrowed for
// one call. Failures come back in the ScanResult and nothing is written: a
// read error gives its error number, a buffer that cannot be had gives the
// static text "memory exhausted" (the caller treats it as the end of the
// whole search), and the stop token gives `stopped`. Nothing here exits.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "engine/fixed_string_matcher.h"
#include "engine/line_sink.h"
#include "engine/placed_block.h"
#include "engine/reader.h"
#include "engine/stop_token.h"

namespace korvalin {

struct ScanResult {
    int readError = 0;              // error number of a failed read, else 0
    const char* failure = nullptr;  // static text of a failure that ends the search
    bool stopped = false;           // the stop token ended the read
    // The deciding sink was done, or the text ended, before any failure:
    // its answer stands (a failure then cut short only the following sink).
    bool settled = false;
    // The following sink was let go, having been shown nothing: the
    // deciding sink had not decided within kHoldLimit bytes, or before a
    // line too long to hold.
    bool followingLetGo = false;
};

// How many bytes a search reads at most between two looks at its stop token.
constexpr std::size_t kStopCheckBytes = std::size_t{4} << 20;

constexpr std::size_t kFirstFrontSize = 8192;
// Once the front area has grown to this size, a probing search's first
// read of a file asks for one front area, not four.
constexpr std::size_t kFirstMatchProbe = std::size_t{64} << 10;
// The front area grows no further than this (a 40 MiB buffer); a longer
// line is searched in overlapping pieces instead.
constexpr std::size_t kDefaultFrontLimit = std::size_t{8} << 20;
// The longest line a following sink is always given whole: the front
// limit of a search with a following sink is never below it.
constexpr std::size_t kFollowedLineLimit = std::size_t{256} << 10;
// How many bytes the searcher holds back from a following sink while the
// deciding sink has not decided; past it the following sink is let go.
constexpr std::size_t kHoldLimit = std::size_t{64} << 10;

// Where a searcher's buffers come from (malloc by default; freed with
// std::free). May return null to say that no memory can be had.
using ScanBufferFunction = PlacedBlockFunction;

// What one search is for: the deciding sink, the following one (may be
// null), the stop token (may be null; asked at least every
// kStopCheckBytes read) and whether the first read probes with one front
// area (for a search that most likely ends in its first read).
struct SearchSinks {
    LineSink* deciding = nullptr;
    LineSink* following = nullptr;
    const StopToken* stop = nullptr;
    bool probe = false;
};

class LineSearcher {
public:
    LineSearcher() = default;
    ~LineSearcher();
    LineSearcher(const LineSearcher&) = delete;
    LineSearcher& operator=(const LineSearcher&) = delete;

    // Reads the reader from its position, as described above.
    ScanResult search(Reader& reader, const SearchSinks& sinks);

    // Frees the buffer; a later search starts again with the first sizes.
    void releaseScanBuffer();

    // Test and benchmark seam (null restores the default).
    void setBufferFunction(ScanBufferFunction function) { bufferFunction_ = function; }
    // Largest front area the buffer may grow to (rounded down to the
    // doubling steps from 8192; a keyword longer than it may still need more).
    void setFrontLimit(std::size_t bytes) { frontLimit_ = bytes; }
    // Where the reads land relative to a page boundary (0, on one, by
    // default); for the benchmark that shows what placement costs. Takes
    // effect with the next buffer.
    void setReadPlacement(std::size_t pageOffset) { readPlacement_ = pageOffset % kPageBytes; }

    // Where the reads land: the buffer's start plus the front area.
    const std::uint8_t* readPosition() const { return block_.data() + frontSize_; }
    std::size_t frontSize() const { return frontSize_; }
    std::size_t capacity() const { return capacity_; }

private:
    class Pass;
    friend class Pass;

    bool beginFile();
    ssize_t refill(Reader& reader, std::size_t carry, bool probe);
    bool allocateBuffer(PlacedBlock& block, std::size_t capacity) const;

    ScanBufferFunction bufferFunction_ = nullptr;
    std::size_t frontLimit_ = kDefaultFrontLimit;
    std::size_t readPlacement_ = 0;
    bool outOfMemory_ = false;

    // capacity + 1 bytes, starting on a page boundary (plus the read
    // placement): the front area's size is a multiple of the page, so each
    // read lands on a page boundary too.
    PlacedBlock block_;
    std::size_t frontSize_ = 0;          // area before the read position: 8192, doubling
    std::size_t capacity_ = 0;           // always 5 * frontSize
    std::uint8_t* dataBegin_ = nullptr;  // carried-over bytes, then the bytes just read
    std::uint8_t* dataEnd_ = nullptr;
};

}  // namespace korvalin
