// Files read as text: CR LF pairs become LF whatever the read sizes, a lone
// CR stays, 0x1A ends the data, a rewind starts over, and files that are not
// regular are refused without blocking.
#include "platform/file_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/text_mode_reader.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "tests/engine/engine_model.h"
#include "tests/support/test_seed.h"
#include "tests/support/writing_scratch_folder.h"

namespace korvalin {
namespace {

// The file at `path` as text; null (errno set) when it cannot be opened.
std::unique_ptr<TextModeReader> openText(const std::string& path) {
    std::unique_ptr<Reader> raw = openFileReader(path);
    return raw ? std::make_unique<TextModeReader>(std::move(raw)) : nullptr;
}

std::unique_ptr<TextModeReader> openListedText(const std::string& path, std::int64_t size) {
    std::unique_ptr<Reader> raw = openListedFileReader(path, size);
    return raw ? std::make_unique<TextModeReader>(std::move(raw)) : nullptr;
}

// Reads the whole reader in reads of `chunk` bytes.
std::string readAll(Reader& reader, std::size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
        const std::ptrdiff_t n = reader.read(buffer.data(), chunk);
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
        const auto text = openText(path);
        ASSERT_NE(text, nullptr);
        for (std::size_t chunk : {1, 2, 3, 5, 65536}) {
            ASSERT_TRUE(text->rewind());
            EXPECT_EQ(readAll(*text, chunk), c.text)
                << "raw case " << index << ", reads of " << chunk;
        }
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
        const auto text = openText(path);
        ASSERT_NE(text, nullptr);
        const std::size_t chunk = 1 + rng() % 9;
        EXPECT_EQ(readAll(*text, chunk), model::textMode(raw))
            << "seed " << seed << " round " << round;
    }
}

TEST(TextModeFile, RewindReadsEverythingAgain) {
    ScratchFolder folder;
    const std::string path = folder.write("f",
                                          "ab\r\ncd\x1A"
                                          "ef");
    const auto text = openText(path);
    ASSERT_NE(text, nullptr);
    char buffer[16];
    EXPECT_EQ(text->read(buffer, 3), 2);  // the CR waits for the next byte
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(readAll(*text, 16), "\ncd");
    EXPECT_EQ(text->read(buffer, 16), 0);  // 0x1A ends it for good
    ASSERT_TRUE(text->rewind());
    EXPECT_EQ(readAll(*text, 4), "ab\ncd");
}

// A file is read as far as it reaches when a read meets its end: what is
// added after that is not asked for, what was added before it is read, and
// a rewind reads everything there is by then.
TEST(TextModeFile, ReadsAGrowingFileToTheEndItsReadsMet) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "abc");
    char buffer[16];
    const auto met = openText(path);
    ASSERT_NE(met, nullptr);
    EXPECT_EQ(met->read(buffer, 16), 3);
    folder.write("f", "abcdef");
    EXPECT_EQ(met->read(buffer, 16), 0);
    ASSERT_TRUE(met->rewind());
    EXPECT_EQ(readAll(*met, 16), "abcdef");

    folder.write("f", "abc");
    const auto grown = openText(path);
    ASSERT_NE(grown, nullptr);
    folder.write("f", "abcdefg\r\n");
    EXPECT_EQ(readAll(*grown, 4), "abcdefg\n");
#ifndef _WIN32
    // A file that shows a size of 0 and gives a page per read is read on
    // to its real end.
    const auto pages = openText("/proc/self/smaps");
    ASSERT_NE(pages, nullptr);
    const std::string text = readAll(*pages, 65536);
    EXPECT_GT(text.size(), 16384u);
    EXPECT_EQ(text.back(), '\n');
#endif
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
        EXPECT_EQ(openFileReader(r.path), nullptr) << r.path;
        EXPECT_EQ(errno, r.error) << r.path;
    }
}

