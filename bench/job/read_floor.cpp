// read_floor: the least time any search that reads files with read() can
// take on this machine. Reads every file named in a list (one path a line)
// to its end, on N threads, with nothing else: no walk (the list is
// given), no matching, each file opened relative to its folder's
// descriptor, into a page-aligned buffer, the end taken from a short read.
// whole_search.sh times it beside the searchers, so that their ratios can
// be read against what the kernel's copy alone costs.
//
// Usage: read_floor THREADS LIST; prints the number of bytes read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = std::size_t{256} << 10;
constexpr std::size_t kPage = 4096;
constexpr std::size_t kBatch = 16;  // files taken at once from the shared list

struct ListedFile {
    std::size_t folder;  // index in the folder paths
    std::string name;
};

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// Reads the files the shared cursor hands out, kBatch at a time, keeping
// the descriptor of the folder it is in; adds what it read to `total`.
void readFiles(const std::vector<std::string>& folders, const std::vector<ListedFile>& files,
               std::atomic<std::size_t>& cursor, std::atomic<std::uint64_t>& total) {
    std::unique_ptr<char, FreeDeleter> buffer(
        static_cast<char*>(std::aligned_alloc(kPage, kBufferSize)));
    std::uint64_t bytes = 0;
    std::size_t openFolder = folders.size();
    int folder = -1;
    for (;;) {
        const std::size_t first = cursor.fetch_add(kBatch);
        if (first >= files.size()) {
            break;
        }
        const std::size_t last = std::min(first + kBatch, files.size());
        for (std::size_t i = first; i < last; ++i) {
            if (files[i].folder != openFolder) {
                if (folder >= 0) {
                    close(folder);
                }
                openFolder = files[i].folder;
                folder = open(folders[openFolder].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            const int fd = openat(folder, files[i].name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                continue;
            }
            for (;;) {
                const ssize_t got = read(fd, buffer.get(), kBufferSize);
                if (got <= 0) {
                    break;
                }
                bytes += static_cast<std::uint64_t>(got);
                if (static_cast<std::size_t>(got) < kBufferSize) {
                    break;
                }
            }
            close(fd);
        }
    }
    if (folder >= 0) {
        close(folder);
    }
    total += bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    std::ifstream list(argc > 2 ? argv[2] : "");
    if (threads < 1 || !list) {
        std::cerr << "usage: read_floor THREADS LIST\n";
        return 2;
    }
    std::vector<std::string> folders;
    std::vector<ListedFile> files;
    std::string path;
    while (std::getline(list, path)) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        if (folders.empty() || folders.back() != folder) {
            folders.push_back(folder);
        }
        files.push_back(ListedFile{folders.size() - 1, path.substr(slash + 1)});
    }
    std::atomic<std::size_t> cursor{0};
    std::atomic<std::uint64_t> total{0};
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i) {
        workers.emplace_back(readFiles, std::cref(folders), std::cref(files), std::ref(cursor),
                             std::ref(total));
    }
    readFiles(folders, files, cursor, total);
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total.load()));
    return 0;
}
