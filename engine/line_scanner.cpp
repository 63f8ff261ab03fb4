// The line scanner: reads an open file in large chunks into the scanner's
// buffer, kept from file to file, hands blocks of whole lines to the
// matcher and carries each chunk's unterminated tail over to the next read.
#include "engine/line_scanner.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/keyword_set.h"
#include "engine/last_byte.h"

namespace korvalin {

// State of a line too long for the buffer, searched in pieces. A piece holds
// the bytes the previous piece could not decide, with up to
// kWordContextBytes bytes before them (unless they begin the line), followed
// by fresh bytes.
struct LineScanner::LongLine {
    bool active = false;
    bool startHeld = false;  // the piece begins at the line's first byte
    bool matched = false;
    std::size_t before = 0;  // bytes before the undecided ones (0 while startHeld)
};

LineScanner::~LineScanner() {
    releaseScanBuffer();
}

bool LineScanner::allocateBuffer(PlacedBlock& block, std::size_t capacity) const {
    return block.allocate(capacity + 1, readPlacement_, bufferFunction_);
}

// Whether a carry of this size may grow the buffer (by doubling the front
// area until it holds the carry) without passing the front limit.
bool LineScanner::mayGrowFor(std::size_t carry) const {
    std::size_t front = frontSize_;
    if (carry <= front) {
        return true;
    }
    do {
        front *= 2;
    } while (front < carry);
    return front <= frontLimit_;
}

// Decides every position of the piece [begin, end) whose decision reads no
// byte past `end`; returns how many bytes to carry into the next piece.
std::size_t LineScanner::searchLongPiece(LongLine& line, const std::uint8_t* begin,
                                         const std::uint8_t* end) const {
    const std::uint8_t* from = begin + line.before;
    const std::size_t reach = matcher_->reach();
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const std::uint8_t* stop = size >= reach ? end - reach + 1 : begin;
    if (stop > from && matcher_->searchPiece(begin, size, from, stop) != 0) {
        line.matched = true;
        return 0;  // only the line's end is of interest now
    }
    const std::uint8_t* open = stop > from ? stop : from;
    if (open == begin) {
        return size;  // nothing decided yet; the line start stays in front
    }
    line.startHeld = false;
    const std::size_t held = static_cast<std::size_t>(open - begin);
    line.before = held < kWordContextBytes ? held : kWordContextBytes;
    return static_cast<std::size_t>(end - (open - line.before));
}

ScanResult LineScanner::scanFile(Reader& reader, const FixedStringMatcher& matcher, ScanMode mode,
                                 const StopToken* stop) {
    matcher_ = &matcher;
    survey_ = nullptr;
    surveyState_ = nullptr;
    stopAtFirstMatch_ = mode == ScanMode::FirstMatch;
    probing_ = stopAtFirstMatch_;
    return scan(reader, stop);
}

ScanResult LineScanner::surveyFile(Reader& reader, const PatternSurvey& survey, SurveyState& state,
                                   const StopToken* stop) {
    matcher_ = nullptr;
    survey_ = &survey;
    surveyState_ = &state;
    // The goal met is the scan's one "matching line": it ends the read.
    stopAtFirstMatch_ = true;
    probing_ = false;
    const ScanResult result = scan(reader, stop);
    survey_ = nullptr;
    surveyState_ = nullptr;
    return result;
}

ScanResult LineScanner::scan(Reader& reader, const StopToken* stop) {
    const bool firstOnly = stopAtFirstMatch_;
    heldFromStart_ = false;
    ScanResult result;
    if (!beginFile(reader)) {
        result.failure = kMemoryExhausted;
        return result;
    }
    int& count = result.lines;
    std::size_t carry = 0;
    LongLine longLine;
    std::size_t sinceStopCheck = 0;
    bool firstRead = true;  // nothing read has been dropped from the buffer yet
    for (;;) {
        if (stop != nullptr && sinceStopCheck >= kStopCheckBytes) {
            sinceStopCheck = 0;
            if (stop->stopRequested()) {
                result = ScanResult();
                result.stopped = true;
                return result;
            }
        }
        const ssize_t n = refill(carry);
        sinceStopCheck += n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n < 0) {
            if (outOfMemory_) {
                result.failure = kMemoryExhausted;
                return result;
            }
            result.readError = errno;
            return result;
        }
        const std::uint8_t* begin = dataBegin_;
        const std::uint8_t* const end = dataEnd_;

        if (longLine.active) {
            if (!continueLongLine(longLine, begin, end, carry, n == 0, count)) {
                continue;
            }
            if (n == 0 || (firstOnly && count > 0)) {
                return result;
            }
        }

        if (n == 0) {
            if (end > begin) {
                count += scanLines(begin, end);
            }
            return result;
        }
        const void* last = findLastByte(begin, '\n', static_cast<std::size_t>(end - begin));
        const std::uint8_t* lineEnd =
            last != nullptr ? static_cast<const std::uint8_t*>(last) + 1 : begin;
        if (lineEnd > begin) {
            count += scanLines(begin, lineEnd);
            if (firstOnly && count > 0) {
                heldFromStart_ = firstRead;
                return result;
            }
        }
        firstRead = false;
        carry = static_cast<std::size_t>(end - lineEnd);
        if (!mayGrowFor(carry)) {
            if (survey_ != nullptr) {
                result.lineTooLong = true;  // pieces are searched per pattern
                return result;
            }
            longLine = LongLine{true, true, false};
            carry = searchLongPiece(longLine, lineEnd, end);
        }
    }
}

