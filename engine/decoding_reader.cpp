// The decoding reader: looks at each file's first bytes and decodes the
// files that need it on their way to the searcher.
#include "engine/decoding_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace korvalin {

namespace {

// Bytes read and decoded at a time.
constexpr std::size_t kInputChunk = std::size_t{64} << 10;

// The longest byte-order mark (UTF-8's).
constexpr std::size_t kMarkSize = 3;

// Whether the encoding's bytes are read in text mode before decoding:
// every one but UTF-16, whose line rules apply to the decoded text.
bool readsTextMode(TextEncoding encoding) {
    return encoding != TextEncoding::Utf16Le && encoding != TextEncoding::Utf16Be;
}

// The failure of every read of a page whose declared charset cannot be
// read.
std::ptrdiff_t unsupportedCharset() {
    errno = EILSEQ;
    return -1;
}

}  // namespace

void DecodingReader::open(std::unique_ptr<Reader> raw, bool markup) {
    close();
    raw_ = raw.get();
    text_.emplace(std::move(raw));
    markup_ = markup;
    restart();
}

void DecodingReader::close() {
    text_.reset();
    raw_ = nullptr;
}

void DecodingReader::restart() {
    started_ = false;
    form_ = TextForm();
    inputEnded_ = false;
    flushed_ = false;
    skip_ = 0;
    inputBegin_ = 0;
    inputSize_ = 0;
    decodedSize_ = 0;
    delivered_ = 0;
}

bool DecodingReader::rewind() {
    if (!text_) {
        errno = EBADF;
        return false;
    }
    if (!text_->rewind()) {
        return false;
    }
    restart();
    return true;
}

void DecodingReader::reserveInput(std::size_t size) {
    if (size <= inputCapacity_) {
        return;
    }
    std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[size]);
    if (inputSize_ > 0) {
        std::memcpy(larger.get(), input_.get(), inputSize_);
    }
    input_ = std::move(larger);
    inputCapacity_ = size;
}

std::ptrdiff_t DecodingReader::firstRead(std::uint8_t* buffer, std::size_t size) {
    started_ = true;
    const std::ptrdiff_t n = text_->read(buffer, size);
    if (n <= 0) {
        return n;
    }
    const auto got = static_cast<std::size_t>(n);
    form_ = detectTextForm(buffer, got, markup_);
    const std::size_t head = markup_ ? kCharsetHeadSize : kMarkSize;
    if (form_.skip == 0 && got < head) {
        // A short first read: a mark, or a page's declaration, may lie
        // further on. The head read so far goes out from input_.
        const bool staged = stageHead(buffer, got, head);
        form_ = detectTextForm(input_.get(), inputSize_, markup_);
        if (form_.unsupported != nullptr) {
            return unsupportedCharset();
        }
        inputBegin_ = form_.decode ? 0 : form_.skip;
        const bool started = startDecoding();
        return staged && started ? 0 : -1;
    }
    if (form_.unsupported != nullptr) {
        return unsupportedCharset();
    }
    if (!form_.decode) {
        if (form_.skip == 0) {
            return n;
        }
        // The UTF-8 byte-order mark is no part of the text.
        const std::size_t rest = got - form_.skip;
        std::memmove(buffer, buffer + form_.skip, rest);
        return rest > 0 ? static_cast<std::ptrdiff_t>(rest) : text_->read(buffer, size);
    }
    if (readsTextMode(form_.encoding)) {
        reserveInput(got);
        std::memcpy(input_.get(), buffer, got);
        inputSize_ = got;
    }
    return startDecoding() ? 0 : -1;
}

bool DecodingReader::stageHead(const std::uint8_t* first, std::size_t size, std::size_t head) {
    reserveInput(head);
    std::memcpy(input_.get(), first, size);
    inputSize_ = size;
    while (inputSize_ < head) {
        const std::ptrdiff_t n = text_->read(input_.get() + inputSize_, head - inputSize_);
        if (n < 0) {
            return false;  // what was staged still goes out after the error
        }
        if (n == 0) {
            break;
        }
        inputSize_ += static_cast<std::size_t>(n);
    }
    return true;
}

bool DecodingReader::startDecoding() {
    if (!form_.decode) {
        return true;
    }
    if (readsTextMode(form_.encoding)) {
        // input_ holds text-mode bytes: the line rules apply before decoding.
        decoder_.start(form_.encoding, form_.upperHalf, false);
        return true;
    }
    // UTF-16: from the start again, as raw bytes, the mark left out; the
    // decoder applies the line rules to the decoded text.
    inputBegin_ = 0;
    inputSize_ = 0;
    if (!text_->rewind()) {
        return false;
    }
    decoder_.start(form_.encoding, nullptr, true);
    skip_ = form_.skip;
    return true;
}

bool DecodingReader::decodeMore(std::ptrdiff_t* error) {
    decodedSize_ = 0;
    delivered_ = 0;
    *error = 0;
    if (flushed_) {
        return false;
    }
    if (inputBegin_ == inputSize_ && !inputEnded_) {
        reserveInput(kInputChunk);
        inputBegin_ = 0;
        inputSize_ = 0;
        const bool raw = !readsTextMode(form_.encoding);
        const std::ptrdiff_t n =
            raw ? raw_->read(input_.get(), kInputChunk) : text_->read(input_.get(), kInputChunk);
        if (n < 0) {
            *error = -1;
            return false;
        }
        inputSize_ = static_cast<std::size_t>(n);
        inputEnded_ = n == 0;
        const std::size_t skipped = std::min(skip_, inputSize_);
        inputBegin_ = skipped;
        skip_ -= skipped;
    }
    const std::size_t take = std::min(kInputChunk, inputSize_ - inputBegin_);
    const std::size_t room = TextDecoder::maxOutput(kInputChunk);
    if (decodedCapacity_ < room) {
        decoded_.reset(new std::uint8_t[room]);
        decodedCapacity_ = room;
    }
    inputBegin_ += take;
    const bool last = inputEnded_ && inputBegin_ == inputSize_;
    decodedSize_ = decoder_.decode(input_.get() + inputBegin_ - take, take, decoded_.get(), last);
    if (last || decoder_.ended()) {
        flushed_ = true;
    }
    return true;
}

std::ptrdiff_t DecodingReader::read(void* buffer, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (!text_) {
        errno = EBADF;
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    try {
        if (!started_) {
            const std::ptrdiff_t n = firstRead(out, size);
            if (n != 0) {
                return n;
            }
        }
        if (form_.unsupported != nullptr) {
            return unsupportedCharset();
        }
        for (;;) {
            if (delivered_ < decodedSize_) {
                const std::size_t n = std::min(size, decodedSize_ - delivered_);
                std::memcpy(out, decoded_.get() + delivered_, n);
                delivered_ += n;
                return static_cast<std::ptrdiff_t>(n);
            }
            if (!form_.decode) {
                // A short head staged as it is goes out first.
                if (inputBegin_ < inputSize_) {
                    const std::size_t n = std::min(size, inputSize_ - inputBegin_);
                    std::memcpy(out, input_.get() + inputBegin_, n);
                    inputBegin_ += n;
                    return static_cast<std::ptrdiff_t>(n);
                }
                return text_->read(buffer, size);
            }
            std::ptrdiff_t error = 0;
            if (!decodeMore(&error)) {
                return error;
            }
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

}  // namespace korvalin
