// Throughput of the UTF-16 decoder, 64 KiB at a time as the decoding reader
// feeds it, over one MiB of generated text of three kinds: Cyrillic words
// with ASCII spaces and punctuation, ASCII words, and CJK ideographs with
// their own punctuation and a few ASCII marks; in
// little-endian order, with each conversion kernel this processor runs.
// The portable kernel is the peer: each other kernel's line shows its
// speed-up over it ("vs_portable") from the same run.
//
// Beside it, a Shift_JIS page of eight MiB (kanji and kana words, ASCII
// markup and spaces, CR LF line ends) read whole through the decoding
// reader in the scanner's reads, as a search reads it: declaration scan,
// text mode and decoding together ("shift_jis/reader"), and the decoder
// alone on the same bytes ("shift_jis/decoder").
//
//   bench_decoder [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/decoding_reader.h"
#include "engine/text_decoder.h"
#include "engine/utf16_run.h"

namespace {

constexpr std::size_t kTextUnits = std::size_t{1} << 19;  // one MiB of UTF-16
constexpr std::size_t kPiece = std::size_t{64} << 10;

// Words of 1 to 12 units from `low` to `high`, separated by `space` and
// now and then by a comma or an LF, in little-endian bytes.
std::string makeText(char16_t low, char16_t high, char16_t space) {
    std::mt19937 rng(20261217);
    std::string bytes;
    const auto put = [&bytes](char16_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    while (bytes.size() < 2 * kTextUnits) {
        for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) {
            put(static_cast<char16_t>(low + rng() % (high - low + 1)));
        }
        const unsigned r = rng() % 16;
        put(r == 0 ? u'\n' : r == 1 ? u',' : space);
    }
    return bytes;
}

struct Kind {
    const char* name;
    char16_t low, high;
    char16_t space;  // between words
};

const Kind kKinds[] = {
    {"cyrillic", 0x0430, 0x044F, u' '},
    {"ascii", u'a', u'z', u' '},
    {"cjk", 0x4E00, 0x9FFF, 0x3001},  // CJK text leaves no spaces: an ideographic comma
};

// Processor seconds per decoding of each kind's text with the portable
// kernel, for the ratios (each kind's portable run is registered first;
// processor time, as other work on the machine stretches wall time).
std::map<std::string, double> portableSeconds;

void decodeWith(benchmark::State& state, const Kind& kind, korvalin::Utf16Kernel kernel) {
    const std::string text = makeText(kind.low, kind.high, kind.space);
    std::vector<std::uint8_t> out(korvalin::TextDecoder::maxOutput(kPiece));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    korvalin::TextDecoder decoder;
    std::size_t written = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        decoder.start(korvalin::TextEncoding::Utf16Le, nullptr, true, kernel);
        written = 0;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, text.size() - at);
            written += decoder.decode(bytes + at, n, out.data(), at + n == text.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["utf8_bytes"] = static_cast<double>(written);
    if (state.iterations() == 0) {
        return;
    }
    const double seconds = elapsed / static_cast<double>(state.iterations());
    if (kernel == korvalin::Utf16Kernel::Portable) {
        portableSeconds[kind.name] = seconds;
    } else if (portableSeconds.count(kind.name) != 0) {
        state.counters["vs_portable"] = portableSeconds[kind.name] / seconds;
    }
}

// Eight MiB of a Shift_JIS page: words of two-byte characters from the
// kanji rows (leads 0x89 to 0x97, every trail defined there) and the
// hiragana row, separated by spaces, with now and then an ASCII tag or a
// CR LF.
std::string makeShiftJisPage() {
    std::mt19937 rng(20261217);
    std::string bytes = "<html><head><meta charset=\"shift_jis\"></head><body>\r\n";
    while (bytes.size() < (std::size_t{8} << 20)) {
        for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) {
            if (rng() % 3 == 0) {
                bytes += '\x82';
                bytes += static_cast<char>(0x9F + rng() % 83);  // hiragana
            } else {
                bytes += static_cast<char>(0x89 + rng() % 15);
                const unsigned trail = rng() % 188;
                bytes += static_cast<char>(trail < 63 ? 0x40 + trail : 0x41 + trail);
            }
        }
        const unsigned r = rng() % 16;
        bytes += r == 0 ? "\r\n" : r == 1 ? "<b>x</b>" : " ";
    }
    return bytes;
}

// The page in memory as a file's reader.
class PageReader final : public korvalin::Reader {
public:
    explicit PageReader(const std::string& bytes) : bytes_(bytes) {}
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool rewind() override {
        at_ = 0;
        return true;
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

void readShiftJis(benchmark::State& state) {
    static const std::string page = makeShiftJisPage();
    std::vector<char> buffer(std::size_t{1} << 20);  // as the scanner asks
    korvalin::DecodingReader reader;
    std::size_t written = 0;
    for (auto _ : state) {
        reader.open(std::make_unique<PageReader>(page), true);
        written = 0;
        for (std::ptrdiff_t n; (n = reader.read(buffer.data(), buffer.size())) > 0;) {
            written += static_cast<std::size_t>(n);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["utf8_bytes"] = static_cast<double>(written);
}

void decodeShiftJis(benchmark::State& state) {
    static const std::string page = makeShiftJisPage();
    std::vector<std::uint8_t> out(korvalin::TextDecoder::maxOutput(kPiece));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(page.data());
    korvalin::TextDecoder decoder;
    for (auto _ : state) {
        decoder.start(korvalin::TextEncoding::ShiftJis, nullptr, false);
        for (std::size_t at = 0; at < page.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, page.size() - at);
            decoder.decode(bytes + at, n, out.data(), at + n == page.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

const char* kernelName(korvalin::Utf16Kernel kernel) {
    switch (kernel) {
        case korvalin::Utf16Kernel::Portable:
            return "portable";
        case korvalin::Utf16Kernel::Sse2:
            return "sse2";
        case korvalin::Utf16Kernel::Ssse3:
            return "ssse3";
    }
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    for (const Kind& kind : kKinds) {
        for (int k = 0; k <= static_cast<int>(korvalin::bestUtf16Kernel()); ++k) {
            const auto kernel = static_cast<korvalin::Utf16Kernel>(k);
            const std::string name = std::string("utf16le/") + kind.name + "/" + kernelName(kernel);
            benchmark::RegisterBenchmark(name.c_str(), [&kind, kernel](benchmark::State& state) {
                decodeWith(state, kind, kernel);
            })->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("shift_jis/reader", readShiftJis)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shift_jis/decoder", decodeShiftJis)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
