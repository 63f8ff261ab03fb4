// korvalin-search --index against the same search without it: the files,
// their order, the lines, the page and the exit status must be the same
// for every expression, option, decoding and thread count, before and after
// the files change; and the index must actually leave files unread. Also
// --index-info, --drop-index and the faults (a damaged database, a
// read-only cache folder). Runs the command in-process over the system's
// environment; HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TEMPDIR point into
// a private folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/search_command.h"
#include "job/index_filter.h"
#include "job/index_store.h"
#include "platform/environment.h"
#include "platform/index_places.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::readFileOrEmpty;
using test::writeFile;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    std::string page;  // the written page's contents, when one was written
    bool operator==(const Result& other) const {
        return status == other.status && out == other.out && err == other.err && page == other.page;
    }
};

std::ostream& operator<<(std::ostream& stream, const Result& result) {
    return stream << "status " << result.status << "\nout:\n"
                  << result.out << "\nerr:\n"
                  << result.err << "\npage bytes: " << result.page.size();
}

// Lets the files made so far age past the index's settling time.
void letSettle() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(IndexFilter::kSettleNanoseconds) +
                                std::chrono::milliseconds(200));
}

class IndexSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"docs", "pages", "home", "config", "cache"}) {
            fs::create_directories(scratch_ / sub);
        }
        test::setVariable("HOME", (scratch_ / "home").c_str());
        test::setVariable("XDG_CONFIG_HOME", (scratch_ / "config").c_str());
        test::setVariable("XDG_CACHE_HOME", (scratch_ / "cache").c_str());
        test::setVariable("TEMPDIR", (scratch_ / "pages").c_str());
    }

    Result run(std::vector<std::string> args) {
        args.insert(args.begin(), "korvalin-search");
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::FILE* out = std::fopen((scratch_ / "stdout").c_str(), "w+");
        std::FILE* err = std::fopen((scratch_ / "stderr").c_str(), "w+");
        EXPECT_NE(out, nullptr);
        EXPECT_NE(err, nullptr);
        StopToken stop;
        const CommandContext context{systemEnvironment(), stop, out, err};
        Result result;
        result.status = runSearchCommand(static_cast<int>(args.size()), argv.data(), context);
        std::fclose(out);
        std::fclose(err);
        result.out = readFileOrEmpty(scratch_ / "stdout");
        result.err = readFileOrEmpty(scratch_ / "stderr");
        // A page's name differs from run to run (its digit): compare its text.
        if (!result.out.empty() && result.out.find(".html\n") == result.out.size() - 6 &&
            result.out.find("$RES$") != std::string::npos) {
            const std::string path = result.out.substr(0, result.out.size() - 1);
            result.page = readFileOrEmpty(path);
            result.out = "<page>";
        }
        return result;
    }

    // The search without the index, then with it: both must agree.
    void expectSame(std::vector<std::string> args, const std::string& what) {
        const Result plain = run(args);
        args.insert(args.begin(), "--index");
        const Result indexed = run(args);
        EXPECT_EQ(indexed, plain) << what;
    }

    std::string docs() const { return (scratch_ / "docs").string(); }

    test::SavedEnvironment saved_{"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TEMPDIR"};
    test::ScratchFolder folder_{"korvalin-index"};
    const fs::path scratch_ = folder_.path();
    const fs::path docs_ = scratch_ / "docs";
};

