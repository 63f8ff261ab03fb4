// Decoding to UTF-8: the streaming decoder fed in pieces cut at every
// offset, and the decoding reader over files in memory (UTF-16 with and
// without CR LF, odd lengths, marks alone, HTML charset declarations).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/code_page_tables.h"
#include "engine/decoding_reader.h"
#include "engine/text_decoder.h"
#include "engine/text_form.h"
#include "tests/support/memory_reader.h"

namespace korvalin {
namespace {

std::string le(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string be(const std::u16string& text) {
    std::string out;
    for (const char16_t c : text) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// Decodes `in` fed in pieces of `piece` bytes.
std::string decodeInPieces(TextEncoding encoding, const std::string& in, std::size_t piece,
                           bool lineRules = true, const std::uint16_t* upper = nullptr) {
    TextDecoder decoder;
    decoder.start(encoding, upper, lineRules);
    std::string out;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(piece, in.size() - at);
        std::vector<std::uint8_t> buffer(TextDecoder::maxOutput(n));
        const std::size_t written =
            decoder.decode(reinterpret_cast<const std::uint8_t*>(in.data()) + at, n, buffer.data(),
                           at + n == in.size());
        out.append(reinterpret_cast<const char*>(buffer.data()), written);
        at += n;
    } while (at < in.size());
    return out;
}

TEST(TextDecoder, Utf16InAnyPiecesGivesTheSameUtf8) {
    const struct {
        const char* name;
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {"ascii and cyrillic", u"needle \u043f\u0440\u0438", "needle при"},
        {"crlf is one line end", u"a\r\nb\rc\n", "a\nb\rc\n"},
        {"cr at the very end stays", u"a\r", "a\r"},
        {"surrogate pair", u"x\U00010400y", "x\xF0\x90\x90\x80y"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a\uFFFDb"},
        {"lone low surrogate", std::u16string(u"a") + char16_t(0xDC00) + u"b", "a\uFFFDb"},
        {"high surrogate at the end", std::u16string(u"a") + char16_t(0xDBFF), "a\uFFFD"},
        {"ctrl-z ends the text", u"ab\u001Acd\r\n", "ab"},
        {"cr before ctrl-z is kept", u"ab\r\u001A", "ab\r"},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        for (std::size_t piece = 1; piece <= 7; ++piece) {
            EXPECT_EQ(decodeInPieces(TextEncoding::Utf16Le, le(c.text), piece), c.utf8)
                << c.name << " LE, pieces of " << piece;
            EXPECT_EQ(decodeInPieces(TextEncoding::Utf16Be, be(c.text), piece), c.utf8)
                << c.name << " BE, pieces of " << piece;
        }
    }
}

// Decodes `in` in two pieces cut at `cut`, converting plain runs with
// `kernel`.
std::string decodeCutAt(TextEncoding encoding, Utf16Kernel kernel, const std::string& in,
                        std::size_t cut, bool lineRules) {
    TextDecoder decoder;
    decoder.start(encoding, nullptr, lineRules, kernel);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(in.data());
    // Exactly the room the decoder asks for, so that AddressSanitizer sees
    // a write past it.
    std::vector<std::uint8_t> first(TextDecoder::maxOutput(cut));
    std::vector<std::uint8_t> second(TextDecoder::maxOutput(in.size() - cut));
    const std::size_t n = decoder.decode(bytes, cut, first.data(), false);
    const std::size_t m = decoder.decode(bytes + cut, in.size() - cut, second.data(), true);
    return std::string(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n)) +
           std::string(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(m));
}

// Every kernel this processor runs, the portable one first.
std::vector<Utf16Kernel> runnableKernels() {
    std::vector<Utf16Kernel> kernels;
    for (int k = 0; k <= static_cast<int>(bestUtf16Kernel()); ++k) {
        kernels.push_back(static_cast<Utf16Kernel>(k));
    }
    return kernels;
}

// Each text in both byte orders (with and without the line rules when
// `bothRules`), cut at every offset: every kernel writes what the portable
// one writes whole.
void expectKernelsAgree(const std::u16string& text, const std::string& tail,
                        const std::string& label, bool bothRules) {
    for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        const std::string in = (encoding == TextEncoding::Utf16Le ? le(text) : be(text)) + tail;
        for (const bool lineRules : {true, false}) {
            if (!lineRules && !bothRules) {
                continue;
            }
            const std::string want =
                decodeCutAt(encoding, Utf16Kernel::Portable, in, in.size(), lineRules);
            for (const Utf16Kernel kernel : runnableKernels()) {
                for (std::size_t cut = 0; cut <= in.size(); ++cut) {
                    ASSERT_EQ(decodeCutAt(encoding, kernel, in, cut, lineRules), want)
                        << label << (encoding == TextEncoding::Utf16Le ? ", LE" : ", BE")
                        << (lineRules ? ", line rules" : "") << ", kernel "
                        << static_cast<int>(kernel) << ", cut at " << cut;
                }
            }
        }
    }
}

TEST(TextDecoder, VectorKernelsWriteWhatThePortableOneDoes) {
    // One unit out of place in a run long enough for the vector blocks, at
    // every position: the units on each side of every limit a kernel tests,
    // the units the rules stop at, and units whose bytes look like CR, LF
    // or U+001A in the other byte order.
    const char16_t odd[] = {0x000D, 0x001A, 0x000A, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                            0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF, 0x0D0A, 0x1A00, 0x0A0D, 0x0000};
    const std::u16string runs[] = {
        u"plain ascii text past two vector blocks",
        u"привет мир, école σοφία ש",
        u"\u4e2d\u6587\u6587\u672c\u3002\u641c\u7d22\u6587\u4ef6\u4e2d\u7684\u5b57\u3001\u8bcd"
        u"\u8bed\u548c\u53e5\u5b50",
    };
    for (const std::u16string& run : runs) {
        for (const char16_t unit : odd) {
            for (std::size_t at = 0; at < run.size(); ++at) {
                std::u16string text = run;
                text[at] = unit;
                const std::string label = "unit " + std::to_string(unit) + " at " +
                                          std::to_string(at) + " of a " +
                                          std::to_string(run.size()) + "-unit run";
                expectKernelsAgree(text, "", label, false);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    // Random texts from runs of each kind, some of odd length.
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const int limits[][2] = {{0x20, 0x7E},     {0x430, 0x44F},   {0x00, 0x7FF},  {0x80, 0x7FF},
                             {0x4E00, 0x9FFF}, {0xD800, 0xDFFF}, {0x00, 0xFFFF}, {0x0D, 0x0D}};
    for (int round = 0; round < 20; ++round) {
        std::u16string text;
        while (text.size() < 120) {
            const auto& kind = limits[pick(0, 7)];
            for (int n = pick(1, 40); n > 0; --n) {
                text += static_cast<char16_t>(pick(kind[0], kind[1]));
            }
            if (pick(0, 3) == 0) {
                text += u" \u0442\u0435\u043a\u0441\u0442\r\n";
            }
        }
        expectKernelsAgree(text, pick(0, 3) == 0 ? "x" : "", "random text " + std::to_string(round),
                           true);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(TextDecoder, OddByteAtTheEndAndNoLineRules) {
    EXPECT_EQ(decodeInPieces(TextEncoding::Utf16Le, le(u"ab") + "x", 3), "ab\uFFFD");
    EXPECT_EQ(decodeInPieces(TextEncoding::Utf16Le, le(u"a\r\n\u001Ab"), 2, false),
              "a\r\n\x1A"
              "b");
}

TEST(TextDecoder, SingleByteCodePagesFromTheTables) {
    const auto page = [](const char* name) {
        for (std::size_t i = 0; i < code_page_tables::kCodePageCount; ++i) {
            if (std::strcmp(code_page_tables::kCodePages[i].name, name) == 0) {
                return code_page_tables::kCodePages[i].upper;
            }
        }
        ADD_FAILURE() << name;
        return code_page_tables::kCodePages[0].upper;
    };
    const struct {
        const char* page;
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"windows-1252", "caf\xE9 \x80", "café €"},
        {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
        {"ibm866", "\x8F\xE0\xA8\xA2\xA5\xE2", "Привет"},
        {"iso-8859-7", "\xF3\xEF\xF6\xDF\xE1", "σοφία"},
        {"windows-874", "\xA1", "\u0E01"},
        {"windows-1253", "\xAA", "\uFFFD"},  // a byte the page leaves undefined
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeInPieces(TextEncoding::SingleByte, c.bytes, 2, false, page(c.page)), c.utf8)
            << c.page;
    }
}

// ---- the reader over files in memory ----

// Reads the whole of `file` through a decoding reader, in reads of
// `readSize` bytes, the file giving at most `chunk` bytes a read (0: as
// many as asked).
std::string readAll(const std::string& file, bool markup, std::size_t readSize = 8192,
                    std::size_t chunk = 0) {
    DecodingReader reader;
    reader.open(std::make_unique<MemoryReader>(file, std::vector<std::size_t>{chunk}), markup);
    std::string out;
    std::vector<char> buffer(readSize);
    for (;;) {
        const std::ptrdiff_t n = reader.read(buffer.data(), buffer.size());
        EXPECT_GE(n, 0);
        if (n <= 0) {
            return out;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

// A file and the text a decoding reader makes of it.
struct FileCase {
    const char* name;
    std::string file;
    bool markup;  // read as a page
    std::string text;
};

// Each multi-byte encoding and the single-byte ones added beside the
// windows pages, as a page that declares the label reads (the bytes after
// the declaration): decoded as browsers decode, with U+FFFD for each
// invalid sequence and an ASCII byte that cut a sequence short kept.
struct CharsetRow {
    const char* label;
    std::string bytes;
    std::string utf8;
};

const CharsetRow kCharsetRows[] = {
    {"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA", "日本語"},
    {"shift_jis", "\xB1 \x80", "ｱ \u0080"},        // half-width, 0x80 itself
    {"sjis", "\xF0\x40\xF9\xFC", "\uE000\uE757"},  // the user-defined rows
    {"ms_kanji",
     "\x82"
     "A\xA0\xFD\x81",
     "\uFFFD"
     "A\uFFFD\uFFFD\uFFFD"},  // bad trail, lone bytes
    {"euc-jp", "\xC6\xFC\xCB\xDC\x8E\xB1", "日本ｱ"},
    {"euc-jp", "\x8F\xB0\xA1\xAD\xA1", "丂①"},  // JIS X 0212; the NEC row
    {"x-euc-jp",
     "\xC6"
     "A\x8F\xB0"
     "B\xA1",
     "\uFFFD"
     "A\uFFFD"
     "B\uFFFD"},
    {"iso-2022-jp", "\x1B$BF|K\\8l\x1B(B ok", "日本語 ok"},
    {"csiso2022jp", "\x1B(I\x31\x1B(J\x5C\x7E", "ｱ¥‾"},        // katakana, Roman
    {"iso-2022-jp", "\x1B(B\x1B(Bx\x1B$BF", "\uFFFDx\uFFFD"},  // two escapes; cut short
    {"iso-2022-jp",
     "\x1B"
     "A\x0E\x80",
     "\uFFFD"
     "A\uFFFD\uFFFD"},  // bad escape, shift, 8 bits
    {"gbk", "\xD6\xD0\xCE\xC4\x80", "中文€"},
    {"gb2312", "\xA8\xBC\x81\x35\xF4\x37", "ḿ\uE7C7"},
    {"gb18030", "\x81\x30\x81\x30\x90\x30\x81\x30\x84\x31\xA4\x39", "\u0080\U00010000\uFFFF"},
    {"gb18030",
     "\x81\x30\x81"
     "A\xFF\x84\x31\xA5\x30",
     "\uFFFD"
     "0丄\uFFFD\uFFFD"},
    {"big5", "\xA4\xA4\xA4\xE5", "中文"},
    {"big5-hkscs", "\x88\x62\x87\x45", "\u00CA\u0304\U00027267"},  // a pair; beyond the BMP
    {"big5", "\xA4!\x80\xFF\xA4", "\uFFFD!\uFFFD\uFFFD\uFFFD"},
    {"euc-kr", "\xC7\xD1\xB1\xDB\x81\x41", "한글갂"},
    {"ks_c_5601-1987",
     "\xC7"
     "A\xC7",
     "\uFFFD"
     "A\uFFFD"},
    {"macintosh", "caf\x8E", "café"},
    {"x-mac-cyrillic", "\x8F\xF0\xE8\xE2\xE5\xF2", "Привет"},
    {"iso-8859-8-i", "\xF9\xEC\xE5\xED", "שלום"},
    {"x-user-defined", "\x80", "€"},  // read as windows-1252
};

TEST(DecodingReader, DeclaredCharsetsInReadsOfEverySize) {
    for (const CharsetRow& row : kCharsetRows) {
        const std::string declaration = std::string("<meta charset=\"") + row.label + "\">";
        const std::string file = declaration + row.bytes;
        const std::string text = declaration + row.utf8;
        // Reads and the file's pieces of every small size cut each
        // sequence at every place.
        for (std::size_t size = 1; size <= 7; ++size) {
            EXPECT_EQ(readAll(file, true, size, 8 - size), text)
                << row.label << " " << row.utf8 << ", reads of " << size;
        }
        EXPECT_EQ(readAll(file, true), text) << row.label << " " << row.utf8;
    }
}

TEST(DecodingReader, UnsupportedCharsetFailsEveryReadAndIsNamed) {
    for (const char* label : {"iso-2022-kr", "csiso2022kr", "hz-gb-2312"}) {
        const std::string file = std::string("<meta charset=") + label + ">text\r\n";
        DecodingReader reader;
        reader.open(std::make_unique<MemoryReader>(file), true);
        char buffer[64];
        for (int read = 0; read < 2; ++read) {
            errno = 0;
            EXPECT_EQ(reader.read(buffer, sizeof buffer), -1) << label;
            EXPECT_EQ(errno, EILSEQ) << label;
        }
        ASSERT_NE(reader.form().unsupported, nullptr) << label;
        const std::string name = label[0] == 'h' ? "hz-gb-2312" : "iso-2022-kr";
        EXPECT_EQ(reader.form().unsupported, name);
        ASSERT_TRUE(reader.rewind());
        EXPECT_EQ(reader.read(buffer, sizeof buffer), -1) << label << " after a rewind";
    }
    // Not a page: the declaration means nothing.
    EXPECT_EQ(readAll("<meta charset=iso-2022-kr>x", false), "<meta charset=iso-2022-kr>x");
}

// Which <meta> decides, as browsers scan a page's head: the charset each
// head declares (its encoding's name), or none.
TEST(TextForm, TheFirstMetaWithACharsetABrowserWouldUseDecides) {
    const struct {
        const char* name;
        std::string head;
        const char* charset;  // null: none
    } cases[] = {
        {"unknown label passed over", "<meta charset=x-klingon><meta charset=koi8-r>", "koi8-r"},
        {"meta in another tag's value",
         "<div title=\"<meta charset=koi8-r>\"><meta charset=cp1251>", "windows-1251"},
        {"meta in an unquoted value", "<p class=<meta charset=koi8-r>", nullptr},
        {"meta in an end tag's value", "</p title='<meta charset=koi8-r>'>", nullptr},
        {"meta in a comment", "<!-- <meta charset=koi8-r> --><meta charset=latin2>", "iso-8859-2"},
        {"<!--> ends its comment", "<!--><meta charset=koi8-r>-->", "koi8-r"},
        {"<!---> ends its comment", "<!---><meta charset=koi8-r>-->", "koi8-r"},
        {"processing instruction", "<?xml encoding=\"koi8-r\"?><meta charset=sjis>", "shift_jis"},
        {"charset attribute wins over content",
         "<meta http-equiv=content-type content='text/html; charset=koi8-r' charset=gbk>", "gbk"},
        {"unknown charset attribute ends that meta",
         "<meta charset=x-klingon http-equiv=Content-Type content='charset=koi8-r'>", nullptr},
        {"first of a repeated attribute", "<meta charset=euc-kr charset=koi8-r>", "euc-kr"},
        {"content needs the http-equiv", "<meta content='text/html; charset=koi8-r'>", nullptr},
        {"http-equiv content",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html;charset=EUC-JP\">", "euc-jp"},
        {"quoted charset parameter", "<meta http-equiv=content-type content='charset=\"big5\"'>",
         "big5"},
        {"unclosed quote names nothing", "<meta http-equiv=content-type content='charset=\"big5'>",
         nullptr},
        {"slash before the attribute", "<meta/charset=koi8-r>", "koi8-r"},
        {"not a meta element", "<metadata charset=koi8-r><meta charset=ibm866>", "ibm866"},
        {"unfinished meta", "<meta charset=koi8-r", nullptr},
        {"script text is scanned too", "<script>s=\"<meta charset=koi8-r>\"</script>", "koi8-r"},
        {"declaration past the first 1024 bytes",
         "<p>" + std::string(1020, 'x') + "<meta charset=koi8-r>", nullptr},
    };
    for (const auto& c : cases) {
        const auto* label = findDeclaredCharset(
            reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
        if (c.charset == nullptr) {
            EXPECT_EQ(label, nullptr) << c.name << ": " << (label ? label->name : "");
        } else {
            ASSERT_NE(label, nullptr) << c.name;
            EXPECT_STREQ(label->name, c.charset) << c.name;
        }
    }
}

TEST(DecodingReader, FilesAsTheyAreReadForSearching) {
    const std::string longHead = "<html><!-- " + std::string(1100, 'x') + " -->";
    const FileCase cases[] = {
        {"utf-16le with crlf", "\xFF\xFE" + le(u"a\r\nb\r\n"), false, "a\nb\n"},
        {"utf-16be without crlf", "\xFE\xFF" + be(u"\u043f\n"), false, "п\n"},
        {"utf-16le of odd length", "\xFF\xFE" + le(u"ab") + "c", false, "ab\uFFFD"},
        {"utf-16le mark only", "\xFF\xFE", false, ""},
        {"utf-16le with ctrl-z", "\xFF\xFE" + le(u"a\u001Ab"), false, "a"},
        {"utf-16 byte 0x1A and cr lf bytes inside units", "\xFF\xFE" + le(u"\u011A\u0D0A"), false,
         "\u011A\u0D0A"},
        {"utf-8 mark left out", "\xEF\xBB\xBFneedle\r\n", false, "needle\n"},
        {"plain text untouched", "caf\xE9\r\n", false, "caf\xE9\n"},
        {"meta charset", "<meta charset=\"windows-1251\">\xEF\xF0\xE8", true,
         "<meta charset=\"windows-1251\">при"},
        {"meta charset unquoted, any case", "<META CharSet=KOI8-R>\xD0", true,
         "<META CharSet=KOI8-R>п"},
        {"http-equiv content type",
         "<meta http-equiv='Content-Type' content='text/html; charset=iso-8859-1'>\xE9", true,
         "<meta http-equiv='Content-Type' content='text/html; charset=iso-8859-1'>é"},
        {"content without http-equiv", "<meta content='text/html; charset=koi8-r'>\xD0", true,
         "<meta content='text/html; charset=koi8-r'>\xD0"},
        {"declaration in a text file", "<meta charset=windows-1251>\xEF", false,
         "<meta charset=windows-1251>\xEF"},
        {"unknown label", "<meta charset=x-klingon>\xEF", true, "<meta charset=x-klingon>\xEF"},
        {"utf-8 label", "<meta charset=utf-8>\xD0\xBF", true, "<meta charset=utf-8>п"},
        {"declaration past 1024 bytes", longHead + "<meta charset=windows-1251>\xEF", true,
         longHead + "<meta charset=windows-1251>\xEF"},
        {"mark wins over declaration", "\xEF\xBB\xBF<meta charset=windows-1251>\xD0\xBF", true,
         "<meta charset=windows-1251>п"},
        {"utf-16 mark wins over declaration", "\xFF\xFE" + le(u"<meta charset=windows-1251>\u043f"),
         true, "<meta charset=windows-1251>п"},
        {"empty file", "", true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readAll(c.file, c.markup), c.text) << c.name;
        // Tiny reads of the caller and of the file.
        EXPECT_EQ(readAll(c.file, c.markup, 5, 3), c.text) << c.name << " in tiny reads";
        EXPECT_EQ(readAll(c.file, c.markup, 1, 1), c.text) << c.name << " byte by byte";
    }
}

// A rewind reads the file afresh, however far the reader had gone; a failed
// read of the file fails the reader's read with its errno.
TEST(DecodingReader, RewindStartsOverAndReadErrorsComeThrough) {
    const FileCase cases[] = {
        {"utf-16le", "\xFF\xFE" + le(u"\u043f\r\nb"), false, "\u043f\nb"},
        {"meta charset", "<meta charset=koi8-r>\xD0\r\n", true, "<meta charset=koi8-r>\u043f\n"},
        {"plain", "x\r\ny", false, "x\ny"},
    };
    for (const auto& c : cases) {
        auto owned = std::make_unique<MemoryReader>(c.file, std::vector<std::size_t>{4});
        MemoryReader& file = *owned;
        DecodingReader reader;
        reader.open(std::move(owned), c.markup);
        char buffer[64];
        ASSERT_GT(reader.read(buffer, 3), 0) << c.name;
        ASSERT_TRUE(reader.rewind()) << c.name;
        std::string out;
        for (std::ptrdiff_t n; (n = reader.read(buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(out, c.text) << c.name;

        ASSERT_TRUE(reader.rewind());
        file.failAfter = c.file.size() - 1;
        errno = 0;
        std::ptrdiff_t n = 0;
        while ((n = reader.read(buffer, sizeof buffer)) > 0) {
        }
        EXPECT_EQ(n, -1) << c.name;
        EXPECT_EQ(errno, EIO) << c.name;
    }
    DecodingReader closed;
    char byte;
    EXPECT_EQ(closed.read(&byte, 1), -1);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace korvalin
