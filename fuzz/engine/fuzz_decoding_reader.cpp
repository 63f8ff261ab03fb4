// Fuzz target: the decoding reader, the adaptor chain the search reads
// every file through (text mode, byte-order marks, a page's declared
// charset, decoding), against the same file decoded whole in one call.
//
// Input: an option byte (bits 0-1 a byte-order mark put in front: none,
// UTF-16 LE, UTF-16 BE or UTF-8; bit 2 the file is a page; bit 3 a
// <meta charset> declaration follows the mark, its label picked by the
// second byte among single-byte, multi-byte and unsupported charsets; bit 4
// rewind once midway and read it all again), then a byte seeding the sizes
// of the file's reads and of the caller's, then the file's own bytes. The
// reader's text, read in those pieces, must equal the whole-file decoding;
// a page in an unsupported charset must fail every read.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/decoding_reader.h"
#include "engine/text_decoder.h"
#include "engine/text_form.h"
#include "fuzz/engine/memory_read.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Read sizes, drawn from a small generator: tiny ones that split marks,
// CR LF pairs and code units, and large ones that take whole chunks.
class Sizes {
public:
    explicit Sizes(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::size_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        static const std::size_t kSizes[] = {1, 2, 3, 5, 16, 1023, 4096, 70000};
        return kSizes[(state_ >> 24) & 7];
    }

private:
    std::uint32_t state_;
};

// The file in memory, in reads of the sizes drawn. Borrows the bytes.
class ChoppedFile : public korvalin::fuzzing::MemoryText {
public:
    ChoppedFile(const std::string& data, std::uint32_t seed) : MemoryText(data), sizes_(seed) {}

protected:
    std::size_t nextReadSize() override { return sizes_.next(); }

private:
    Sizes sizes_;
};

// The bytes as a text file reads: CR LF as LF, the end at the first 0x1A.
std::string textMode(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
            out += bytes[i];
        }
    }
    return out;
}

std::string decodeWhole(korvalin::TextEncoding encoding, const std::uint16_t* upperHalf,
                        bool lineRules, const std::string& in) {
    korvalin::TextDecoder decoder;
    decoder.start(encoding, upperHalf, lineRules);
    std::vector<std::uint8_t> out(korvalin::TextDecoder::maxOutput(in.size()));
    const std::size_t n = decoder.decode(reinterpret_cast<const std::uint8_t*>(in.data()),
                                         in.size(), out.data(), true);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// The text the search should see of `file`, decoded in one call.
std::string wholeText(const std::string& file, bool markup) {
    using korvalin::TextEncoding;
    const std::string text = textMode(file);
    const korvalin::TextForm form = korvalin::detectTextForm(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), markup);
    if (!form.decode) {
        return text.substr(form.skip);
    }
    if (form.encoding != TextEncoding::Utf16Le && form.encoding != TextEncoding::Utf16Be) {
        return decodeWhole(form.encoding, form.upperHalf, false, text);
    }
    return decodeWhole(form.encoding, nullptr, true, file.substr(form.skip));
}

// Reads the reader to its end in reads of the sizes drawn; `stopAfter`
// bytes (when not 0) end it early.
std::string readOut(korvalin::DecodingReader& reader, Sizes& sizes, std::size_t stopAfter) {
    std::string out;
    std::vector<char> buffer(70000);
    for (;;) {
        const std::ptrdiff_t n = reader.read(buffer.data(), sizes.next());
        if (n < 0) {
            fail("the reader failed on a file in memory");
        }
        if (n == 0) {
            return out;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
        if (stopAfter != 0 && out.size() >= stopAfter) {
            return out;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t options = data[0];
    static const char* const kMarks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    static const char* const kLabels[] = {"windows-1251", "KOI8-R",   "iso-8859-1",  "ibm866",
                                          "utf-8",        "utf-16le", "x-unknown",   "macintosh",
                                          "shift_jis",    "euc-jp",   "gbk",         "gb18030",
                                          "big5",         "euc-kr",   "iso-2022-jp", "iso-2022-kr"};
    std::string file = kMarks[options & 3];
    if ((options & 8) != 0) {
        file += std::string("<meta charset=\"") + kLabels[data[1] & 15] + "\">";
    }
    file.append(reinterpret_cast<const char*>(data + 2), size - 2);
    const bool markup = (options & 4) != 0;
    const std::uint32_t seed = data[1];

    korvalin::DecodingReader reader;
    reader.open(std::make_unique<ChoppedFile>(file, seed), markup);
    const std::string head = textMode(file);
    if (korvalin::detectTextForm(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(),
                                 markup)
            .unsupported != nullptr) {
        char buffer[64];
        if (reader.read(buffer, sizeof buffer) != -1 || errno != EILSEQ ||
            reader.form().unsupported == nullptr) {
            fail("a page in an unsupported charset was read");
        }
        return 0;
    }
    const std::string want = wholeText(file, markup);
    Sizes sizes(seed >> 3);
    if ((options & 16) != 0) {
        const std::string part = readOut(reader, sizes, want.size() / 2 + 1);
        if (want.compare(0, part.size(), part) != 0) {
            fail("the text before the rewind differs from the whole-file decoding");
        }
        if (!reader.rewind()) {
            fail("the rewind failed");
        }
    }
    if (readOut(reader, sizes, 0) != want) {
        fail("the reader's text differs from the whole-file decoding");
    }
    return 0;
}
