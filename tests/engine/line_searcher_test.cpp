// The line searcher with one match sink, and the fixed-string matcher:
// whole files through scanFile with reads cut at every offset, the
// buffer's growth, long lines beyond the buffer's limit, and the text-mode reader.
#include "engine/match_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/fixed_string_matcher.h"
#include "engine/text_mode_reader.h"
#include "tests/engine/engine_model.h"
#include "tests/support/memory_reader.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

// The file the scanner tests read.
MemoryReader memoryFile;

// One scanner and one compiled pattern, as a search job holds them.
class EngineTest : public ::testing::Test {
protected:
    void compile(int ignoreCase, int wholeWord, const char* pattern) {
        ASSERT_EQ(matcher.setSearchPattern(ignoreCase, wholeWord, pattern), nullptr);
    }
    int lines(Reader& reader, ScanMode mode = ScanMode::CountLines) {
        const MatchScan result = scanFile(scanner, reader, matcher, mode);
        EXPECT_EQ(result.failure, nullptr);
        return result.lines;
    }

    LineSearcher scanner;
    FixedStringMatcher matcher;
};

// The scanner reading the in-memory file.
class ScannerTest : public EngineTest {
protected:
    int scan(const std::string& text, std::vector<std::size_t> chunks = {}) {
        memoryFile = MemoryReader();
        memoryFile.data = text;
        memoryFile.chunks = std::move(chunks);
        const int count = lines(memoryFile);
        memoryFile.position = 0;
        memoryFile.chunkIndex = 0;
        EXPECT_EQ(lines(memoryFile, ScanMode::FirstMatch), count > 0 ? 1 : 0);
        return count;
    }
};

struct LineCase {
    const char* pattern;
    int ignoreCase;
    int wholeWord;
    std::string text;
    int lines;
};

const LineCase kLineCases[] = {
    {"b", 0, 0, "abc", 1},
    {"ab", 0, 0, "ab\nab ab\nx\n", 2},
    {"b", 0, 0, "", 0},
    {"abc", 0, 1, "xabc abc\n", 1},
    {"abc", 0, 1, "abc_d\nabc1\nxabc\n", 0},
    {"abc", 0, 1, "abc\xE9\n(abc)\n", 2},
    {"ABC", 1, 0, "aBc\n", 1},
    {"\xC9", 1, 0, "\xE9\n", 0},
    {"\xE9", 1, 0, "\xC9\n", 0},
    {"ab\ncd", 0, 0, "xxcd\nab\nzz\n", 2},
    {"ab\n", 0, 0, "ab\nx\n", 1},
    {"a-bc\na", 0, 1, "a-bcd\n", 1},
    {"", 0, 0, "a\nb\n\nc", 4},
    {"", 0, 1, "a\nb\n\nc", 0},
    {"Foo", 1, 1, "x FOO y\nfoobar\n", 1},
    {"needle", 0, 0, std::string(5000, 'n') + "\n" + std::string(3000, 'x') + "needle", 1},
};

// Every case with whole reads, tiny reads and two reads cut at every offset.
TEST_F(ScannerTest, CountsMatchingLinesWhateverTheReadSizes) {
    for (const LineCase& c : kLineCases) {
        compile(c.ignoreCase, c.wholeWord, c.pattern);
        SCOPED_TRACE(std::string("pattern [") + c.pattern + "] text [" + c.text.substr(0, 40) +
                     "]");
        EXPECT_EQ(model::countMatchingLines(c.pattern, c.text, c.ignoreCase, c.wholeWord), c.lines);
        for (std::size_t chunk : {0, 1, 2, 3, 7}) {
            EXPECT_EQ(scan(c.text, {chunk}), c.lines) << "reads of " << chunk;
        }
        if (c.text.size() < 100) {
            for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
                EXPECT_EQ(scan(c.text, {cut, 0}), c.lines) << "cut at " << cut;
            }
        }
    }
}

TEST_F(ScannerTest, MatchesModelOnRandomFiles) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    const std::string alphabet = "abAB_ \n\xE9-";
    for (int round = 0; round < 600; ++round) {
        std::string pattern;
        const std::size_t keywords = 1 + pick(3);
        for (std::size_t k = 0; k < keywords; ++k) {
            if (k > 0)
                pattern += '\n';
            const std::size_t length = pick(5) == 0 ? 0 : 1 + pick(4);
            for (std::size_t i = 0; i < length; ++i)
                pattern += "abAB_-"[pick(6)];
        }
        std::string text;
        const std::size_t size = pick(4) == 0 ? pick(20) : pick(3000);
        for (std::size_t i = 0; i < size; ++i)
            text += alphabet[pick(alphabet.size())];
        const int ignoreCase = static_cast<int>(pick(2));
        const int wholeWord = static_cast<int>(pick(2));
        compile(ignoreCase, wholeWord, pattern.c_str());
        const std::size_t chunk = pick(3) == 0 ? 1 + pick(16) : 0;
        const int want = model::countMatchingLines(pattern, text, ignoreCase, wholeWord);
        ASSERT_EQ(scan(text, {chunk}), want)
            << "seed " << seed << " round " << round << " pattern [" << pattern << "] text ["
            << text << "] ignoreCase " << ignoreCase << " word " << wholeWord;
    }
}

