// Text-mode descriptors, the code every platform shares: the per-descriptor
// state and the CR LF and 0x1A rules. Reads go straight into the caller's
// buffer; only data that holds a CR or a 0x1A byte is rewritten. The raw
// reads come from the platform's file (text_mode_raw.h).
#include "platform/text_mode_file.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text_mode_raw.h"

namespace korvalin {

namespace {

struct TextState {
    bool heldCr = false;    // the last raw byte read was a CR not yet delivered
    bool hasStash = false;  // one raw byte read ahead to resolve a held CR
    unsigned char stash = 0;
    bool ended = false;  // a 0x1A byte was met: no more data
    int readError = 0;   // errno of the first failed read since open or seek
    // The size the file had when it was opened (-1: not known), the raw
    // bytes read since the open or the rewind, and whether a read has
    // already met the end, so that the end is not asked for once more.
    std::int64_t openSize = -1;
    std::int64_t rawOffset = 0;
    bool rawEnded = false;
    // The file's type is still to be looked at once more than openSize
    // bytes have come (a file opened as listed).
    bool typeUnchecked = false;
};

// Reads raw bytes for `state`: a read that brings fewer bytes than asked
// once the size the file had at its open is reached has met the end, and
// the next read gives 0 without asking the system (one call less per
// file). A file that grows meanwhile is read to where it had grown then.
ssize_t rawRead(int descriptor, void* buffer, std::size_t size, TextState& state) {
    if (state.rawEnded) {
        return 0;
    }
    const ssize_t n = rawTextRead(descriptor, buffer, size);
    if (n > 0 && state.typeUnchecked && state.rawOffset + n > state.openSize) {
        // More than the listing showed: make sure it is still a regular
        // file before anything beyond the listed size is used.
        if (const int error = rawTextTypeError(descriptor)) {
            errno = error;
            return -1;
        }
        state.typeUnchecked = false;
    }
    if (n >= 0) {
        state.rawOffset += n;
        // A size of 0 tells nothing: files of the system's own (such as
        // those below /proc) show 0 and deliver a page per read.
        if (state.openSize > 0 && static_cast<std::size_t>(n) < size &&
            state.rawOffset >= state.openSize) {
            state.rawEnded = true;
        }
    }
    return n;
}

// The state of every open text-mode descriptor, in a slot per descriptor
// number. Slots come in chunks made on first use and kept for the process's
// life, so a slot never moves and no lock is taken to find one: threads
// reading different files never wait for each other. A descriptor is used
// by one thread at a time (its owner); the slot's `open` flag hands the
// state over from the thread that closed a number to the one that gets it
// next from the system.
struct Slot {
    std::atomic<bool> open{false};
    TextState state;
};

constexpr int kChunkSlots = 256;
constexpr int kChunks = 4096;  // descriptors 0 to 1048575

class DescriptorTable {
public:
    // The slot of `fd`, made when `create` is set; null when there is none.
    Slot* slot(int fd, bool create) {
        if (fd < 0 || fd >= kChunkSlots * kChunks) {
            return nullptr;
        }
        std::atomic<Slot*>& chunk = chunks_[fd / kChunkSlots];
        Slot* slots = chunk.load(std::memory_order_acquire);
        if (slots == nullptr) {
            if (!create) {
                return nullptr;
            }
            std::lock_guard<std::mutex> lock(growMutex_);
            slots = chunk.load(std::memory_order_acquire);
            if (slots == nullptr) {
                owned_.push_back(std::make_unique<Slot[]>(kChunkSlots));
                slots = owned_.back().get();
                chunk.store(slots, std::memory_order_release);
            }
        }
        return &slots[fd % kChunkSlots];
    }

private:
    std::atomic<Slot*> chunks_[kChunks] = {};
    std::mutex growMutex_;  // only while a chunk is made
    std::vector<std::unique_ptr<Slot[]>> owned_;
};

DescriptorTable& table() {
    static DescriptorTable instance;
    return instance;
}

// The state of the open descriptor `fd`; null (errno EBADF) when fd is not ours.
TextState* stateOf(int fd) {
    Slot* slot = table().slot(fd, false);
    if (slot == nullptr || !slot->open.load(std::memory_order_acquire)) {
        errno = EBADF;
        return nullptr;
    }
    return &slot->state;
}

// Translates `length` raw bytes in place: the data ends before the first
// 0x1A, and a CR directly followed by LF is dropped. A CR that is the last
// byte while more data may follow is held back in `state`. Returns the new
// length.
std::size_t translate(unsigned char* data, std::size_t length, bool atEnd, TextState& state) {
    if (void* eof = std::memchr(data, 0x1A, length)) {
        length = static_cast<std::size_t>(static_cast<unsigned char*>(eof) - data);
        state.ended = true;
        atEnd = true;
    }
    auto* cr = static_cast<unsigned char*>(std::memchr(data, '\r', length));
    if (cr == nullptr) {
        return length;
    }
    unsigned char* const end = data + length;
    unsigned char* out = cr;
    unsigned char* in = cr;
    while (in != nullptr) {
        // `in` points at a CR; everything before it is already in place.
        if (in + 1 == end) {
            if (atEnd) {
                *out++ = '\r';
            } else {
                state.heldCr = true;
            }
            break;
        }
        if (in[1] != '\n') {
            *out++ = '\r';
        }
        ++in;
        auto* next =
            static_cast<unsigned char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
        const std::size_t run = static_cast<std::size_t>((next != nullptr ? next : end) - in);
        std::memmove(out, in, run);
        out += run;
        in = next;
    }
    return static_cast<std::size_t>(out - data);
}

}  // namespace

namespace {

// Starts the state of `descriptor`: a file of `size` bytes at its open,
// whose type is still to be looked at when `typeUnchecked`.
bool adopt(int descriptor, std::int64_t size, bool typeUnchecked) {
    Slot* slot = table().slot(descriptor, true);
    if (slot == nullptr) {
        errno = EMFILE;
        return false;
    }
    // The exchange reads the flag the last closer of this number cleared,
    // so that closer's use of the state happens before ours.
    slot->open.exchange(true, std::memory_order_acq_rel);
    slot->state = TextState();
    slot->state.openSize = size;
    slot->state.typeUnchecked = typeUnchecked;
    return true;
}

}  // namespace

bool adoptTextDescriptor(int descriptor, std::int64_t size) {
    return adopt(descriptor, size, false);
}

bool adoptListedTextDescriptor(int descriptor, std::int64_t listedSize) {
    return adopt(descriptor, listedSize, true);
}

ssize_t textRead(int descriptor, void* buffer, std::size_t size) {
    TextState* const known = stateOf(descriptor);
    if (known == nullptr) {
        return -1;
    }
    TextState& state = *known;
    auto* out = static_cast<unsigned char*>(buffer);
    if (size == 0 || state.ended) {
        return 0;
    }
    for (;;) {
        if (state.heldCr && size == 1 && !state.hasStash) {
            // No room to read past the CR in the caller's buffer: look one
            // byte ahead on our own.
            unsigned char next;
            const ssize_t n = rawRead(descriptor, &next, 1, state);
            if (n < 0) {
                const int error = errno;
                if (state.readError == 0) {
                    state.readError = error;
                }
                errno = error;
                return -1;
            }
            state.heldCr = false;
            if (n == 1 && next == '\n') {
                out[0] = '\n';
            } else {
                out[0] = '\r';
                if (n == 1) {
                    state.hasStash = true;
                    state.stash = next;
                }
            }
            return 1;
        }
        std::size_t placed = 0;
        const bool hadCr = state.heldCr;
        if (state.heldCr) {
            out[placed++] = '\r';
            state.heldCr = false;
        }
        if (state.hasStash) {
            out[placed++] = state.stash;
            state.hasStash = false;
        }
        ssize_t n = 0;
        if (placed < size) {
            n = rawRead(descriptor, out + placed, size - placed, state);
            if (n < 0) {
                // Keep what was held back for the next attempt.
                const int error = errno;
                if (state.readError == 0) {
                    state.readError = error;
                }
                if (hadCr) {
                    state.heldCr = true;
                } else if (placed > 0) {
                    state.hasStash = true;
                    state.stash = out[0];
                }
                errno = error;
                return -1;
            }
        }
        const std::size_t raw = placed + static_cast<std::size_t>(n);
        const bool atEnd = n == 0 && placed < size;
        const std::size_t length = translate(out, raw, atEnd, state);
        if (length > 0 || state.ended || raw == 0) {
            return static_cast<ssize_t>(length);
        }
        // Only a held-back CR so far: read on, an empty result means the end.
    }
}

off_t textSeek(int descriptor, off_t offset, int whence) {
    TextState* const state = stateOf(descriptor);
    if (state == nullptr) {
        return -1;
    }
    if (offset != 0 || whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (!rawTextRewind(descriptor)) {
        return -1;
    }
    const TextState opened = *state;
    *state = TextState();
    state->openSize = opened.openSize;
    state->typeUnchecked = opened.typeUnchecked;
    return 0;
}

int textReadError(int descriptor) {
    const int saved = errno;
    TextState* const state = stateOf(descriptor);
    errno = saved;
    return state != nullptr ? state->readError : 0;
}

int textClose(int descriptor) {
    Slot* slot = table().slot(descriptor, false);
    // The release hands this thread's use of the state to the next owner.
    if (slot == nullptr || !slot->open.exchange(false, std::memory_order_acq_rel)) {
        errno = EBADF;
        return -1;
    }
    return rawTextClose(descriptor);
}

}  // namespace korvalin
