// The text-mode rules over any reader. Reads go straight into the caller's
// buffer; only data that holds a CR or a 0x1A byte is rewritten.
#include "engine/text_mode_reader.h"

#include <cerrno>
#include <cstring>

namespace korvalin {

// Translates `length` raw bytes in place: the data ends before the first
// 0x1A, and a CR directly followed by LF is dropped. A CR that is the last
// byte while more data may follow is held back. Returns the new length.
std::size_t TextModeReader::translate(unsigned char* data, std::size_t length, bool atEnd) {
    if (void* eof = std::memchr(data, 0x1A, length)) {
        length = static_cast<std::size_t>(static_cast<unsigned char*>(eof) - data);
        ended_ = true;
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
                heldCr_ = true;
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

std::ptrdiff_t TextModeReader::readOne(unsigned char* out) {
    unsigned char next;
    const std::ptrdiff_t n = raw_->read(&next, 1);
    if (n < 0) {
        return -1;
    }
    heldCr_ = false;
    if (n == 1 && next == '\n') {
        out[0] = '\n';
    } else {
        out[0] = '\r';
        if (n == 1) {
            hasStash_ = true;
            stash_ = next;
        }
    }
    return 1;
}

std::ptrdiff_t TextModeReader::read(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    if (size == 0 || ended_) {
        return 0;
    }
    for (;;) {
        if (heldCr_ && size == 1 && !hasStash_) {
            return readOne(out);
        }
        std::size_t placed = 0;
        const bool hadCr = heldCr_;
        if (heldCr_) {
            out[placed++] = '\r';
            heldCr_ = false;
        }
        if (hasStash_) {
            out[placed++] = stash_;
            hasStash_ = false;
        }
        std::ptrdiff_t n = 0;
        if (placed < size) {
            n = raw_->read(out + placed, size - placed);
            if (n < 0) {
                // Keep what was held back for the next attempt.
                const int error = errno;
                if (hadCr) {
                    heldCr_ = true;
                } else if (placed > 0) {
                    hasStash_ = true;
                    stash_ = out[0];
                }
                errno = error;
                return -1;
            }
        }
        const std::size_t raw = placed + static_cast<std::size_t>(n);
        const bool atEnd = n == 0 && placed < size;
        const std::size_t length = translate(out, raw, atEnd);
        if (length > 0 || ended_ || raw == 0) {
            return static_cast<std::ptrdiff_t>(length);
        }
        // Only a held-back CR so far: read on, an empty result means the end.
    }
}

bool TextModeReader::rewind() {
    if (!raw_->rewind()) {
        return false;
    }
    heldCr_ = false;
    hasStash_ = false;
    ended_ = false;
    return true;
}

}  // namespace korvalin
