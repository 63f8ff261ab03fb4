// Fuzz target: the Unicode text rules and the decoder.
//
// Input: one option byte (bit 0 Ignore Case, bit 1 Word, bits 2-3 read
// size, bits 4-5 the text's encoding: as it is, UTF-16 LE, UTF-16 BE or
// the first single-byte code page), the pattern up to the first NUL byte, then the file.
// The file is decoded whole and again in two pieces cut where the fuzzer
// says, also with the portable conversion of plain UTF-16 runs; all must
// agree and give valid UTF-8. The matcher's line count on
// the decoded text, read in small pieces, must equal the model's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/code_page_tables.h"
#include "engine/fixed_string_matcher.h"
#include "engine/match_sink.h"
#include "engine/text_decoder.h"
#include "engine/unicode_text.h"
#include "fuzz/engine/fuzz_unicode_model.h"
#include "fuzz/engine/memory_read.h"

namespace {

using korvalin::fuzzing::MemoryText;
using korvalin::fuzzing::readSize;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string decode(korvalin::TextEncoding encoding, const std::string& in, std::size_t cut,
                   korvalin::Utf16Kernel kernel = korvalin::bestUtf16Kernel()) {
    using korvalin::TextDecoder;
    TextDecoder decoder;
    decoder.start(encoding, korvalin::code_page_tables::kCodePages[0].upper, true, kernel);
    std::vector<std::uint8_t> out(TextDecoder::maxOutput(in.size()) * 2);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.data());
    std::size_t n = decoder.decode(bytes, cut, out.data(), false);
    n += decoder.decode(bytes + cut, in.size() - cut, out.data() + n, true);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvalin;
    fuzzing::Input input;
    if (!fuzzing::splitInput(data, size, &input)) {
        return 0;
    }
    const std::uint8_t options = input.options;
    const std::string& pattern = input.pattern;
    std::string& text = input.text;
    static const std::size_t kReadSizes[] = {0, 1, 3, 7};
    readSize = kReadSizes[(options >> 2) & 3];
    const int form = (options >> 4) & 3;
    const int ignoreCase = options & 1;
    const int wholeWord = (options >> 1) & 1;

    if (form != 0) {
        const TextEncoding encoding = form == 1   ? TextEncoding::Utf16Le
                                      : form == 2 ? TextEncoding::Utf16Be
                                                  : TextEncoding::SingleByte;
        const std::size_t cut = text.empty() ? 0 : options % (text.size() + 1);
        const std::string whole = decode(encoding, text, text.size());
        if (decode(encoding, text, cut) != whole) {
            fail("decoding in two pieces differs");
        }
        if (decode(encoding, text, cut, Utf16Kernel::Portable) != whole) {
            fail("the portable kernel's decoding differs from the vector kernel's");
        }
        const auto* p = reinterpret_cast<const std::uint8_t*>(whole.data());
        const std::uint8_t* const end = p + whole.size();
        while (p < end) {
            std::uint32_t codePoint;
            const int n = decodeUtf8(p, end, &codePoint);
            if (n == 0 || codePoint == 0x1A) {
                fail("decoded text is no valid UTF-8, or holds U+001A");
            }
            p += n;
        }
        text = whole;
    }

    FixedStringMatcher matcher;
    if (matcher.setSearchPattern(ignoreCase, wholeWord, pattern.c_str()) != nullptr) {
        return 0;  // no memory: not a finding
    }
    LineSearcher scanner;
    MemoryText file(text);
    const MatchScan result = scanFile(scanner, file, matcher);
    const int want = fuzzing::unicodeModelLines(pattern, text, ignoreCase != 0, wholeWord != 0);
    if (result.lines != want) {
        std::fprintf(stderr, "lines: engine %d, model %d\n", result.lines, want);
        std::abort();
    }
    return 0;
}
