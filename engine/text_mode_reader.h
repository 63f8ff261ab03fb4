// TextModeReader: the bytes of another reader as the search sees a text
// file. A CR LF pair comes as one LF (also when the pair is split between
// two reads), a lone CR stays, and the first 0x1A byte ends the data.
// rewind() makes the whole text readable again.
//
// Owns the reader it wraps. A failed read of that reader fails the read
// with its errno and loses nothing: a CR held back for the pair comes with
// the next read that succeeds.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/reader.h"

namespace korvalin {

class TextModeReader final : public Reader {
public:
    explicit TextModeReader(std::unique_ptr<Reader> raw) : raw_(std::move(raw)) {}

    std::ptrdiff_t read(void* buffer, std::size_t size) override;
    bool rewind() override;
    bool stamp(FileStamp* out) const override { return raw_->stamp(out); }

private:
    // One byte when the caller's buffer has no room to look past a CR.
    std::ptrdiff_t readOne(unsigned char* out);
    std::size_t translate(unsigned char* data, std::size_t length, bool atEnd);

    std::unique_ptr<Reader> raw_;
    bool heldCr_ = false;    // the last raw byte read was a CR not yet delivered
    bool hasStash_ = false;  // one raw byte read ahead to resolve a held CR
    unsigned char stash_ = 0;
    bool ended_ = false;  // a 0x1A byte was met: no more data
};

}  // namespace korvalin
