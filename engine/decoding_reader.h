// DecodingReader: a file's text as the search reads it, decoded to UTF-8
// where the file needs it. It reads a raw reader of the file and looks at
// the first bytes: a UTF-16 byte-order mark means the raw bytes are decoded
// and the CR LF and U+001A rules applied to the decoded text; a page's
// declared charset (text_form.h) means the text-mode rules, then decoding;
// anything else is plain text mode (text_mode_reader.h), read straight
// into the caller's buffer with no copy, less a UTF-8 byte-order mark. A
// page whose declared charset cannot be read is not read as bytes instead:
// every read fails with EILSEQ, and form().unsupported names the charset.
//
// One object serves file after file: open() takes ownership of a file's raw
// reader, close() (or the next open, or destruction) releases it. The
// buffers for decoded files are made for the first file that needs them
// and kept. A read that cannot get memory fails with ENOMEM; a read before
// open() fails with EBADF; a failed read of the file fails with its errno.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/reader.h"
#include "engine/text_decoder.h"
#include "engine/text_form.h"
#include "engine/text_mode_reader.h"

namespace korvalin {

class DecodingReader final : public Reader {
public:
    DecodingReader() = default;
    DecodingReader(const DecodingReader&) = delete;
    DecodingReader& operator=(const DecodingReader&) = delete;

    // Reads `raw` from its start from now on; `markup` for a page, whose
    // declared charset counts.
    void open(std::unique_ptr<Reader> raw, bool markup);
    // Releases the file's reader, if any.
    void close();
    bool isOpen() const { return text_.has_value(); }

    std::ptrdiff_t read(void* buffer, std::size_t size) override;
    // Back to the first byte; the next read looks at the file afresh.
    bool rewind() override;
    bool stamp(FileStamp* out) const override { return text_ && text_->stamp(out); }

    // How the current file is read (after its first read).
    const TextForm& form() const { return form_; }

private:
    void restart();
    std::ptrdiff_t firstRead(std::uint8_t* buffer, std::size_t size);
    // Reads on into input_ until `head` bytes are there (or the data ends).
    bool stageHead(const std::uint8_t* first, std::size_t size, std::size_t head);
    // Sets the decoder going for form_, with input_ holding the text-mode
    // bytes read so far; false when the rewind for UTF-16 fails.
    bool startDecoding();
    // Makes input_ hold at least `size` bytes, keeping what it holds.
    void reserveInput(std::size_t size);
    // Fills `decoded_` from more input; false at the end or on an error
    // (*error then holds the read's -1).
    bool decodeMore(std::ptrdiff_t* error);

    std::optional<TextModeReader> text_;  // the file in text mode; owns raw_
    Reader* raw_ = nullptr;               // the file's own bytes (UTF-16)
    bool markup_ = false;
    bool started_ = false;  // the first read of the file has been made
    TextForm form_;
    TextDecoder decoder_;
    bool inputEnded_ = false;  // the input gave its end (or the text ended)
    bool flushed_ = false;     // the decoder has written out what it carried
    std::size_t skip_ = 0;     // mark bytes still to leave out of the input
    // Undecoded bytes, or a short head staged as it is (input_ holds
    // inputSize_ of them), and decoded bytes not yet delivered (from
    // delivered_ to decodedSize_); both made for the first file that needs
    // them and kept.
    std::unique_ptr<std::uint8_t[]> input_;
    std::size_t inputCapacity_ = 0;
    std::size_t inputBegin_ = 0;  // next byte of input_ to decode or deliver
    std::size_t inputSize_ = 0;
    std::unique_ptr<std::uint8_t[]> decoded_;
    std::size_t decodedCapacity_ = 0;
    std::size_t decodedSize_ = 0;
    std::size_t delivered_ = 0;
};

}  // namespace korvalin
