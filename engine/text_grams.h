// Text grams: the byte trigrams of text in a folded form that no search
// option sees through, for an index that may only rule a file out.
//
// The folded form maps each valid UTF-8 sequence to the UTF-8 form of the
// least of its case variants under simple case folding (unicode_text.h, the
// engine's own table; so U+212A KELVIN SIGN and "k" both become "K", U+017F
// LONG S and "s" both "S", and final sigma, sigma and capital sigma one
// letter). A byte that does not begin a valid sequence stays as it is and
// the next byte is looked at afresh. Every match the engine can report, with
// or without Ignore Case, Word or the byte rules, is of a pattern whose
// characters fold as the text's characters under it do, and a valid UTF-8
// pattern can only begin where this reading of the text begins a
// character: so every trigram of the folded pattern lies in the folded text.
//
// TextGrams marks the distinct trigrams of one text fed in pieces (a
// sequence may be split between pieces); it owns a 2 MiB bitmap, made at
// the first feed and kept from text to text, and one thread uses it.
// Nothing here fails but the bitmap's allocation (std::bad_alloc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/reader.h"

namespace korvalin {

// A trigram as a number: its three bytes, the first the highest.
using Gram = std::uint32_t;

// The folded form of `text` (invalid bytes kept), as the grams see it.
std::string foldForGrams(const std::uint8_t* text, std::size_t size);

// The distinct trigrams of a pattern's folded form, ascending; nothing (the
// pattern rules no file out) when it (up to its first NUL, as the matcher
// takes it) is not valid UTF-8, holds an LF (the
// matcher takes each line as a pattern of its own) or folds to fewer than
// three bytes.
std::optional<std::vector<Gram>> patternGrams(const std::string& pattern);

class TextGrams {
public:
    TextGrams();
    ~TextGrams();
    TextGrams(const TextGrams&) = delete;
    TextGrams& operator=(const TextGrams&) = delete;

    // Forgets the text so far: the next feed starts a new one.
    void begin();
    // The text read again from its start (a reader's rewind): what follows
    // is folded afresh, the trigrams found so far stay.
    void restart();
    void feed(const std::uint8_t* data, std::size_t size);
    // Ends the text: its distinct trigrams, ascending (the object keeps
    // nothing of them afterwards), and the bytes fed.
    std::vector<Gram> finish();
    std::uint64_t bytesFed() const { return fed_; }

private:
    void foldBytes(const std::uint8_t* p, const std::uint8_t* end, bool last);
    void put(std::uint8_t byte) {
        window_ = ((window_ << 8) | byte) & 0xFFFFFFu;
        if (++filled_ >= 3) {
            mark(window_);
        }
    }
    void mark(Gram gram) {
        std::uint64_t& word = bits_[gram >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (gram & 63);
        if ((word & bit) == 0) {
            word |= bit;
            found_.push_back(gram);
        }
    }

    std::unique_ptr<std::uint64_t[]> bits_;  // one bit per trigram
    std::vector<Gram> found_;                // the marked trigrams, in order found
    Gram window_ = 0;
    std::uint64_t filled_ = 0;  // folded bytes since the text's (re)start
    std::uint64_t fed_ = 0;
    std::uint8_t carry_[4] = {};  // the start of a sequence split from its end
    std::size_t carried_ = 0;
};

// Reads another reader (borrowed) and shows every byte it gives to a
// TextGrams (borrowed): what the search reads is what is indexed.
class GramTap final : public Reader {
public:
    GramTap(Reader& inner, TextGrams& grams) : inner_(inner), grams_(grams) {}
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        const std::ptrdiff_t got = inner_.read(buffer, size);
        if (got > 0) {
            grams_.feed(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(got));
        }
        return got;
    }
    bool rewind() override {
        grams_.restart();
        return inner_.rewind();
    }
    std::int64_t sizeAtOpen() const override { return inner_.sizeAtOpen(); }
    bool stamp(FileStamp* out) const override { return inner_.stamp(out); }

private:
    Reader& inner_;
    TextGrams& grams_;
};

}  // namespace korvalin
