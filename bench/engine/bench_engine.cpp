// Throughput of scanFile over a generated text of words on LF lines (at
// least 100 MB), through the text-mode reader, for a few pattern kinds.
//
//   bench_engine [--korvalin_file=PATH] [--korvalin_generate=PATH] [benchmark flags]
//
// Without --korvalin_file the text is generated once into a private folder
// under $TMPDIR (or /tmp) and removed at the end. --korvalin_generate writes
// the text to PATH and exits (the peer comparison script uses it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/line_scanner.h"
#include "platform/text_mode_file.h"

namespace {

constexpr std::size_t kTextBytes = std::size_t{112} << 20;

// Writes about kTextBytes of word-like lines; a few known words are planted
// so that each pattern finds some lines but the scan covers the whole text.
bool generateText(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::mt19937 rng(20240601);
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        std::string w;
        const int length = 2 + static_cast<int>(rng() % 9);
        for (int j = 0; j < length; ++j) {
            w += static_cast<char>('a' + rng() % 26);
        }
        if (rng() % 10 == 0) {
            w[0] = static_cast<char>(w[0] - 0x20);
        }
        words.push_back(w);
    }
    static const char* const kPlanted[] = {"raven",     "Raven",   "ravenous", "quoth the ravens",
                                           "nevermore", "chamber", "lenore"};
    std::string line;
    std::size_t written = 0;
    std::uint64_t lineNumber = 0;
    std::geometric_distribution<int> zipfish(0.002);
    while (written < kTextBytes) {
        line.clear();
        const int lineWords = 6 + static_cast<int>(rng() % 12);
        for (int i = 0; i < lineWords; ++i) {
            if (i > 0)
                line += ' ';
            line += words[static_cast<std::size_t>(zipfish(rng)) % words.size()];
        }
        if (++lineNumber % 5000 == 0) {
            line += ' ';
            line += kPlanted[rng() % std::size(kPlanted)];
        }
        line += '\n';
        written += std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0;
}

std::string textPath;

void scanWith(benchmark::State& state, int ignoreCase, int wholeWord, const char* pattern) {
    korvalin::setSearchPattern(ignoreCase, wholeWord, pattern);
    std::int64_t bytes = 0;
    int lines = 0;
    for (auto _ : state) {
        const int descriptor = korvalin::textOpen(textPath.c_str());
        if (descriptor < 0) {
            state.SkipWithError("cannot open the text");
            return;
        }
        lines = korvalin::scanFile(descriptor, textPath.c_str());
        bytes += static_cast<std::int64_t>(lseek(descriptor, 0, SEEK_CUR));
        korvalin::textClose(descriptor);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines"] = lines;
}

void BM_Keyword5(benchmark::State& s) {
    scanWith(s, 0, 0, "raven");
}
void BM_Keyword16(benchmark::State& s) {
    scanWith(s, 0, 0, "quoth the ravens");
}
void BM_IgnoreCase(benchmark::State& s) {
    scanWith(s, 1, 0, "raven");
}
void BM_Word(benchmark::State& s) {
    scanWith(s, 0, 1, "raven");
}
void BM_FourKeywords(benchmark::State& s) {
    scanWith(s, 0, 0, "raven\nnevermore\nchamber\nlenore");
}

BENCHMARK(BM_Keyword5)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Keyword16)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_IgnoreCase)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Word)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_FourKeywords)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--korvalin_file=", 16) == 0) {
            textPath = argv[i] + 16;
        } else if (std::strncmp(argv[i], "--korvalin_generate=", 20) == 0) {
            return generateText(argv[i] + 20) ? 0 : 1;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (textPath.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base != nullptr ? base : "/tmp") + "/korvalin-bench-XXXXXX";
        if (mkdtemp(templ.data()) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = templ;
        textPath = folder + "/text.txt";
        if (!generateText(textPath)) {
            std::perror(textPath.c_str());
            return 1;
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!folder.empty()) {
        std::remove(textPath.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
