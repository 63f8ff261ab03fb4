// The line searcher: one read loop for every search. Each chunk read goes
// to the sinks as a block of whole lines; the unterminated tail (and, while
// the deciding sink has not decided, the bytes held back from the following
// sink) is carried to the front of the buffer before the next read. A line
// that outgrows the buffer is handed over in pieces that overlap by what
// the sinks need to decide every position exactly once.
#include "engine/line_searcher.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/keyword_set.h"
#include "engine/last_byte.h"

namespace korvalin {

namespace {

// Whether a carry of this size fits a front area grown from `front` by
// doubling without passing `limit`.
bool fitsGrown(std::size_t carry, std::size_t front, std::size_t limit) {
    if (carry <= front) {
        return true;
    }
    do {
        front *= 2;
    } while (front < carry);
    return front <= limit;
}

}  // namespace

// One search: the sinks, the held bytes and the long line in progress.
class LineSearcher::Pass {
public:
    Pass(LineSearcher& searcher, Reader& reader, const SearchSinks& sinks)
        : searcher_(searcher),
          reader_(reader),
          deciding_(sinks.deciding),
          following_(sinks.following),
          stop_(sinks.stop),
          probe_(sinks.probe && sinks.following == nullptr) {
        limit_ = searcher.frontLimit_;
        for (const LineSink* sink : {deciding_, following_}) {
            if (sink != nullptr) {
                limit_ = std::max(limit_, sink->wholeLineLimit());
            }
        }
    }

    ScanResult run();

private:
    // Where the next read's carried bytes begin, and where the bytes not
    // yet handed over begin among them.
    struct Carry {
        const std::uint8_t* from;
        const std::uint8_t* unhanded;
    };

    bool stoppedNow(std::size_t& sinceCheck);
    void readFailed();
    // Hands over whole lines / a piece; false when the search is over.
    bool handLines(const std::uint8_t* begin, const std::uint8_t* end);
    bool handPiece(const LinePiece& piece);
    bool decided(SinkReply reply);
    void startFollowing(const std::uint8_t* upTo);
    void letFollowingGo();
    // The tail after the last whole line: held, carried or begun as a long line.
    bool carryTail(const std::uint8_t* lineEnd, const std::uint8_t* end, Carry& carry);
    // A long line's next piece from [start, end), whose bytes from `fresh`
    // on were just read; false when the search is over. When the line ends
    // in it, `carry.unhanded` is past the line.
    bool longPiece(const std::uint8_t* start, const std::uint8_t* fresh, const std::uint8_t* end,
                   bool atEnd, Carry& carry);
    std::size_t reach() const;
    std::size_t context() const;

