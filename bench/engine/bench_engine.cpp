// Throughput of the engine over a generated text of words on LF lines (at
// least 100 MB) for a few pattern kinds, with the byte loops alone and with
// the best search level: scan/... reads the file through the text-mode
// reader with scanFile, cached/... matches one MiB of it already in memory.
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
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/match_sink.h"
#include "engine/search_level.h"
#include "engine/text_mode_reader.h"
#include "platform/file_reader.h"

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

struct Query {
    const char* name;
    int ignoreCase;
    int wholeWord;
    const char* pattern;
};

// A thousand made-up words of 6 to 10 letters, one a line, then one the
// text holds: a keyword set far beyond the candidate filter.
const char* thousandKeywords() {
    static const std::string words = [] {
        std::mt19937 rng(1000);
        std::string all;
        for (int i = 0; i < 999; ++i) {
            const int length = 6 + static_cast<int>(rng() % 5);
            for (int j = 0; j < length; ++j) {
                all += static_cast<char>('a' + rng() % 26);
            }
            all += '\n';
        }
        return all + "nevermore";
    }();
    return words.c_str();
}

const Query kQueries[] = {
    {"Keyword5", 0, 0, "raven"},
    {"Keyword16", 0, 0, "quoth the ravens"},
    {"IgnoreCase", 1, 0, "raven"},
    {"Word", 0, 1, "raven"},
    {"FourKeywords", 0, 0, "raven\nnevermore\nchamber\nlenore"},
    {"ThousandKeywords", 0, 0, thousandKeywords()},
};

// The whole file through the text-mode reader and scanFile.
void scanFileWith(benchmark::State& state, const Query& query, korvalin::SearchLevel level) {
    korvalin::setSearchLevel(level);
    korvalin::FixedStringMatcher matcher;
    korvalin::LineSearcher scanner;
    if (matcher.setSearchPattern(query.ignoreCase, query.wholeWord, query.pattern) != nullptr) {
        state.SkipWithError("memory exhausted");
        return;
    }
    std::error_code sizeError;
    const std::uintmax_t textSize = std::filesystem::file_size(textPath, sizeError);
    std::int64_t bytes = 0;
    int lines = 0;
    for (auto _ : state) {
        std::unique_ptr<korvalin::Reader> raw = korvalin::openFileReader(textPath);
        if (!raw) {
            state.SkipWithError("cannot open the text");
            return;
        }
        korvalin::TextModeReader text(std::move(raw));
        lines = scanFile(scanner, text, matcher).lines;
        bytes += static_cast<std::int64_t>(textSize);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(bytes);
    state.counters["lines"] = lines;
}

// The first MiB of the text (up to its last LF there), already in memory
// and matched as one block of lines again and again: the engine's own
// speed on data in the processor's cache, as scanFile meets it after each
// read, without the reads.
void scanCachedWith(benchmark::State& state, const Query& query, korvalin::SearchLevel level) {
    static std::vector<std::uint8_t> text;
    if (text.empty()) {
        std::FILE* in = std::fopen(textPath.c_str(), "rb");
        if (in == nullptr) {
            state.SkipWithError("cannot open the text");
            return;
        }
        text.resize(std::size_t{1} << 20);
        text.resize(std::fread(text.data(), 1, text.size(), in));
        std::fclose(in);
        while (!text.empty() && text.back() != '\n') {
            text.pop_back();
        }
    }
    korvalin::setSearchLevel(level);
    korvalin::FixedStringMatcher matcher;
    if (matcher.setSearchPattern(query.ignoreCase, query.wholeWord, query.pattern) != nullptr) {
        state.SkipWithError("memory exhausted");
        return;
    }
    int lines = 0;
    const std::uint8_t* const end = text.data() + text.size();
    for (auto _ : state) {
        // The scanner's block loop: one count per matching line.
        lines = 0;
        const std::uint8_t* next = nullptr;
        const std::uint8_t* m = matcher.execute(text.data(), text.size(), &next);
        while (m != nullptr && m != end) {
            ++lines;
            m = matcher.execute(next, static_cast<std::size_t>(end - next), &next);
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["lines"] = lines;
}

// scan/<query>/<level> and cached/<query>/<level>, for the byte loops alone
// and for the best level of this processor.
void registerBenchmarks() {
    std::vector<korvalin::SearchLevel> levels = {korvalin::SearchLevel::Reference};
    if (korvalin::bestSearchLevel() != korvalin::SearchLevel::Reference) {
        levels.push_back(korvalin::bestSearchLevel());
    }
    for (const char* mode : {"scan", "cached"}) {
        for (const Query& query : kQueries) {
            for (const korvalin::SearchLevel level : levels) {
                const std::string name =
                    std::string(mode) + "/" + query.name + "/" + korvalin::searchLevelName(level);
                const bool file = std::strcmp(mode, "scan") == 0;
                benchmark::RegisterBenchmark(name.c_str(),
                                             [&query, level, file](benchmark::State& state) {
                                                 if (file) {
                                                     scanFileWith(state, query, level);
                                                 } else {
                                                     scanCachedWith(state, query, level);
                                                 }
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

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
    registerBenchmarks();
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!folder.empty()) {
        std::remove(textPath.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
