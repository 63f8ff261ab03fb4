// The text-mode reader: CR LF pairs become LF whatever the read sizes, a
// lone CR stays, 0x1A ends the data, seeking to 0 starts over, and files
// that are not regular are refused without blocking.
#include "platform/text_mode_file.h"

#ifdef _WIN32
#include <windows.h>

#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/engine_model.h"
#include "tests/support/test_seed.h"
#include "tests/support/writing_scratch_folder.h"

namespace korvalin {
namespace {

// Reads the whole descriptor in reads of `chunk` bytes.
std::string readAll(int descriptor, std::size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
        const ssize_t n = textRead(descriptor, buffer.data(), chunk);
        EXPECT_GE(n, 0);
        if (n <= 0) {
            return out;
        }
        EXPECT_LE(static_cast<std::size_t>(n), chunk);
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

struct TextCase {
    std::string raw;
    std::string text;
};

TEST(TextModeFile, TranslatesWhateverTheReadSizes) {
    const TextCase cases[] = {
        {"", ""},
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\rb"},
        {"a\r", "a\r"},
        {"\r", "\r"},
        {"\r\r\n\r", "\r\n\r"},
        {"\r\n\r\n", "\n\n"},
        {"ab\x1A"
         "cd",
         "ab"},
        {"\r\x1A\n", "\r"},
        {"x\n\r\r\r\ny", "x\n\r\r\ny"},
        {std::string(70000, 'q') + "\r\n", std::string(70000, 'q') + "\n"},
    };
    ScratchFolder folder;
    int index = 0;
    for (const TextCase& c : cases) {
        const std::string path = folder.write("case" + std::to_string(index++), c.raw);
        const int descriptor = textOpen(path.c_str());
        ASSERT_GE(descriptor, 0);
        for (std::size_t chunk : {1, 2, 3, 5, 65536}) {
            ASSERT_EQ(textSeek(descriptor, 0, SEEK_SET), 0);
            EXPECT_EQ(readAll(descriptor, chunk), c.text)
                << "raw case " << index << ", reads of " << chunk;
        }
        EXPECT_EQ(textClose(descriptor), 0);
    }
}

TEST(TextModeFile, MatchesModelOnRandomContent) {
    const unsigned seed = testSeed();
    std::mt19937 rng(seed);
    ScratchFolder folder;
    for (int round = 0; round < 200; ++round) {
        std::string raw;
        const std::size_t size = rng() % 300;
        for (std::size_t i = 0; i < size; ++i)
            raw += "\r\nab\x1A"[rng() % (round % 2 ? 5 : 4)];
        const std::string path = folder.write("random", raw);
        const int descriptor = textOpen(path.c_str());
        ASSERT_GE(descriptor, 0);
        const std::size_t chunk = 1 + rng() % 9;
        EXPECT_EQ(readAll(descriptor, chunk), model::textMode(raw))
            << "seed " << seed << " round " << round;
        textClose(descriptor);
    }
}

TEST(TextModeFile, SeekToStartReadsEverythingAgain) {
    ScratchFolder folder;
    const std::string path = folder.write("f",
                                          "ab\r\ncd\x1A"
                                          "ef");
    const int descriptor = textOpen(path.c_str());
    ASSERT_GE(descriptor, 0);
    char buffer[16];
    EXPECT_EQ(textRead(descriptor, buffer, 3), 2);  // the CR waits for the next byte
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(readAll(descriptor, 16), "\ncd");
    EXPECT_EQ(textRead(descriptor, buffer, 16), 0);  // 0x1A ends it for good
    ASSERT_EQ(textSeek(descriptor, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(descriptor, 4), "ab\ncd");
    EXPECT_EQ(textSeek(descriptor, 2, SEEK_SET), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(textClose(descriptor), 0);
}

// A file is read as far as it reaches when a read meets its end: what is
// added after that is not asked for, what was added before it is read, and
// a rewind reads everything there is by then.
TEST(TextModeFile, ReadsAGrowingFileToTheEndItsReadsMet) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "abc");
    char buffer[16];
    const int met = textOpen(path.c_str());
    ASSERT_GE(met, 0);
    EXPECT_EQ(textRead(met, buffer, 16), 3);
    folder.write("f", "abcdef");
    EXPECT_EQ(textRead(met, buffer, 16), 0);
    ASSERT_EQ(textSeek(met, 0, SEEK_SET), 0);
    EXPECT_EQ(readAll(met, 16), "abcdef");
    EXPECT_EQ(textClose(met), 0);

    folder.write("f", "abc");
    const int grown = textOpen(path.c_str());
    ASSERT_GE(grown, 0);
    folder.write("f", "abcdefg\r\n");
    EXPECT_EQ(readAll(grown, 4), "abcdefg\n");
    EXPECT_EQ(textClose(grown), 0);
#ifndef _WIN32
    // A file that shows a size of 0 and gives a page per read is read on
    // to its real end.
    const int pages = textOpen("/proc/self/smaps");
    ASSERT_GE(pages, 0);
    const std::string text = readAll(pages, 65536);
    EXPECT_GT(text.size(), 16384u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(textClose(pages), 0);
#endif
}

TEST(TextModeFile, AFailedReadIsRememberedUntilTheNextSeek) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "fine\n");
    const int fine = textOpen(path.c_str());
    ASSERT_GE(fine, 0);
    EXPECT_EQ(readAll(fine, 16), "fine\n");
    EXPECT_EQ(textReadError(fine), 0);
    EXPECT_EQ(textClose(fine), 0);

    // A regular file whose first read fails.
    const int broken = textOpen("/proc/self/mem");
    ASSERT_GE(broken, 0);
    char buffer[16];
    for (std::size_t size : {std::size_t{16}, std::size_t{1}}) {
        EXPECT_EQ(textRead(broken, buffer, size), -1);
        EXPECT_EQ(textReadError(broken), EIO);
        ASSERT_EQ(textSeek(broken, 0, SEEK_SET), 0);
        EXPECT_EQ(textReadError(broken), 0);
    }
    EXPECT_EQ(textClose(broken), 0);
    EXPECT_EQ(textReadError(broken), 0);
}

TEST(TextModeFile, RefusesWhatIsNotARegularFile) {
    ScratchFolder folder;
    struct Refused {
        std::string path;
        int error;
    };
    std::vector<Refused> refused = {
        {folder.path(), EISDIR},
        {folder / "missing", ENOENT},
    };
#ifdef _WIN32
    refused.push_back({"NUL", EINVAL});  // a device
#else
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back({fifo, EINVAL});  // no writer: a blocking open would never return
    refused.push_back({"/dev/null", EINVAL});
#endif
    for (const Refused& r : refused) {
        errno = 0;
        EXPECT_EQ(textOpen(r.path.c_str()), -1) << r.path;
        EXPECT_EQ(errno, r.error) << r.path;
    }
}

// A file opened as a listing showed it is read as any other; one that has
// become something else since gives nothing beyond the listed size.
TEST(TextModeFile, ListedFileIsReadOrRefusedAtItsFirstReadBeyondTheListing) {
    ScratchFolder folder;
    const std::string same = folder.write("same", "a\r\nb");
    const std::string grown = folder.write("grown", std::string(70000, 'x') + "\r\n");
    struct Listed {
        std::string path;
        std::int64_t size;
        std::string text;  // read whole, when `error` is 0
        int error;         // of the first read
    };
    std::vector<Listed> cases = {
        {same, 4, "a\nb", 0},
        {grown, 10, std::string(70000, 'x') + "\n", 0},
        {folder.path(), 0, "", EISDIR},
    };
#ifndef _WIN32
    cases.push_back({"/dev/zero", 0, "", EINVAL});
    cases.push_back({"/dev/zero", 100, "", EINVAL});
#endif
    for (const Listed& c : cases) {
        const int descriptor = textOpenListed(c.path.c_str(), c.size);
        if (c.error == EISDIR && descriptor < 0) {
            EXPECT_EQ(errno, EISDIR);  // refused at the open already (Windows)
            continue;
        }
        ASSERT_GE(descriptor, 0) << c.path;
        if (c.error == 0) {
            EXPECT_EQ(readAll(descriptor, 4096), c.text) << c.path;
        } else {
            char buffer[4096];
            errno = 0;
            EXPECT_EQ(textRead(descriptor, buffer, sizeof buffer), -1) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
        }
        EXPECT_EQ(textClose(descriptor), 0);
    }
#ifndef _WIN32
    // A FIFO with a writer that has written: refused, never waited for.
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int descriptor = textOpenListed(fifo.c_str(), 0);
    ASSERT_GE(descriptor, 0);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "data\n", 5), 5);
    char buffer[64];
    errno = 0;
    EXPECT_EQ(textRead(descriptor, buffer, sizeof buffer), -1);
    EXPECT_EQ(errno, EINVAL);
    close(writer);
    EXPECT_EQ(textClose(descriptor), 0);
#endif
}

TEST(TextModeFile, ClosedAndInvalidDescriptorsFail) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "x");
    const int descriptor = textOpen(path.c_str());
    ASSERT_GE(descriptor, 0);
    // Never inherited by a program the search starts.
#ifdef _WIN32
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
#else
    EXPECT_EQ(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
#endif
    EXPECT_EQ(textClose(descriptor), 0);
    char byte;
    for (int bad : {-1, descriptor}) {
        errno = 0;
        EXPECT_EQ(textRead(bad, &byte, 1), -1);
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(textSeek(bad, 0, SEEK_SET), -1);
        EXPECT_EQ(textClose(bad), -1);
    }
}

}  // namespace
}  // namespace korvalin
