// Random trials of korvalin-search --index against the same search without
// it: a random tree, random expressions and options, and random edits
// between the runs (append, truncate, rewrite keeping the size, delete,
// rename, a file swapped for a folder). The seed is fixed and printed;
// KORVALIN_TEST_SEED runs another.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/search_command.h"
#include "job/index_filter.h"
#include "platform/environment.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_seed.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::readFileOrEmpty;
using test::writeFile;

constexpr unsigned kFixedSeed = 3225;

// Words in several scripts and cases, with letters that fold onto ASCII.
const std::vector<std::string> kWords = {"needle",
                                         "Needle",
                                         "NEEDLE",
                                         "hay",
                                         "stack",
                                         "\xE2\x84\xAA"
                                         "elvin",
                                         "kelvin",
                                         "gro\xC3\x9F"
                                         "e",
                                         "congre\xC5\xBF\xC5\xBF",
                                         "congress",
                                         "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1\xCF\x82",
                                         "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\xCE\xA3",
                                         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                         "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",
                                         "ab",
                                         "x",
                                         "word_y",
                                         "caf\xC3\xA9",
                                         "cafe"};

// Keeps a random tree under docs_ and the relative names of the files it believes are there.
// makeTree builds the tree once, edit changes one entry, and query turns draws into an argument
// list. The test interleaves these, so each query sees every edit made before it.
class Trials {
public:
    Trials(const fs::path& scratch, unsigned seed)
        : scratch_(scratch), docs_(scratch / "docs"), pick_(seed) {}

    // Joins a drawn number of words (a count of 0 gives empty text). Gap 2 glues neighbours, so
    // "hay" then "stack" becomes "haystack", which puts words inside other words for the -w
    // option.
    std::string text() {
        std::string text;
        const std::size_t words = pick_(30);
        for (std::size_t i = 0; i < words; ++i) {
            text += kWords[pick_(kWords.size())];
            const std::size_t gap = pick_(10);
            text += gap == 0 ? "\r\n" : gap == 1 ? "\n" : gap == 2 ? "" : " ";
        }
        return text;
    }

    // Plain UTF-8, with a mark, UTF-16LE, or a page declaring windows-1251.
    std::string fileBytes(const std::string& name) {
        const std::string body = text();
        // Draws 3 and above fall to the default, so plain text is chosen more often than any
        // single encoding.
        switch (pick_(6)) {
            case 0:
                return "\xEF\xBB\xBF" + body;
            case 1: {
                std::string wide = "\xFF\xFE";
                // Only ASCII bytes survive, each followed by a zero. "caf\xC3\xA9" becomes
                // "c\0a\0f\0", so the wide file no longer holds the word that was drawn.
                for (const char c : body) {
                    if (static_cast<unsigned char>(c) < 0x80) {
                        wide += c;
                        wide += '\0';
                    }
                }
                return wide;
            }
            case 2:
                // Only names ending ".htm" get the declaring page; a ".txt" or ".dat" name drawn
                // here gets the plain body.
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0) {
                    return "<meta charset=\"windows-1251\"><title>t</title>\xEF\xF0\xE8 " + body;
                }
                return body;
            default:
                return body;
        }
    }

    std::string newName() {
        const char* folders[] = {"", "a/", "a/b/", "c/"};
        const char* kinds[] = {".txt", ".htm", ".dat"};
        // next_ only grows, so a new or renamed file never takes an existing name. For example,
        // folder "a/b/", counter 5 and kind ".dat" give "a/b/f5.dat".
        return std::string(folders[pick_(4)]) + "f" + std::to_string(next_++) + kinds[pick_(3)];
    }

    void makeTree() {
        for (int i = 0; i < 24; ++i) {
            const std::string name = newName();
            writeFile(docs_ / name, fileBytes(name));
            names_.push_back(name);
        }
    }

    // An empty list, left after every file was deleted, is refilled with a fresh tree instead of
    // being edited.
    void edit() {
        if (names_.empty()) {
            makeTree();
            return;
        }
        const std::size_t at = pick_(names_.size());
        const fs::path path = docs_ / names_[at];
        // The bytes before the edit feed the truncate and rewrite cases. A path that cannot be
        // read gives empty text.
        const std::string old = readFileOrEmpty(path);
        switch (pick_(7)) {
            case 0:  // append
                writeFile(path, old + text());
                break;
            case 1:  // truncate
                // An empty file stays at 0, so the draw never gets a zero range. Otherwise the new
                // length is shorter than the old one.
                fs::resize_file(path, old.empty() ? 0 : pick_(old.size()));
                break;
            case 2: {  // rewrite keeping the size
                std::string same = old;
                // Each byte has a one-in-three chance of being replaced. The size stays the same,
                // so only the content shows the change. The replacement can form "needle" or split
                // UTF-8 and UTF-16 sequences.
                for (char& c : same) {
                    if (pick_(3) == 0) {
                        c = "needlhayst"[pick_(10)];
                    }
                }
                writeFile(path, same);
                break;
            }
            case 3:  // delete
                fs::remove(path);
                // Dropped from the list as well, so later draws never pick a path that is gone.
                names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 4: {  // rename
                const std::string name = newName();
                // The new name may lie in a folder the tree does not have yet.
                fs::create_directories((docs_ / name).parent_path());
                fs::rename(path, docs_ / name);
                names_[at] = name;
                break;
            }
            case 5:  // a file swapped for a folder of the same name
                fs::remove(path);
                fs::create_directories(path);
                writeFile(path / "inside.txt", text());
                // Later edits act on the file inside. The folder keeps its ".txt", ".htm" or
                // ".dat" ending, so masks can match a folder.
                names_[at] = names_[at] + "/inside.txt";
                break;
            default: {  // a new file
                const std::string name = newName();
                writeFile(docs_ / name, fileBytes(name));
                names_.push_back(name);
            }
        }
    }

    std::vector<std::string> query() {
        // -l keeps both runs to path lists with no page. ".dat" files are searched only under the
        // "*" mask.
        std::vector<std::string> args = {"-l", "-m", pick_(2) == 0 ? "*.txt;*.htm" : "*"};
        if (pick_(3) > 0) {
            args.push_back("-r");
        }
        const char* options[] = {"-i", "-w", "--bytes", "--lines"};
        for (const char* option : options) {
            if (pick_(3) == 0) {
                args.push_back(option);
            }
        }
        // -j draws 1 or 3 threads, so the comparison also covers runs with one thread and with
        // several.
        args.insert(args.end(), {"-j", pick_(2) == 0 ? "1" : "3"});
        const std::size_t count = 1 + pick_(3);
        // One join for the whole expression, because mixing '&' and '|' is refused.
        const std::string join = pick_(2) == 0 ? "|" : "&";
        std::string expression;
        for (std::size_t i = 0; i < count; ++i) {
            std::string word = kWords[pick_(kWords.size())];
            if (pick_(4) == 0 && word.size() > 3) {
                // "kelvin" gives "elvi". The five bytes of "caf\xC3\xA9" give "af\xC3", which ends
                // halfway through a letter.
                word = word.substr(1, word.size() - 2);  // a part, perhaps cut inside a letter
            }
            expression += (i == 0 ? "" : join) + word;
        }
        // "--" keeps the expression an operand; docs_ is the folder searched.
        args.insert(args.end(), {"--", expression, docs_.string()});
        return args;
    }