// Texts whose folded trigrams differ from their bytes' in every way the
// engine reads: case variants that fold onto ASCII, a UTF-16 file, a page
// in windows-1251 (whose bytes are also valid UTF-8 for other letters), a
// UTF-8 mark, CR LF.
void writeEdgeTree(const fs::path& docs) {
    writeFile(docs / "kelvin.txt", "it was 300 \xE2\x84\xAA at noon\n");
    writeFile(docs / "longs.txt", "Congre\xC5\xBF\xC5\xBF of words\n");
    writeFile(docs / "sigma.txt", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\xCF\x82 end\n");
    // "Straße ПРИВЕТ" as UTF-16LE with its mark.
    const std::string utf16(
        "\xFF\xFES\0t\0r\0a\0\xDF\0e\0 \0\x1F\x04\x20\x04\x18\x04\x12\x04\x15\x04\x22\x04\n\0", 30);
    writeFile(docs / "wide.txt", utf16);
    // Declared windows-1251: "привет" in its bytes, then bytes D0 B0 D0 B1,
    // which as UTF-8 read "аб" and as windows-1251 "Р°Р±".
    writeFile(docs / "cp.htm",
              "<html><head><meta charset=\"windows-1251\"><title>\xEF\xF0\xE8</title></head>"
              "<body>\xEF\xF0\xE8\xE2\xE5\xF2 \xD0\xB0\xD0\xB1 tail</body></html>\n");
    writeFile(docs / "bom.txt", "\xEF\xBB\xBFmarked text\r\nsecond line\r\n");
    writeFile(docs / "plain.txt", "nothing special here, just hay and a needle\n");
    writeFile(docs / "other.txt", "hay and more hay\n");
    writeFile(docs / "sub/deep.htm", "<title>Deep</title><p>a NEEDLE deep down</p>\n");
}

// Every expression and option with and without the index, first while it
// builds, then while it rules files out, at thread counts 1 and 3.
TEST_F(IndexSearchTest, SameAnswersForEveryOptionAndDecoding) {
    writeEdgeTree(docs_);
    letSettle();
    const std::vector<std::string> expressions = {
        "needle",
        "300 k at",
        "300 \xE2\x84\xAA",
        "congress",
        "CONGRE\xC5\xBF",
        "\xCF\x83\xCE\xBF\xCF\x86",
        "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1\xCF\x82",
        "stra\xC3\x9F"
        "e",
        "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2",
        "\xD0\xB0\xD0\xB1",

        "marked",
        "line\r",
        "hay|needle",
        "needle&hay",
        "hay&needle",
        "zz|needle",
        "ab|zzz",
        "nothing|nowhere",
        "tail&\xD0\xB0\xD0\xB1",
        "\xEF\xBB\xBFmarked"};
    const std::vector<std::vector<std::string>> options = {{},
                                                           {"-i"},
                                                           {"-w"},
                                                           {"-i", "-w"},
                                                           {"--bytes"},
                                                           {"--bytes", "-i"},
                                                           {"--lines=0"},
                                                           {"-i", "--lines"}};
    for (int round = 0; round < 2; ++round) {
        for (const char* threads : {"1", "3"}) {
            for (const std::string& expression : expressions) {
                for (const auto& option : options) {
                    std::vector<std::string> args = option;
                    args.insert(args.end(),
                                {"-r", "-l", "-j", threads, "-m", "*", "--", expression, docs()});
                    expectSame(args, "round " + std::to_string(round) + ": " + expression);
                }
            }
        }
    }
    // The page, with and without titles and lines.
    for (const std::vector<std::string>& page :
         {std::vector<std::string>{"-t"}, {"-t", "--lines"}, {"--lines=3", "-i"}}) {
        std::vector<std::string> args = page;
        args.insert(args.end(),
                    {"-r", "--no-open", "-m", "*", "needle|\xD0\xBF\xD1\x80\xD0\xB8", docs()});
        expectSame(args, "page");
    }
}

// Regular expressions with and without the index, while it builds and
// while it rules files out: the index is asked only about the literal that
// every match of an expression holds, never about the expression's text.
TEST_F(IndexSearchTest, RegularExpressionsAskOnlyAboutTheirLiterals) {
    writeEdgeTree(docs_);
    letSettle();
    const std::vector<std::string> expressions = {"ne+dle",
                                                  "n.edle",
                                                  "hay.*needle",
                                                  "(hay|needle)x?",
                                                  "^nothing",
                                                  "300 k at",
                                                  "ha[y]",
                                                  "\\bneedle\\b",
                                                  "t.il&\xD0\xB0\xD0\xB1",
                                                  "congre(ss|\xC5\xBF\xC5\xBF)",
                                                  "stra\xC3\x9F"
                                                  "e"};
    const std::vector<std::vector<std::string>> options = {
        {}, {"-i"}, {"-w"}, {"--bytes"}, {"--bytes", "-i"}};
    for (int round = 0; round < 2; ++round) {
        for (const std::string& expression : expressions) {
            for (const auto& option : options) {
                std::vector<std::string> args = option;
                args.insert(args.end(), {"-E", "-r", "-l", "-m", "*", "--", expression, docs()});
                expectSame(args, "round " + std::to_string(round) + ": -E " + expression);
            }
        }
    }
}

// Collects nothing: for a filter that is only asked.
class NoSink : public IndexSink {
public:
    void indexed(IndexedFile&&) override {}
};

// What the index left behind rules out exactly the unchanged files that
// lack a string, once the run that built it is over.
TEST_F(IndexSearchTest, UnchangedFilesThatLackAStringAreRuledOut) {
    writeFile(docs_ / "a.txt", "alpha beta\n");
    writeFile(docs_ / "b.txt", "gamma delta\n");
    letSettle();
    EXPECT_EQ(run({"--index", "-l", "beta", docs()}).status, 0);
    writeFile(docs_ / "c.txt", "gamma again\n");  // new: unknown to the index
    std::string root;
    ASSERT_TRUE(canonicalFolder(docs(), &root));
    std::string problem;
    auto store = IndexStore::open(indexCacheFolder(), root, &problem);
    ASSERT_TRUE(store) << problem;
    NoSink sink;
    IndexFilter filter({"alpha", "ga"}, kAnyOf, false, sink);
    ASSERT_TRUE(store->load(filter));
    auto stampOf = [](const fs::path& path) {
        FileStamp stamp;
        auto reader = systemEnvironment().openReader(path.string(), -1);
        EXPECT_TRUE(reader && reader->stamp(&stamp));
        return stamp;
    };
    // "ga" is too short to rule anything out: any-of then reads every file.
    EXPECT_FALSE(filter.rulesOut((docs_ / "b.txt").string(), stampOf(docs_ / "b.txt")));
    IndexFilter single({"alpha"}, kSinglePattern, false, sink);
    ASSERT_TRUE(store->load(single));
    EXPECT_FALSE(single.rulesOut((docs_ / "a.txt").string(), stampOf(docs_ / "a.txt")));
    EXPECT_TRUE(single.rulesOut((docs_ / "b.txt").string(), stampOf(docs_ / "b.txt")));
    EXPECT_FALSE(single.rulesOut((docs_ / "c.txt").string(), stampOf(docs_ / "c.txt")));
    EXPECT_EQ(single.ruledOut(), 1);
    // A stamp that differs in any part vouches for nothing.
    FileStamp changed = stampOf(docs_ / "b.txt");
    changed.changed += 1;
    EXPECT_FALSE(single.rulesOut((docs_ / "b.txt").string(), changed));
    // Indexed under the text rules: the byte rules read a page's bytes, which
    // the index does not know; plain files are read alike by both.
    IndexFilter bytes({"alpha"}, kSinglePattern, true, sink);
    ASSERT_TRUE(store->load(bytes));
    EXPECT_TRUE(bytes.rulesOut((docs_ / "b.txt").string(), stampOf(docs_ / "b.txt")));
}

TEST_F(IndexSearchTest, InfoAndDropTellWhatTheIndexHolds) {
    writeFile(docs_ / "a.txt", "alpha beta\n");
    writeFile(docs_ / "b.txt", "gamma delta\n");
    letSettle();
    Result info = run({"--index-info", docs()});
    EXPECT_EQ(info.status, 2);
    EXPECT_NE(info.err.find("there is no index of"), std::string::npos) << info.err;
    EXPECT_EQ(run({"--index", "-l", "alpha", docs()}).out, docs() + "/a.txt\n");
    info = run({"--index-info", docs()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Files:         2\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Text indexed:  23 bytes\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Last refresh:  20"), std::string::npos) << info.out;
    // Private to the user.
    struct stat cache;
    ASSERT_EQ(::stat((scratch_ / "cache" / "korvalin").c_str(), &cache), 0);
    EXPECT_EQ(cache.st_mode & 0777, 0700u);
    for (const auto& entry : fs::directory_iterator(scratch_ / "cache" / "korvalin")) {
        struct stat file;
        ASSERT_EQ(::stat(entry.path().c_str(), &file), 0);
        EXPECT_EQ(file.st_mode & 077, 0u) << entry.path();
    }
    // A deleted file leaves the index at the next indexed search.
    fs::remove(docs_ / "b.txt");
    EXPECT_EQ(run({"--index", "-l", "gamma", docs()}).status, 1);
    EXPECT_NE(run({"--index-info", docs()}).out.find("Files:         1\n"), std::string::npos);
    EXPECT_EQ(run({"--drop-index", docs()}).status, 0);
    EXPECT_EQ(run({"--index-info", docs()}).status, 2);
    EXPECT_EQ(run({"--drop-index", docs()}).status, 2);
    // Usage: one folder at most.
    EXPECT_EQ(run({"--index-info", docs(), docs()}).status, 2);
}

// A damaged database is set aside with a message and made anew; a cache
// folder that cannot be written leaves a plain search with a message. The
// answers never change.
TEST_F(IndexSearchTest, FaultsLeaveAPlainSearchWithAMessage) {
    writeEdgeTree(docs_);
    letSettle();
    const std::vector<std::string> args = {"-r", "-l", "-m", "*", "needle|hay", docs()};
    const Result plain = run(args);
    std::vector<std::string> indexed = args;
    indexed.insert(indexed.begin(), "--index");
    EXPECT_EQ(run(indexed), plain);
    const fs::path cache = scratch_ / "cache" / "korvalin";
    fs::path database;
    for (const auto& entry : fs::directory_iterator(cache)) {
        if (entry.path().extension() == ".sqlite") {
            database = entry.path();
        }
    }
    ASSERT_FALSE(database.empty());
    // Junk over the whole file.
    writeFile(database, std::string(8192, '\x5A'));
    fs::remove(database.string() + "-wal");
    fs::remove(database.string() + "-shm");
    Result damaged = run(indexed);
    EXPECT_EQ(damaged.status, plain.status);
    EXPECT_EQ(damaged.out, plain.out);
    EXPECT_NE(damaged.err.find("was damaged: set aside as"), std::string::npos) << damaged.err;
    EXPECT_TRUE(fs::exists(database.string() + ".damaged"));
    EXPECT_EQ(run(indexed), plain);  // made anew, and used
    // A cache folder that cannot be written (for a user other than root).
    if (::geteuid() != 0) {
        fs::remove_all(cache);
        fs::permissions(scratch_ / "cache", fs::perms::owner_read | fs::perms::owner_exec);
        const Result readOnly = run(indexed);
        fs::permissions(scratch_ / "cache", fs::perms::owner_all);
        EXPECT_EQ(readOnly.out, plain.out);
        EXPECT_EQ(readOnly.status, plain.status);
        EXPECT_NE(readOnly.err.find("searching without the index"), std::string::npos);
    }
    // A cache path that is a file, not a folder: the same for root.
    fs::remove_all(cache);
    writeFile(cache, "not a folder");
    const Result blocked = run(indexed);
    EXPECT_EQ(blocked.out, plain.out);
    EXPECT_EQ(blocked.status, plain.status);
    EXPECT_NE(blocked.err.find("searching without the index"), std::string::npos) << blocked.err;
}

// Runs killed (SIGKILL) at random moments while they build or refresh the
// index, the tree changing between them: the next indexed searches still
// give the scan's answers, and the database is not damaged.
TEST_F(IndexSearchTest, KilledRunsNeverLeaveAWrongAnswer) {
    const unsigned seed = 77;
    SCOPED_TRACE("seed " + std::to_string(seed));
    SeededPick pick(seed);
    const char* words[] = {"needle", "hay",       "stack", "\xD0\xBF\xD1\x80\xD0\xB8",
                           "Kelvin", "tablespace"};
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        for (int w = 0; w < 200; ++w) {
            text += words[pick(6)];
            text += pick(8) == 0 ? "\n" : " ";
            text += std::to_string(pick(100000));
        }
        writeFile(docs_ / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".txt"), text);
    }
    letSettle();
    std::vector<std::string> args = {
        KORVALIN_SEARCH_BINARY, "--index", "-q", "-l", "-r", "-m", "*", "zzz|yyyy", docs()};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
                _exit(127);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(600)));
        kill(pid, SIGKILL);
        int raw = 0;
        ASSERT_EQ(waitpid(pid, &raw, 0), pid);
        // Change a few files between the runs.
        for (int edit = 0; edit < 3; ++edit) {
            const fs::path file = docs_ / ("d" + std::to_string(pick(7))) /
                                  ("f" + std::to_string(pick(1500)) + ".txt");
            if (fs::exists(file)) {
                writeFile(file, "now a needle in tablespace " + std::to_string(round));
            }
        }
    }
    for (const char* expression : {"needle", "tablespace|zzz", "needle&hay", "kelvin"}) {
        for (const char* option : {"-i", "-w"}) {
            const Result plain = run({option, "-r", "-l", "-m", "*", expression, docs()});
            const Result indexed =
                run({"--index", option, "-r", "-l", "-m", "*", expression, docs()});
            EXPECT_EQ(indexed, plain) << expression;
        }
    }
}

}  // namespace
}  // namespace korvalin