TEST_F(ScannerTest, GrowsForALongLineAndKeepsTheSize) {
    compile(0, 0, "ab");
    EXPECT_EQ(scan(std::string(100000, 'x') + "\nab\n"), 1);
    EXPECT_EQ(scanner.frontSize(), 32768u);
    EXPECT_EQ(scanner.capacity(), 163840u);
    // The first scan asked for 32768 bytes, grew once, then asked for 4 x 32768.
    memoryFile.position = 0;
    memoryFile.requests.clear();
    EXPECT_EQ(lines(memoryFile), 1);
    EXPECT_EQ(memoryFile.requests.front(), 131072u);

    EXPECT_EQ(scan("ab\n"), 1);
    EXPECT_EQ(scanner.frontSize(), 32768u);
    scanner.releaseScanBuffer();
    memoryFile.position = 0;
    memoryFile.requests.clear();
    EXPECT_EQ(lines(memoryFile), 1);
    EXPECT_EQ(memoryFile.requests, (std::vector<std::size_t>{32768, 32768}));
    EXPECT_EQ(scanner.frontSize(), 8192u);
}

// Once the buffer has grown, a search for the first match begins a file
// with a read of one front area, and reads on in the grown size only when
// that did not answer; counting reads in the grown size from the start.
// The first read never makes the buffer grow.
TEST_F(ScannerTest, FirstMatchBeginsEachFileWithAModestRead) {
    compile(0, 0, "needle");
    EXPECT_EQ(scan(std::string(300000, 'x') + "\n"), 0);
    const std::size_t front = scanner.frontSize();
    ASSERT_EQ(front, 262144u);
    const std::size_t grown = 4 * front;

    const std::string early = "needle\n" + std::string(2000000, 'y') + "\n";
    memoryFile = MemoryReader();
    memoryFile.data = early;
    EXPECT_EQ(lines(memoryFile, ScanMode::FirstMatch), 1);
    EXPECT_EQ(memoryFile.requests, (std::vector<std::size_t>{front}));

    // A first read without a line end: all of it carried, no growth.
    const std::string late = std::string(front + 1000, 'y') + "\nneedle\n";
    memoryFile = MemoryReader();
    memoryFile.data = late;
    EXPECT_EQ(lines(memoryFile, ScanMode::FirstMatch), 1);
    EXPECT_EQ(memoryFile.requests, (std::vector<std::size_t>{front, grown}));
    EXPECT_EQ(scanner.frontSize(), front);

    memoryFile = MemoryReader();
    memoryFile.data = late;
    EXPECT_EQ(lines(memoryFile), 1);
    EXPECT_EQ(memoryFile.requests, (std::vector<std::size_t>{grown, grown}));
    EXPECT_EQ(scanner.frontSize(), front);
}

TEST_F(ScannerTest, ExactlyOneReadOfAFullBuffer) {
    compile(0, 0, "z");
    std::string text(32768, 'a');
    text[32767] = '\n';
    text[100] = 'z';
    memoryFile = MemoryReader();
    memoryFile.data = text;
    EXPECT_EQ(lines(memoryFile), 1);
    EXPECT_EQ(memoryFile.requests, (std::vector<std::size_t>{32768, 32768}));
    EXPECT_EQ(scanner.frontSize(), 8192u);
}