private:
    fs::path scratch_;
    fs::path docs_;
    SeededPick pick_;
    std::vector<std::string> names_;
    int next_ = 0;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// argv points into args, which lives until return, and is ended by nullptr as C mains expect.
Outcome runCommand(const fs::path& scratch, std::vector<std::string> args) {
    args.insert(args.begin(), "korvalin-search");
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // "w+" empties the files on each run. They are read back only after fclose, so buffered output
    // has reached them.
    std::FILE* out = std::fopen((scratch / "stdout").c_str(), "w+");
    std::FILE* err = std::fopen((scratch / "stderr").c_str(), "w+");
    StopToken stop;
    const CommandContext context{systemEnvironment(), stop, out, err};
    Outcome outcome;
    outcome.status = runSearchCommand(static_cast<int>(args.size()), argv.data(), context);
    std::fclose(out);
    std::fclose(err);
    outcome.out = readFileOrEmpty(scratch / "stdout");
    outcome.err = readFileOrEmpty(scratch / "stderr");
    return outcome;
}

TEST(IndexTrials, EveryAnswerIsTheScansAnswer) {
    unsigned seed = kFixedSeed;
    if (const char* other = std::getenv("KORVALIN_TEST_SEED")) {
        // Text that is not a number parses as 0.
        seed = static_cast<unsigned>(std::strtoul(other, nullptr, 10));
    }
    // Printed even when the test passes. SCOPED_TRACE adds the seed to each failure message.
    std::printf("index trials: KORVALIN_TEST_SEED=%u\n", seed);
    SCOPED_TRACE("KORVALIN_TEST_SEED=" + std::to_string(seed));
    test::SavedEnvironment saved{"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TEMPDIR"};
    test::ScratchFolder folder{"korvalin-trials"};
    const fs::path scratch = folder.path();
    for (const char* sub : {"docs", "home", "config", "cache", "pages"}) {
        fs::create_directories(scratch / sub);
    }
    // Points these variables into the scratch folder, so whatever the command writes under them
    // stays there.
    test::setVariable("HOME", (scratch / "home").c_str());
    test::setVariable("XDG_CONFIG_HOME", (scratch / "config").c_str());
    test::setVariable("XDG_CACHE_HOME", (scratch / "cache").c_str());
    test::setVariable("TEMPDIR", (scratch / "pages").c_str());
    Trials trials(scratch, seed);
    trials.makeTree();
    // Each round runs 12 queries and then 4 edits. Odd rounds start straight after edits without
    // waiting, so their queries meet files changed moments before.
    for (int round = 0; round < 8; ++round) {
        if (round % 2 == 0) {
            // Old enough to be indexed: the rounds after rule files out.
            std::this_thread::sleep_for(std::chrono::nanoseconds(IndexFilter::kSettleNanoseconds) +
                                        std::chrono::milliseconds(100));
        }
        for (int query = 0; query < 12; ++query) {
            std::vector<std::string> args = trials.query();
            const Outcome plain = runCommand(scratch, args);
            // Put in front so it stays an option ahead of "--". Everything else matches the plain
            // run.
            args.insert(args.begin(), "--index");
            const Outcome indexed = runCommand(scratch, args);
            std::string shown;
            // Quoted arguments let a failing case be rerun by hand.
            for (const std::string& arg : args) {
                shown += " '" + arg + "'";
            }
            // ASSERT stops at the first difference, so later rounds never build on a diverged
            // state.
            ASSERT_EQ(indexed.status, plain.status) << "round " << round << ":" << shown;
            ASSERT_EQ(indexed.out, plain.out) << "round " << round << ":" << shown;
            ASSERT_EQ(indexed.err, plain.err) << "round " << round << ":" << shown;
        }
        for (int edits = 0; edits < 4; ++edits) {
            trials.edit();
        }
    }
}

}  // namespace
}  // namespace korvalin
