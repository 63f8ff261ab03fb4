// Text-mode descriptors, the code every platform shares: the per-descriptor
// state and the CR LF and 0x1A rules. Reads go straight into the caller's
// buffer; only data that holds a CR or a 0x1A byte is rewritten. The raw
// reads come from the platform's file (text_mode_raw.h).
#include "platform/text_mode_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/text_mode_raw.h"

namespace korvalin {

namespace {

struct TextState {
    bool heldCr = false;    // the last raw byte read was a CR not yet delivered
    bool hasStash = false;  // one raw byte read ahead to resolve a held CR
    unsigned char stash = 0;
    bool ended = false;  // a 0x1A byte was met: no more data
    int readError = 0;   // errno of the first failed read since open or seek
};

std::mutex tableMutex;
std::unordered_map<int, TextState>& stateTable() {
    static std::unordered_map<int, TextState> table;
    return table;
}

// Runs `f` on the state of `fd`; false (errno EBADF) when fd is not ours.
template <typename F>
bool withState(int fd, F&& f) {
    std::lock_guard<std::mutex> lock(tableMutex);
    auto it = stateTable().find(fd);
    if (it == stateTable().end()) {
        errno = EBADF;
        return false;
    }
    f(it->second);
    return true;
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

void adoptTextDescriptor(int descriptor) {
    std::lock_guard<std::mutex> lock(tableMutex);
    stateTable()[descriptor] = TextState();
}

ssize_t textRead(int descriptor, void* buffer, std::size_t size) {
    TextState state;
    if (!withState(descriptor, [&](TextState& s) { state = s; })) {
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    ssize_t result = 0;
    if (size == 0 || state.ended) {
        return 0;
    }
    for (;;) {
        if (state.heldCr && size == 1 && !state.hasStash) {
            // No room to read past the CR in the caller's buffer: look one
            // byte ahead on our own.
            unsigned char next;
            const ssize_t n = rawTextRead(descriptor, &next, 1);
            if (n < 0) {
                const int error = errno;
                withState(descriptor, [&](TextState& s) {
                    if (s.readError == 0) {
                        s.readError = error;
                    }
                });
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
            result = 1;
            break;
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
            n = rawTextRead(descriptor, out + placed, size - placed);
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
                withState(descriptor, [&](TextState& s) { s = state; });
                errno = error;
                return -1;
            }
        }
        const std::size_t raw = placed + static_cast<std::size_t>(n);
        const bool atEnd = n == 0 && placed < size;
        const std::size_t length = translate(out, raw, atEnd, state);
        if (length > 0 || state.ended || raw == 0) {
            result = static_cast<ssize_t>(length);
            break;
        }
        // Only a held-back CR so far: read on, an empty result means the end.
    }
    withState(descriptor, [&](TextState& s) { s = state; });
    return result;
}

off_t textSeek(int descriptor, off_t offset, int whence) {
    bool known = withState(descriptor, [](TextState&) {});
    if (!known) {
        return -1;
    }
    if (offset != 0 || whence != SEEK_SET) {
        errno = EINVAL;
        return -1;
    }
    if (!rawTextRewind(descriptor)) {
        return -1;
    }
    withState(descriptor, [](TextState& s) { s = TextState(); });
    return 0;
}

int textReadError(int descriptor) {
    int error = 0;
    withState(descriptor, [&](TextState& s) { error = s.readError; });
    return error;
}

int textClose(int descriptor) {
    {
        std::lock_guard<std::mutex> lock(tableMutex);
        if (stateTable().erase(descriptor) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    return rawTextClose(descriptor);
}

}  // namespace korvalin