// A line longer than the buffer may grow for, with the bytes just read
// (after the `carry` bytes carried over). Where the line does not end in
// them and the file goes on, they are searched and carried as the line
// needs, and false is returned. Otherwise the line is decided, counted when
// it matched, and true is returned with `begin` just past its end.
bool LineScanner::continueLongLine(LongLine& line, const std::uint8_t*& begin,
                                   const std::uint8_t* end, std::size_t& carry, bool fileEnded,
                                   int& count) const {
    const std::uint8_t* fresh = begin + carry;
    const void* newline = std::memchr(fresh, '\n', static_cast<std::size_t>(end - fresh));
    if (newline == nullptr && !fileEnded) {
        carry = line.matched ? 0 : searchLongPiece(line, begin, end);
        return false;
    }
    const std::uint8_t* lineEnd =
        newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
    if (!line.matched) {
        const std::uint8_t* from = begin + line.before;
        line.matched = matcher_->searchPiece(begin, static_cast<std::size_t>(lineEnd - begin), from,
                                             lineEnd) != 0;
    }
    line.active = false;
    if (line.matched) {
        ++count;
    }
    begin = lineEnd;
    return true;
}

// Makes the buffer on first use (false when it cannot be had).
bool LineScanner::beginFile(Reader& reader) {
    outOfMemory_ = false;
    if (!block_) {
        if (!allocateBuffer(block_, 5 * kFirstFrontSize)) {
            return false;
        }
        frontSize_ = kFirstFrontSize;
        capacity_ = 5 * kFirstFrontSize;
        dataBegin_ = block_.data();
        dataEnd_ = block_.data();
    }
    reader_ = &reader;
    return true;
}

// The read's result: bytes read, 0 at the end, negative for a read error or
// (with outOfMemory_ set) a larger buffer that could not be had.
ssize_t LineScanner::refill(std::size_t carry) {
    std::size_t front = frontSize_;
    std::size_t capacity = capacity_;
    PlacedBlock grown;
    if (carry > front) {
        do {
            front *= 2;
        } while (front < carry);
        capacity = 5 * front;
        if (!allocateBuffer(grown, capacity)) {
            outOfMemory_ = true;
            return -1;
        }
    }
    std::uint8_t* const block = grown ? grown.data() : block_.data();
    // Within one block the copy moves bytes towards the start (or not at
    // all), so the overlap is harmless.
    std::uint8_t* const target = block + front - carry;
    std::memmove(target, dataEnd_ - carry, carry);
    if (grown) {
        block_ = std::move(grown);
        frontSize_ = front;
        capacity_ = capacity;
    }
    dataBegin_ = target;
    std::size_t wanted = capacity - front;
    if (probing_) {
        // A search for the first match begins a file with one front area's
        // worth once the buffer has grown, and reads the grown size only
        // when that has not answered: most files that hold a common word
        // hold it near their start. No more than a front area is read, so
        // what is carried over always fits and the probe never makes the
        // buffer grow.
        probing_ = false;
        if (front >= kFirstMatchProbe) {
            wanted = front;
        }
    }
    const ssize_t n = reader_->read(block + front, wanted);
    dataEnd_ = block + front + (n > 0 ? static_cast<std::size_t>(n) : 0);
    return n;
}

int LineScanner::scanLines(const std::uint8_t* begin, const std::uint8_t* end) const {
    if (survey_ != nullptr) {
        return survey_->surveyBlock(begin, end, *surveyState_) ? 1 : 0;
    }
    int lines = 0;
    const std::uint8_t* next = nullptr;
    const std::uint8_t* m = matcher_->execute(begin, static_cast<std::size_t>(end - begin), &next);
    while (m != nullptr && m != end) {
        ++lines;
        if (stopAtFirstMatch_) {
            break;
        }
        m = matcher_->execute(next, static_cast<std::size_t>(end - next), &next);
    }
    return lines;
}

std::size_t LineScanner::heldFromStart(const std::uint8_t** bytes) const {
    if (!heldFromStart_) {
        *bytes = nullptr;
        return 0;
    }
    *bytes = dataBegin_;
    return static_cast<std::size_t>(dataEnd_ - dataBegin_);
}

void LineScanner::releaseScanBuffer() {
    heldFromStart_ = false;
    block_.reset();
    frontSize_ = 0;
    capacity_ = 0;
    dataBegin_ = nullptr;
    dataEnd_ = nullptr;
}

}  // namespace korvalin