    LineSearcher& searcher_;
    Reader& reader_;
    LineSink* deciding_;   // null once it is done
    LineSink* following_;  // null once let go
    const StopToken* const stop_;
    bool probe_;
    std::size_t limit_;
    ScanResult result_;
    bool handing_ = false;                // the following sink is given each byte now
    const std::uint8_t* held_ = nullptr;  // bytes held back from it begin here
    bool inLongLine_ = false;
    std::size_t before_ = 0;       // a piece's decided bytes before its first undecided one
    std::int64_t lineOffset_ = 0;  // of the next piece's start in its line
};

ScanResult LineSearcher::Pass::run() {
    if (!searcher_.beginFile()) {
        result_.failure = kMemoryExhausted;
        return result_;
    }
    Carry carry{searcher_.dataEnd_, searcher_.dataEnd_};
    std::size_t sinceCheck = 0;
    for (;;) {
        if (stoppedNow(sinceCheck)) {
            return result_;
        }
        const auto carried = static_cast<std::size_t>(searcher_.dataEnd_ - carry.from);
        const auto handed = static_cast<std::size_t>(carry.unhanded - carry.from);
        const ssize_t n = searcher_.refill(reader_, carried, probe_);
        probe_ = false;
        if (n < 0) {
            readFailed();
            return result_;
        }
        sinceCheck += static_cast<std::size_t>(n);
        const std::uint8_t* begin = searcher_.dataBegin_ + handed;
        const std::uint8_t* const end = searcher_.dataEnd_;
        if (held_ != nullptr) {
            held_ = searcher_.dataBegin_;  // held bytes are carried first
        }
        if (inLongLine_) {
            carry = Carry{begin, begin};
            if (!longPiece(begin, begin + carried - handed, end, n == 0, carry)) {
                return result_;
            }
            if (inLongLine_) {
                continue;
            }
            begin = carry.unhanded;
        }
        if (n == 0) {
            if ((end > begin && !handLines(begin, end)) || deciding_ == nullptr) {
                return result_;
            }
            result_.settled = true;
            return result_;
        }
        const void* last = findLastByte(begin, '\n', static_cast<std::size_t>(end - begin));
        const std::uint8_t* lineEnd =
            last != nullptr ? static_cast<const std::uint8_t*>(last) + 1 : begin;
        if (lineEnd > begin && !handLines(begin, lineEnd)) {
            return result_;
        }
        if (!carryTail(lineEnd, end, carry)) {
            return result_;
        }
    }
}

bool LineSearcher::Pass::stoppedNow(std::size_t& sinceCheck) {
    if (stop_ == nullptr || sinceCheck < kStopCheckBytes) {
        return false;
    }
    sinceCheck = 0;
    if (!stop_->stopRequested()) {
        return false;
    }
    result_.stopped = true;
    return true;
}

void LineSearcher::Pass::readFailed() {
    if (searcher_.outOfMemory_) {
        result_.failure = kMemoryExhausted;
    } else {
        result_.readError = errno;
    }
}

bool LineSearcher::Pass::carryTail(const std::uint8_t* lineEnd, const std::uint8_t* end,
                                   Carry& carry) {
    const std::size_t front = searcher_.frontSize_;
    if (held_ != nullptr &&
        !fitsGrown(static_cast<std::size_t>(end - held_), front, std::min(limit_, kHoldLimit))) {
        letFollowingGo();  // held long enough
    }
    if (!fitsGrown(static_cast<std::size_t>(end - lineEnd), front, limit_)) {
        if (following_ != nullptr && !handing_) {
            letFollowingGo();  // a long line before the decision
        }
        inLongLine_ = true;
        before_ = 0;
        lineOffset_ = 0;
        carry = Carry{lineEnd, lineEnd};
        return longPiece(lineEnd, lineEnd, end, false, carry);
    }
    carry = Carry{held_ != nullptr ? held_ : lineEnd, lineEnd};
    return true;
}

bool LineSearcher::Pass::handLines(const std::uint8_t* begin, const std::uint8_t* end) {
    if (deciding_ == nullptr) {
        return following_->lines(begin, end) == SinkReply::More;
    }
    const SinkReply reply = deciding_->lines(begin, end);
    if (following_ != nullptr) {
        if (!handing_ && deciding_->qualifies()) {
            startFollowing(begin);  // the bytes held back first
            following_->lines(begin, end);
        } else if (handing_) {
            following_->lines(begin, end);
        } else if (held_ == nullptr) {
            held_ = begin;
        }
    }
    return decided(reply);
}

bool LineSearcher::Pass::handPiece(const LinePiece& piece) {
    if (deciding_ == nullptr) {
        return following_->longLine(piece) == SinkReply::More;
    }
    const SinkReply reply = deciding_->longLine(piece);
    if (handing_) {
        following_->longLine(piece);
    }
    return decided(reply);
}

// After the deciding sink saw a block or piece: whether the search goes on.
bool LineSearcher::Pass::decided(SinkReply reply) {
    if (reply == SinkReply::More) {
        return true;
    }
    result_.settled = true;
    const bool follow = following_ != nullptr && handing_ && deciding_->qualifies();
    deciding_ = nullptr;
    return follow;
}

// The following sink is given every byte from now on; the bytes held back
// before `upTo` first.
// The deciding sink has not decided within what may be held back: the
// following sink is given nothing of this text (handing it the bytes on the
// chance that the text qualifies would cost its work on every text that
// does not).
void LineSearcher::Pass::letFollowingGo() {
    held_ = nullptr;
    following_ = nullptr;
    result_.followingLetGo = true;
}

void LineSearcher::Pass::startFollowing(const std::uint8_t* upTo) {
    if (held_ != nullptr && upTo > held_) {
        following_->lines(held_, upTo);
    }
    held_ = nullptr;
    handing_ = true;
}

std::size_t LineSearcher::Pass::reach() const {
    std::size_t reach = 1;
    for (const LineSink* sink : {deciding_, handing_ ? following_ : nullptr}) {
        if (sink != nullptr) {
            reach = std::max(reach, sink->reach());
        }
    }
    return reach;
}

std::size_t LineSearcher::Pass::context() const {
    std::size_t context = kWordContextBytes;
    for (const LineSink* sink : {deciding_, handing_ ? following_ : nullptr}) {
        if (sink != nullptr) {
            context = std::max(context, sink->contextBefore());
        }
    }
    return context;
}

bool LineSearcher::Pass::longPiece(const std::uint8_t* start, const std::uint8_t* fresh,
                                   const std::uint8_t* end, bool atEnd, Carry& carry) {
    const void* lf = std::memchr(fresh, '\n', static_cast<std::size_t>(end - fresh));
    const bool lineEnds = lf != nullptr || atEnd;
    const std::uint8_t* pieceEnd = lf != nullptr ? static_cast<const std::uint8_t*>(lf) : end;
    const std::uint8_t* from = start + before_;
    const std::size_t reachBytes = reach();
    const auto size = static_cast<std::size_t>(pieceEnd - start);
    const std::uint8_t* stop =
        lineEnds ? pieceEnd
                 : std::max(from, size >= reachBytes ? pieceEnd - reachBytes + 1 : start);
    if (lineEnds || stop > from) {
        if (!handPiece(LinePiece{start, pieceEnd, from, stop, lineOffset_, lineEnds})) {
            return false;
        }
    }
    if (lineEnds) {
        inLongLine_ = false;
        carry.unhanded = lf != nullptr ? pieceEnd + 1 : end;
        return true;
    }
    const std::size_t keepBefore = context();
    const std::uint8_t* keep =
        static_cast<std::size_t>(stop - start) > keepBefore ? stop - keepBefore : start;
    lineOffset_ += keep - start;
    before_ = static_cast<std::size_t>(stop - keep);
    carry = Carry{keep, keep};
    return true;
}

LineSearcher::~LineSearcher() {
    releaseScanBuffer();
}

ScanResult LineSearcher::search(Reader& reader, const SearchSinks& sinks) {
    Pass pass(*this, reader, sinks);
    return pass.run();
}

bool LineSearcher::allocateBuffer(PlacedBlock& block, std::size_t capacity) const {
    return block.allocate(capacity + 1, readPlacement_, bufferFunction_);
}

// Makes the buffer on first use (false when it cannot be had).
bool LineSearcher::beginFile() {
    outOfMemory_ = false;
    if (!block_) {
        if (!allocateBuffer(block_, 5 * kFirstFrontSize)) {
            return false;
        }
        frontSize_ = kFirstFrontSize;
        capacity_ = 5 * kFirstFrontSize;
    }
    dataBegin_ = block_.data() + frontSize_;
    dataEnd_ = dataBegin_;
    return true;
}

// Carries the last `carry` bytes of the data to just before the read
// position and reads after them. The read's result: bytes read, 0 at the
// end, negative for a read error or (with outOfMemory_ set) a larger
// buffer that could not be had.
ssize_t LineSearcher::refill(Reader& reader, std::size_t carry, bool probe) {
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
    if (probe && front >= kFirstMatchProbe) {
        // A search that most likely ends in its first read begins a file
        // with one front area's worth once the buffer has grown, and reads
        // the grown size only when that has not answered: most files that
        // hold a common word hold it near their start. No more than a front
        // area is read, so what is carried over always fits.
        wanted = front;
    }
    const ssize_t n = reader.read(block + front, wanted);
    dataEnd_ = block + front + (n > 0 ? static_cast<std::size_t>(n) : 0);
    return n;
}

void LineSearcher::releaseScanBuffer() {
    block_.reset();
    frontSize_ = 0;
    capacity_ = 0;
    dataBegin_ = nullptr;
    dataEnd_ = nullptr;
}

}  // namespace korvalin