// Lines longer than the buffer's limit are searched in overlapping pieces
// and counted exactly as with an unbounded buffer.
TEST_F(ScannerTest, LinesBeyondTheLimitCountAsWithoutIt) {
    const unsigned seed = testSeed();
    SeededPick pick(seed);
    scanner.setFrontLimit(8192);
    for (int round = 0; round < 60; ++round) {
        const int wholeWord = static_cast<int>(pick(2));
        const int ignoreCase = static_cast<int>(pick(2));
        std::string keyword;
        const std::size_t length = 1 + pick(round % 4 == 0 ? 300 : 6);
        for (std::size_t i = 0; i < length; ++i)
            keyword += "abAB"[pick(4)];
        std::string pattern =
            keyword + (pick(2) == 0 ? "\n" + keyword.substr(0, 1 + pick(length)) : "");
        std::string text;
        const std::size_t lines = 1 + pick(4);
        for (std::size_t l = 0; l < lines; ++l) {
            const std::size_t size = pick(2) == 0 ? 20000 + pick(120000) : pick(200);
            std::string line;
            for (std::size_t i = 0; i < size; ++i)
                line += "xy _z"[pick(5)];
            const std::size_t plants = pick(3);
            for (std::size_t p = 0; p < plants && line.size() > keyword.size(); ++p) {
                line.replace(pick(line.size() - keyword.size()), keyword.size(), keyword);
            }
            text += line;
            if (l + 1 < lines || pick(2) == 0)
                text += '\n';
        }
        compile(ignoreCase, wholeWord, pattern.c_str());
        const int want = model::countMatchingLines(pattern, text, ignoreCase, wholeWord);
        const std::size_t chunk = pick(2) == 0 ? 0 : 1000 + pick(40000);
        ASSERT_EQ(scan(text, {chunk}), want) << "seed " << seed << " round " << round;
        ASSERT_EQ(scanner.frontSize(), 8192u);
    }
}

// A word test right at the edge of a piece needs the characters on both
// sides:
// the first piece of a line too long for an 8192-byte front area ends at
// byte 32768 (whole reads) or at a multiple of 1000 (reads of 1000).
TEST_F(ScannerTest, WordTestAtPieceEdgesSeesBothNeighbours) {
    scanner.setFrontLimit(8192);
    struct Edge {
        const char* pattern;
        const char* planted;
        int lines;
    };
    const Edge edges[] = {
        {"ab", "abx", 0},
        {"ab", "xab", 0},
        {"ab", " ab ", 1},
        {"abc\nab", "abcd", 0},
        {"abc\nab", "abc", 1},
        // A four-byte letter (U+10400) or dash cut by the edge.
        {"ab",
         "\xF0\x90\x90\x80"
         "ab",
         0},
        {"ab",
         "ab"
         "\xF0\x90\x90\x80",
         0},
        {"ab",
         "\xE2\x80\x94"
         "ab"
         "\xE2\x80\x94",
         1},
    };
    for (const Edge& edge : edges) {
        compile(0, 1, edge.pattern);
        for (std::size_t boundary : {32768, 33000}) {
            for (std::size_t at = boundary - 12; at <= boundary + 2; ++at) {
                const std::string text =
                    std::string(at, ' ') + edge.planted + std::string(50000, ' ');
                EXPECT_EQ(scan(text + "\n", {boundary == 32768 ? 0u : 1000u}), edge.lines)
                    << edge.pattern << " in " << edge.planted << " at " << at;
                EXPECT_EQ(scan(text, {boundary == 32768 ? 0u : 1000u}), edge.lines);
            }
        }
    }
}

TEST_F(ScannerTest, KeywordLongerThanTheLimitStillMatchesAcrossPieces) {
    scanner.setFrontLimit(8192);
    std::string keyword;
    for (unsigned i = 0, v = 7; i < 9000; ++i, v = v * 1103515245u + 12345u) {
        keyword += static_cast<char>('a' + (v >> 16) % 26);
    }
    const std::string text = std::string(30000, 'x') + keyword + std::string(30000, 'y') + "\n" +
                             std::string(40000, 'z') + keyword.substr(1) + "\n";
    compile(0, 0, keyword.c_str());
    EXPECT_EQ(scan(text, {0}), 1);
    EXPECT_EQ(scan(text, {1234}), 1);
    compile(0, 1, keyword.c_str());
    EXPECT_EQ(scan(text, {0}), 0);  // x and y are word bytes
    EXPECT_EQ(scanner.frontSize(), 16384u);
}

