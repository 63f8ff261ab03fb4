// What the placement of the scanner's reads costs: the corpus of the
// whole-search benchmark (its documentation pages, or any folder) read
// through the text-mode reader and scanFile, for a word it does not hold,
// with the read destination at page offsets 0, 16 and 64. On processors
// whose kernel copy is slow for destinations a few bytes past a page
// boundary, offset 16 (where malloc puts a large block) stands out.
//
//   bench_read_placement [--korvalin_corpus=FOLDER]... [benchmark flags]
//
// Without --korvalin_corpus the HTML documentation of Python 3.11 and
// PostgreSQL 15 is read (the Debian packages python3.11-doc and
// postgresql-doc-15). The files are read once before the runs, so that
// they come from the page cache.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/match_sink.h"
#include "engine/text_mode_reader.h"
#include "platform/file_reader.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> corpusFiles;
std::int64_t corpusBytes = 0;

bool isCandidate(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".htm" || extension == ".html" || extension == ".txt";
}

void collect(const fs::path& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error) && isCandidate(it->path())) {
            corpusFiles.push_back(it->path().string());
            corpusBytes += static_cast<std::int64_t>(it->file_size(error));
        }
    }
}

// Every file of the corpus through one scanner whose reads land `placement`
// bytes past a page boundary.
void readCorpus(benchmark::State& state) {
    const auto placement = static_cast<std::size_t>(state.range(0));
    korvalin::FixedStringMatcher matcher;
    if (matcher.setSearchPattern(0, 0, "frobnicate") != nullptr) {
        state.SkipWithError("memory exhausted");
        return;
    }
    korvalin::LineSearcher scanner;
    scanner.setReadPlacement(placement);
    int lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const std::string& path : corpusFiles) {
            std::unique_ptr<korvalin::Reader> raw = korvalin::openFileReader(path);
            if (!raw) {
                continue;
            }
            korvalin::TextModeReader text(std::move(raw));
            lines += scanFile(scanner, text, matcher, korvalin::ScanMode::FirstMatch).lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes);
    state.counters["files"] = static_cast<double>(corpusFiles.size());
    state.counters["lines"] = lines;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    std::vector<std::string> folders;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--korvalin_corpus=", 18) == 0) {
            folders.emplace_back(argv[i] + 18);
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (folders.empty()) {
        folders = {"/usr/share/doc/python3.11/html", "/usr/share/doc/postgresql-doc-15/html"};
    }
    for (const std::string& folder : folders) {
        collect(folder);
    }
    if (corpusFiles.empty()) {
        std::fprintf(stderr, "bench_read_placement: no .htm, .html or .txt file below the corpus\n");
        return 2;
    }
    // Into the page cache before the first run.
    std::vector<char> sink(1 << 16);
    for (const std::string& path : corpusFiles) {
        if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
            while (std::fread(sink.data(), 1, sink.size(), in) > 0) {
            }
            std::fclose(in);
        }
    }
    benchmark::RegisterBenchmark("read_corpus/page_offset", readCorpus)
        ->Arg(0)
        ->Arg(16)
        ->Arg(64)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
