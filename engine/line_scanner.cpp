// The line scanner: reads an open file in large chunks into one buffer kept
// for the whole run, hands blocks of whole lines to the current matcher and
// carries each chunk's unterminated tail over to the next read.
#include "engine/line_scanner.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/keyword_set.h"
#include "engine/matcher_table.h"
#include "engine/scanner_internals.h"
#include "platform/text_mode_file.h"

namespace korvalin {

namespace {

LineScanner scanner = {};
ScanReadFunction readFunction = nullptr;
std::size_t frontLimit = kDefaultFrontLimit;
std::string programName = "korvalin";
bool stopAtFirstMatch = false;

// Frees the buffer when the program ends.
struct ScanBufferOwner {
    ~ScanBufferOwner() { releaseScanBuffer(); }
} scanBufferOwner;

std::uint8_t* allocateBuffer(std::size_t capacity) {
    auto* block = static_cast<std::uint8_t*>(std::malloc(capacity + 1));
    if (block == nullptr) {
        fatalError(kMemoryExhausted, 0);
    }
    return block;
}

// Whether a carry of this size may grow the buffer (by doubling the front
// area until it holds the carry) without passing the front limit.
bool mayGrowFor(std::size_t carry) {
    std::size_t front = scanner.frontSize;
    if (carry <= front) {
        return true;
    }
    do {
        front *= 2;
    } while (front < carry);
    return front <= frontLimit;
}

// State of a line too long for the buffer, searched in pieces. A piece holds
// the bytes the previous piece could not decide, with the one byte before
// them (unless they begin the line), followed by fresh bytes.
struct LongLine {
    bool active = false;
    bool startHeld = false;  // the piece begins at the line's first byte
    bool matched = false;
};

// Decides every position of the piece [begin, end) whose decision reads no
// byte past `end`; returns how many bytes to carry into the next piece.
std::size_t searchLongPiece(LongLine& line, const std::uint8_t* begin, const std::uint8_t* end) {
    const MatcherEntry& ops = currentMatcher();
    const std::uint8_t* from = line.startHeld ? begin : begin + 1;
    const std::size_t reach = ops.reachOp();
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const std::uint8_t* stop = size >= reach ? end - reach + 1 : begin;
    if (stop > from && ops.pieceOp(begin, size, from, stop) != 0) {
        line.matched = true;
        return 0;  // only the line's end is of interest now
    }
    const std::uint8_t* open = stop > from ? stop : from;
    if (open == begin) {
        return size;  // nothing decided yet; the line start stays in front
    }
    line.startHeld = false;
    return static_cast<std::size_t>(end - (open - 1));
}

int scanDescriptor(int descriptor, bool firstOnly) {
    stopAtFirstMatch = firstOnly;
    beginFile(descriptor);
    int count = 0;
    std::size_t carry = 0;
    LongLine longLine;
    for (;;) {
        const ssize_t n = refill(carry);
        if (n < 0) {
            return count;  // the caller reports the failure
        }
        const std::uint8_t* begin = scanner.dataBegin;
        const std::uint8_t* const end = scanner.dataEnd;

        if (longLine.active) {
            const std::uint8_t* fresh = begin + carry;
            const void* newline = std::memchr(fresh, '\n', static_cast<std::size_t>(end - fresh));
            if (newline == nullptr && n > 0) {
                carry = longLine.matched ? 0 : searchLongPiece(longLine, begin, end);
                continue;
            }
            const std::uint8_t* stop =
                newline != nullptr ? static_cast<const std::uint8_t*>(newline) + 1 : end;
            if (!longLine.matched) {
                const std::uint8_t* from = longLine.startHeld ? begin : begin + 1;
                longLine.matched =
                    currentMatcher().pieceOp(begin, static_cast<std::size_t>(stop - begin), from,
                                             stop) != 0;
            }
            longLine.active = false;
            if (longLine.matched) {
                ++count;
                if (firstOnly) {
                    return count;
                }
            }
            if (n == 0) {
                return count;
            }
            begin = stop;
        }

        if (n == 0) {
            if (end > begin) {
                count += scanLines(begin, end);
            }
            return count;
        }
        const void* last = memrchr(begin, '\n', static_cast<std::size_t>(end - begin));
        const std::uint8_t* lineEnd =
            last != nullptr ? static_cast<const std::uint8_t*>(last) + 1 : begin;
        if (lineEnd > begin) {
            count += scanLines(begin, lineEnd);
            if (firstOnly && count > 0) {
                return count;
            }
        }
        carry = static_cast<std::size_t>(end - lineEnd);
        if (!mayGrowFor(carry)) {
            longLine = LongLine{true, true, false};
            carry = searchLongPiece(longLine, lineEnd, end);
        }
    }
}

}  // namespace

const LineScanner& lineScanner() {
    return scanner;
}

void setScanReadFunction(ScanReadFunction function) {
    readFunction = function;
}

void setScanFrontLimit(std::size_t bytes) {
    frontLimit = bytes;
}

void setProgramName(const char* name) {
    programName = name;
}

void beginFile(int descriptor) {
    if (!scanner.initialised) {
        scanner.frontSize = kFirstFrontSize;
        scanner.capacity = 5 * kFirstFrontSize;
        scanner.scanBuffer = allocateBuffer(scanner.capacity);
        scanner.dataBegin = scanner.scanBuffer;
        scanner.dataEnd = scanner.scanBuffer;
        scanner.initialised = true;
    }
    scanner.descriptor = descriptor;
}

ssize_t refill(std::size_t carry) {
    std::uint8_t* block = scanner.scanBuffer;
    std::size_t front = scanner.frontSize;
    std::size_t capacity = scanner.capacity;
    if (carry > front) {
        do {
            front *= 2;
        } while (front < carry);
        capacity = 5 * front;
        block = allocateBuffer(capacity);
    }
    // Within one block the copy moves bytes towards the start (or not at
    // all), so the overlap is harmless.
    std::uint8_t* const target = block + front - carry;
    std::memmove(target, scanner.dataEnd - carry, carry);
    if (block != scanner.scanBuffer) {
        std::free(scanner.scanBuffer);
        scanner.scanBuffer = block;
        scanner.frontSize = front;
        scanner.capacity = capacity;
    }
    scanner.dataBegin = target;
    const ScanReadFunction read = readFunction != nullptr ? readFunction : textRead;
    const ssize_t n = read(scanner.descriptor, block + front, capacity - front);
    scanner.dataEnd = block + front + (n > 0 ? static_cast<std::size_t>(n) : 0);
    return n;
}

int scanLines(const std::uint8_t* begin, const std::uint8_t* end) {
    const ExecuteOperation execute = currentMatcher().executeOp;
    int lines = 0;
    const std::uint8_t* next = nullptr;
    const std::uint8_t* m = execute(begin, static_cast<std::size_t>(end - begin), &next);
    while (m != nullptr && m != end) {
        ++lines;
        if (stopAtFirstMatch) {
            break;
        }
        m = execute(next, static_cast<std::size_t>(end - next), &next);
    }
    return lines;
}

int scanFile(int descriptor, const char* /*path*/) {
    return scanDescriptor(descriptor, false);
}

int scanFileForMatch(int descriptor, const char* /*path*/) {
    return scanDescriptor(descriptor, true) > 0 ? 1 : 0;
}

void releaseScanBuffer() {
    std::free(scanner.scanBuffer);
    scanner = LineScanner{};
}

void reportError(const char* message, int errorNumber) {
    std::string line = programName + ": " + message;
    if (errorNumber != 0) {
        const char* text = strerrordesc_np(errorNumber);
        line += ": ";
        line += text != nullptr ? text : "bogus error number";
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void fatalError(const char* message, int errorNumber) {
    reportError(message, errorNumber);
    std::exit(2);
}

}  // namespace korvalin