TEST_F(ScannerTest, ReadFailureKeepsLinesCountedBefore) {
    compile(0, 0, "a");
    memoryFile = MemoryReader();
    memoryFile.data = "a\na\nb\na";
    memoryFile.chunks = {4};
    memoryFile.failAfter = 4;
    testing::internal::CaptureStderr();
    const MatchScan result = scanFile(scanner, memoryFile, matcher);
    EXPECT_EQ(result.lines, 2);
    EXPECT_EQ(result.readError, EIO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the caller reports it";
}

// Text through the text-mode reader: CR LF pairs, a lone CR, 0x1A,
// rewinding for a second pattern, and a released keyword set.
TEST_F(EngineTest, ReadsTextModeAndRescansAfterRewind) {
    const std::string raw =
        "one\r\ntwo\rthree\r\nfour\r\n\x1A"
        "five\n";
    TextModeReader text(std::make_unique<MemoryReader>(raw, std::vector<std::size_t>{5}));

    compile(0, 1, "three");  // "two\rthree": CR is not a word byte
    EXPECT_EQ(lines(text), 1);
    ASSERT_TRUE(text.rewind());
    compile(0, 0, "\r");
    EXPECT_EQ(lines(text), 1);
    ASSERT_TRUE(text.rewind());
    compile(0, 0, "");
    EXPECT_EQ(lines(text), 3);  // five lies after 0x1A
    ASSERT_TRUE(text.rewind());
    matcher.releaseKeywordSet();
    compile(1, 0, "FIVE\nFOUR");
    EXPECT_EQ(lines(text), 1);
    EXPECT_EQ(lines(text, ScanMode::FirstMatch), 0);  // at the end already
}

// Memory that runs out after a given number of blocks.
int blocksLeft = 0;
void* countedBlock(std::size_t size) {
    if (blocksLeft == 0) {
        return nullptr;
    }
    --blocksLeft;
    return std::malloc(size);
}

// Memory running out is a result of the scan or the compile, never the end
// of the process: the first buffer, a buffer grown for a long line, and a
// keyword set. The same objects work again once memory comes back.
TEST_F(ScannerTest, ExhaustedMemoryIsAFailureResult) {
    compile(0, 0, "ab");
    scanner.setBufferFunction(countedBlock);
    memoryFile = MemoryReader();
    memoryFile.data = "ab\n";
    blocksLeft = 0;
    MatchScan result = scanFile(scanner, memoryFile, matcher);
    EXPECT_STREQ(result.failure, "memory exhausted");
    EXPECT_EQ(result.lines, 0);

    memoryFile = MemoryReader();
    memoryFile.data = "ab\n" + std::string(100000, 'x') + "\nab\n";
    blocksLeft = 1;  // the first buffer, but no larger one
    result = scanFile(scanner, memoryFile, matcher);
    EXPECT_STREQ(result.failure, "memory exhausted");
    EXPECT_EQ(result.lines, 1);  // counted before the long line

    blocksLeft = 1;
    memoryFile.position = 0;
    result = scanFile(scanner, memoryFile, matcher);
    EXPECT_EQ(result.failure, nullptr);
    EXPECT_EQ(result.lines, 2);

    FixedStringMatcher starved(countedBlock);
    blocksLeft = 0;
    EXPECT_STREQ(starved.setSearchPattern(0, 0, "ab"), "memory exhausted");
    EXPECT_FALSE(starved.hasPattern());
    blocksLeft = 1;
    const std::string longKeyword(9000, 'k');  // needs a second chunk
    EXPECT_STREQ(starved.setSearchPattern(1, 1, longKeyword.c_str()), "memory exhausted");
    EXPECT_FALSE(starved.hasPattern());
    blocksLeft = 100;
    ASSERT_EQ(starved.setSearchPattern(0, 0, "ab"), nullptr);
    memoryFile.position = 0;
    EXPECT_EQ(scanFile(scanner, memoryFile, starved).lines, 2);
}

// A read that never ends (zeros, as /proc/self/pagemap gives them), with
// STOP pressed while it runs: the scan asks the token as it reads and ends
// soon after, the file counting as not searched.
StopToken* endlessStop = nullptr;
std::size_t endlessBytes = 0;
std::size_t endlessStopAt = 0;
class EndlessZeros : public Reader {
public:
    std::ptrdiff_t read(void* buffer, std::size_t size) override {
        std::memset(buffer, 0, size);
        endlessBytes += size;
        if (endlessBytes >= endlessStopAt) {
            endlessStop->requestStop();
        }
        return static_cast<std::ptrdiff_t>(size);
    }
    bool rewind() override { return true; }
};

TEST_F(EngineTest, StopEndsAScanInsideAnEndlessFile) {
    static StopToken stop;  // outlives the test, as the read function keeps it
    endlessStop = &stop;
    EndlessZeros zeros;
    // One endless line: a pattern that is not there never finishes, nor
    // does a count of lines holding one that matches at once (the line
    // counts only at its end); a first-match scan of that one ends at once.
    for (const char* pattern : {"\x01", ""}) {
        for (ScanMode mode : {ScanMode::CountLines, ScanMode::FirstMatch}) {
            compile(0, 0, pattern);
            stop.reset();
            endlessBytes = 0;
            endlessStopAt = 100u << 20;
            const MatchScan result = scanFile(scanner, zeros, matcher, mode, &stop);
            const bool ends = *pattern == '\0' && mode == ScanMode::FirstMatch;
            EXPECT_EQ(result.stopped, !ends) << "[" << pattern << "]";
            EXPECT_EQ(result.lines, ends ? 1 : 0);
            EXPECT_LE(endlessBytes,
                      (ends ? 0 : endlessStopAt + kStopCheckBytes) + 8 * scanner.capacity());
        }
    }
}

}  // namespace
}  // namespace korvalin