// A file opened as a listing showed it is read as any other, whatever size
// was listed; one that has become something else since is refused at the
// open, before anything is read from it.
TEST(TextModeFile, ListedFileIsReadOrRefusedAtTheOpen) {
    ScratchFolder folder;
    const std::string same = folder.write("same", "a\r\nb");
    const std::string grown = folder.write("grown", std::string(70000, 'x') + "\r\n");
    for (const auto& [path, size, text] : {std::tuple{same, 4, std::string("a\nb")},
                                           std::tuple{grown, 10, std::string(70000, 'x') + "\n"}}) {
        const auto reader = openListedText(path, size);
        ASSERT_NE(reader, nullptr) << path;
        EXPECT_EQ(readAll(*reader, 4096), text) << path;
    }
    struct Refused {
        std::string path;
        std::int64_t size;
        int error;
    };
    std::vector<Refused> refused = {{folder.path(), 0, EISDIR}};
#ifndef _WIN32
    refused.push_back({"/dev/zero", 0, EINVAL});
    refused.push_back({"/dev/zero", 1 << 20, EINVAL});
    // A FIFO with a writer that has written: refused, never waited for.
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "data\n", 5), 5);
    refused.push_back({fifo, 5, EINVAL});
#endif
    for (const Refused& r : refused) {
        errno = 0;
        EXPECT_EQ(openListedText(r.path, r.size), nullptr) << r.path;
        EXPECT_EQ(errno, r.error) << r.path;
    }
#ifndef _WIN32
    close(writer);
    close(reader);
#endif
}

#ifndef _WIN32
// The descriptors of the open files, by what they lead to.
std::vector<int> descriptorsOf(const std::string& path) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) ==
            std::filesystem::canonical(path)) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

// A file opened inside the folder its listing showed it in: read as by its
// path, found there even when the folder has been renamed since (the folder
// itself was held, not its name), refused for what is not a regular file,
// and never inherited.
TEST(FileReader, ListedFileIsOpenedInsideItsFolder) {
    ScratchFolder scratch;
    const std::string listed = scratch / "listed";
    ASSERT_EQ(mkdir(listed.c_str(), 0700), 0);
    std::string reason;
    std::unique_ptr<FolderListing> listing =
        systemEnvironment().fileSystem().openFolder(listed, reason);
    ASSERT_NE(listing, nullptr) << reason;
    const std::shared_ptr<FolderAnchor> anchor = listing->anchor();
    ASSERT_NE(anchor, nullptr);
    ASSERT_EQ(rename(listed.c_str(), (scratch / "renamed").c_str()), 0);
    const std::string inside = scratch / "renamed";
    scratch.write("renamed/text", "a\r\nb");
    ASSERT_EQ(mkdir((inside + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo((inside + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (inside + "/device").c_str()), 0);

    std::unique_ptr<Reader> raw = openListedFileReaderIn(*anchor, "text", listed + "/text", 4);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->sizeAtOpen(), 4);
    const std::vector<int> open = descriptorsOf(inside + "/text");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(fcntl(open[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    TextModeReader text(std::move(raw));
    EXPECT_EQ(readAll(text, 3), "a\nb");

    for (const auto& [name, error] : {std::pair<const char*, int>{"folder", EISDIR},
                                      {"fifo", EINVAL},
                                      {"device", EINVAL},
                                      {"missing", ENOENT}}) {
        errno = 0;
        EXPECT_EQ(openListedFileReaderIn(*anchor, name, listed + "/" + name, 0), nullptr) << name;
        EXPECT_EQ(errno, error) << name;
    }
}

TEST(FileReader, IsNeverInheritedAndClosesWithTheReader) {
    ScratchFolder folder;
    const std::string path = folder.write("f", "x");
    {
        const auto text = openText(path);
        ASSERT_NE(text, nullptr);
        const std::vector<int> open = descriptorsOf(path);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(fcntl(open[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    }
    EXPECT_TRUE(descriptorsOf(path).empty());
}
#endif

}  // namespace
}  // namespace korvalin
