// Text grams: folding per code point and marking trigrams.
#include "engine/text_grams.h"

#include <algorithm>
#include <cstring>

#include "engine/unicode_text.h"

namespace korvalin {
namespace {

// The bitmap has one bit for each 24-bit gram: 2^24 bits in 262144 words.
constexpr std::size_t kBitmapWords = (std::size_t{1} << 24) / 64;

// The least case variant of a code point: one letter for each class.
std::uint32_t foldCodePoint(std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        // ASCII folds lower case to upper: 'a' gives 'A'.
        return codePoint >= 'a' && codePoint <= 'z' ? codePoint - 0x20 : codePoint;
    }
    std::uint32_t variants[kMaxCaseVariants];
    caseVariants(codePoint, variants);
    // Other code points take the first entry caseVariants gives.
    return variants[0];
}

// Folds the sequence at p (valid, `length` bytes, code point `codePoint`)
// into out; returns the bytes written.
int foldSequence(std::uint32_t codePoint, std::uint8_t* out) {
    return encodeUtf8(foldCodePoint(codePoint), out);
}

}  // namespace

std::string foldForGrams(const std::uint8_t* text, std::size_t size) {
    std::string folded;
    const std::uint8_t* p = text;
    const std::uint8_t* end = text + size;
    while (p < end) {
        if (*p < 0x80) {
            folded += static_cast<char>(foldCodePoint(*p));
            ++p;
            continue;
        }
        std::uint32_t codePoint = 0;
        const int length = decodeUtf8(p, end, &codePoint);
        // A byte that begins no valid sequence is kept unchanged, and decoding resumes at the next
        // byte.
        if (length == 0) {
            folded += static_cast<char>(*p);
            ++p;
            continue;
        }
        std::uint8_t out[4];
        folded.append(reinterpret_cast<const char*>(out),
                      static_cast<std::size_t>(foldSequence(codePoint, out)));
        p += length;
    }
    return folded;
}

std::optional<std::vector<Gram>> patternGrams(const std::string& pattern) {
    // The matcher is given the pattern up to its first NUL.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pattern.c_str());
    // strlen stops at the first NUL, so any bytes after it are ignored.
    const std::size_t length = std::strlen(pattern.c_str());
    const std::uint8_t* end = bytes + length;
    for (const std::uint8_t* p = bytes; p < end;) {
        std::uint32_t codePoint = 0;
        const int length = decodeUtf8(p, end, &codePoint);
        // No grams are given for invalid UTF-8 or for a pattern containing a newline.
        if (length == 0 || *p == '\n') {
            return std::nullopt;
        }
        p += length;
    }
    const std::string folded = foldForGrams(bytes, length);
    // A folded pattern shorter than three bytes holds no trigram.
    if (folded.size() < 3) {
        return std::nullopt;
    }
    std::vector<Gram> grams;
    for (std::size_t i = 0; i + 3 <= folded.size(); ++i) {
        const auto* f = reinterpret_cast<const std::uint8_t*>(folded.data()) + i;
        // Grams are made of bytes, not code points, with the first byte highest: "abc" folds to
        // "ABC" and gives 0x414243.
        grams.push_back((Gram{f[0]} << 16) | (Gram{f[1]} << 8) | f[2]);
    }
    std::sort(grams.begin(), grams.end());
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

TextGrams::TextGrams() = default;
TextGrams::~TextGrams() = default;

void TextGrams::begin() {
    for (const Gram gram : found_) {
        // gram >> 6 is the word holding the gram's bit. Zeroing only the words of found grams
        // avoids clearing the whole bitmap.
        bits_[gram >> 6] = 0;
    }
    found_.clear();
    restart();
    fed_ = 0;
}

void TextGrams::restart() {
    // The window and the carry are cleared, while the found grams and the bitmap are kept.
    window_ = 0;
    filled_ = 0;
    carried_ = 0;
}

void TextGrams::feed(const std::uint8_t* data, std::size_t size) {
    if (!bits_) {
        // The bitmap is allocated on the first feed.
        bits_ = std::make_unique<std::uint64_t[]>(kBitmapWords);  // zeroed
    }
    fed_ += size;
    if (carried_ > 0) {
        // Complete the split sequence from the new bytes, then go on.
        std::uint8_t joined[8];
        std::memcpy(joined, carry_, carried_);
        // A UTF-8 sequence has at most four bytes, so four new bytes are enough to finish any
        // carry.
        const std::size_t take = std::min<std::size_t>(size, 4);
        std::memcpy(joined + carried_, data, take);
        const std::size_t had = carried_;
        carried_ = 0;
        // Fold just the bytes of the carry and what completes them: the
        // first sequence (or invalid byte) of `joined` at a time until
        // the carry is used up.
        const std::uint8_t* p = joined;
        const std::uint8_t* joinedEnd = joined + had + take;
        while (p < joined + had) {
            std::uint32_t codePoint = 0;
            const int length = *p < 0x80 ? 1 : decodeUtf8(p, joinedEnd, &codePoint);
            // The carry is kept only when every new byte was taken and still no sequence forms. A
            // carry of 0xE3 followed by a feed of one byte 0x81 becomes a carry of 2 bytes.
            if (length == 0 && joinedEnd - p < 4 && take == size) {
                // Still short: carry what is left into the next feed.
                carried_ = static_cast<std::size_t>(joinedEnd - p);
                std::memcpy(carry_, p, carried_);
                return;
            }
            // With last set, an invalid byte inside the carry is put as it is rather than carried
            // again.
            foldBytes(p, p + (length == 0 ? 1 : length), true);
            p += length == 0 ? 1 : length;
        }
        // used counts the new bytes the carry's sequences took. Two carried bytes of a three-byte
        // sequence end p at 3, so used is 1.
        const std::size_t used = static_cast<std::size_t>(p - joined) - had;
        data += used;
        size -= used;
    }
    foldBytes(data, data + size, false);
}

void TextGrams::foldBytes(const std::uint8_t* p, const std::uint8_t* end, bool last) {
    while (p < end) {
        if (*p < 0x80) {
            put(static_cast<std::uint8_t>(foldCodePoint(*p)));
            ++p;
            continue;
        }
        std::uint32_t codePoint = 0;
        const int length = decodeUtf8(p, end, &codePoint);
        if (length == 0) {
            // An incomplete tail of fewer than four bytes, at the end of a chunk that is not the
            // last, waits for the next feed.
            if (!last && end - p < 4) {
                carried_ = static_cast<std::size_t>(end - p);
                std::memcpy(carry_, p, carried_);
                return;
            }
            put(*p);
            ++p;
            continue;
        }
        std::uint8_t out[4];
        const int written = foldSequence(codePoint, out);
        for (int i = 0; i < written; ++i) {
            put(out[i]);
        }
        p += length;
    }
}

std::vector<Gram> TextGrams::finish() {
    if (carried_ > 0) {
        const std::size_t had = carried_;
        carried_ = 0;
        std::uint8_t rest[4];
        std::memcpy(rest, carry_, had);
        // At the end, the carried bytes are folded with last set, so they are put as they are.
        foldBytes(rest, rest + had, true);
    }
    std::vector<Gram> grams;
    // found_ is left empty.
    grams.swap(found_);
    for (const Gram gram : grams) {
        // The words of found grams are zeroed, so the next input starts from a clear bitmap.
        bits_[gram >> 6] = 0;
    }
    std::sort(grams.begin(), grams.end());
    restart();
    fed_ = 0;
    return grams;
}

}  // namespace korvalin
