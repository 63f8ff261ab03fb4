// Line scanner: counts the lines of a reader's data that hold a match of a
// compiled pattern (fixed_string_matcher.h).
//
// A scanner object owns its scan buffer, kept from file to file until
// releaseScanBuffer() or its destruction; one thread uses a scanner at a
// time, and each thread of a search has its own. The matcher is only read.
// The reader is borrowed for one scan; the scanner never rewinds it.
//
// Failures come back in the ScanResult, and the scanner writes nothing: a
// read error gives its error number and keeps the lines counted before it
// (the caller reports it, in the order of its own steps); a buffer that
// cannot be had ("memory exhausted") ends the scan with that text as its
// failure, which a caller treats as the end of the whole search. Nothing
// here exits.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "engine/fixed_string_matcher.h"
#include "engine/pattern_survey.h"
#include "engine/placed_block.h"
#include "engine/reader.h"
#include "engine/stop_token.h"

namespace korvalin {

// Whether a scan counts every matching line or stops at the first one.
enum class ScanMode { CountLines, FirstMatch };

struct ScanResult {
    int lines = 0;                  // matching lines counted (at most 1 for FirstMatch)
    int readError = 0;              // error number of a failed read, else 0
    const char* failure = nullptr;  // static text of a failure that ends the search
    bool stopped = false;           // the stop token ended the scan: the file was not searched
    bool lineTooLong = false;       // a survey met a line longer than the buffer may grow for
};

// How many bytes a scan reads at most between two looks at its stop token.
constexpr std::size_t kStopCheckBytes = std::size_t{4} << 20;

constexpr std::size_t kFirstFrontSize = 8192;
// Once the front area has grown to this size, a first-match scan's first
// read of a file asks for one front area, not four.
constexpr std::size_t kFirstMatchProbe = std::size_t{64} << 10;
// The front area grows no further than this (a 40 MiB buffer); a longer
// line is searched in overlapping pieces instead.
constexpr std::size_t kDefaultFrontLimit = std::size_t{8} << 20;

// Where a scanner's buffers come from (malloc by default; freed with
// std::free). May return null to say that no memory can be had.
using ScanBufferFunction = PlacedBlockFunction;

class LineScanner {
public:
    LineScanner() = default;
    ~LineScanner();
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    // Lines from the reader's position to its end that contain a match of
    // `matcher` (which must hold a pattern). With a `stop` token, the scan
    // asks it at least every kStopCheckBytes read and ends with `stopped`
    // (and 0 lines) once it is set.
    ScanResult scanFile(Reader& reader, const FixedStringMatcher& matcher,
                        ScanMode mode = ScanMode::CountLines, const StopToken* stop = nullptr);

    // Reads the reader from its position for `survey`, noting in
    // `state` (begun for this file) which patterns were seen, up to the end
    // or until the state's goal is met (then `lines` is 1). A line longer
    // than the buffer may grow for ends the survey undecided, with
    // `lineTooLong`; the caller then searches pattern by pattern. Failures
    // and the stop token as for scanFile.
    ScanResult surveyFile(Reader& reader, const PatternSurvey& survey, SurveyState& state,
                          const StopToken* stop = nullptr);

    // After a first-match scan or a survey that ended on its match within
    // its first read: every byte the scan read (from where the reader stood
    // when the scan began), still in the buffer, in `bytes`; otherwise, and
    // after any other scan, nothing (size 0). Valid until the next scan or
    // releaseScanBuffer().
    std::size_t heldFromStart(const std::uint8_t** bytes) const;

    // Frees the scan buffer; a later scan starts again with the first sizes.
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
    struct LongLine;

    // The scan's steps; false / negative results as described in the .cpp.
    ScanResult scan(Reader& reader, const StopToken* stop);
    bool beginFile(Reader& reader);
    ssize_t refill(std::size_t carry);
    int scanLines(const std::uint8_t* begin, const std::uint8_t* end) const;
    bool mayGrowFor(std::size_t carry) const;
    std::size_t searchLongPiece(LongLine& line, const std::uint8_t* begin,
                                const std::uint8_t* end) const;
    bool continueLongLine(LongLine& line, const std::uint8_t*& begin, const std::uint8_t* end,
                          std::size_t& carry, bool fileEnded, int& count) const;
    bool allocateBuffer(PlacedBlock& block, std::size_t capacity) const;

    ScanBufferFunction bufferFunction_ = nullptr;
    std::size_t frontLimit_ = kDefaultFrontLimit;
    std::size_t readPlacement_ = 0;

    // capacity + 1 bytes, starting on a page boundary (plus the read
    // placement): the front area's size is a multiple of the page, so each
    // read lands on a page boundary too.
    PlacedBlock block_;
    std::size_t frontSize_ = 0;           // area before the read position: 8192, doubling
    std::size_t capacity_ = 0;            // always 5 * frontSize
    std::uint8_t* dataBegin_ = nullptr;   // carried-over tail, then the bytes just read
    std::uint8_t* dataEnd_ = nullptr;
    Reader* reader_ = nullptr;  // for the length of one scanFile call

    // Set for the length of one scanFile call.
    const FixedStringMatcher* matcher_ = nullptr;  // or, for a survey:
    const PatternSurvey* survey_ = nullptr;
    SurveyState* surveyState_ = nullptr;
    bool stopAtFirstMatch_ = false;
    bool probing_ = false;  // the next read is a first-match scan's first
    bool outOfMemory_ = false;
    bool heldFromStart_ = false;  // see heldFromStart()
};

}  // namespace korvalin
