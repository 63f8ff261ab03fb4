// read_floor: the least time any search that reads files with read() can
// take on this machine. Reads every file named in a list (one path a line)
// to its end, on N threads, with nothing else: no walk (the list is
// given), no matching, each file opened relative to its folder's
// descriptor, into a page-aligned buffer, the end taken from a short read.
// whole_search.sh times it beside the searchers, so that their ratios can
// be read against what the kernel's copy alone costs.
//
// With "batched", the opens, first reads and closes of eight files at a
// time go to the kernel in one io_uring submission (one system call for
// the eight instead of three each), the rest of a longer file is read as
// before: what batching the calls would save on this machine.
//
// Usage: read_floor THREADS LIST [batched]; prints the number of bytes
// read, or exits with 3 when io_uring cannot be had.
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// One io_uring of a thread, with a table of kRingBatch direct descriptors.
// Unmaps and closes what it set up; ok() is false when the kernel gives
// no ring.
constexpr unsigned kRingBatch = 8;

class Ring {
public:
    Ring() {
        io_uring_params params{};
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        fd_ = static_cast<int>(syscall(__NR_io_uring_setup, 4 * kRingBatch, &params));
        if (fd_ < 0) {
            params = io_uring_params{};
            fd_ = static_cast<int>(syscall(__NR_io_uring_setup, 4 * kRingBatch, &params));
        }
        if (fd_ < 0) {
            return;
        }
        ringBytes_ = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                              params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        ring_ = static_cast<char*>(mmap(nullptr, ringBytes_, PROT_READ | PROT_WRITE,
                                        MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQ_RING));
        sqeBytes_ = params.sq_entries * sizeof(io_uring_sqe);
        sqes_ = static_cast<io_uring_sqe*>(mmap(nullptr, sqeBytes_, PROT_READ | PROT_WRITE,
                                                MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES));
        if (ring_ == MAP_FAILED || sqes_ == MAP_FAILED ||
            !(params.features & IORING_FEAT_SINGLE_MMAP)) {
            return;
        }
        sqTail_ = reinterpret_cast<unsigned*>(ring_ + params.sq_off.tail);
        sqMask_ = *reinterpret_cast<unsigned*>(ring_ + params.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<unsigned*>(ring_ + params.sq_off.array);
        cqHead_ = reinterpret_cast<unsigned*>(ring_ + params.cq_off.head);
        cqTail_ = reinterpret_cast<unsigned*>(ring_ + params.cq_off.tail);
        cqMask_ = *reinterpret_cast<unsigned*>(ring_ + params.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(ring_ + params.cq_off.cqes);
        std::vector<int> empty(kRingBatch, -1);
        ok_ = syscall(__NR_io_uring_register, fd_, IORING_REGISTER_FILES, empty.data(),
                      kRingBatch) == 0;
    }
    ~Ring() {
        if (sqes_ != nullptr && sqes_ != MAP_FAILED) {
            munmap(sqes_, sqeBytes_);
        }
        if (ring_ != nullptr && ring_ != MAP_FAILED) {
            munmap(ring_, ringBytes_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    bool ok() const { return ok_; }

    // The next entry to fill, zeroed.
    io_uring_sqe& next() {
        const unsigned tail = *sqTail_;
        const unsigned slot = tail & sqMask_;
        sqArray_[slot] = slot;
        std::memset(&sqes_[slot], 0, sizeof(io_uring_sqe));
        __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
        ++pending_;
        return sqes_[slot];
    }

    // Submits what was filled and hands each completion to `take`.
    template <typename Take>
    bool submit(Take take) {
        const unsigned count = pending_;
        pending_ = 0;
        if (syscall(__NR_io_uring_enter, fd_, count, count, IORING_ENTER_GETEVENTS, nullptr, 0) <
            0) {
            return false;
        }
        for (unsigned seen = 0; seen < count;) {
            unsigned head = *cqHead_;
            const unsigned tail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
            if (head == tail) {
                syscall(__NR_io_uring_enter, fd_, 0, 1, IORING_ENTER_GETEVENTS, nullptr, 0);
                continue;
            }
            for (; head != tail; ++head, ++seen) {
                take(cqes_[head & cqMask_]);
            }
            __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
        }
        return true;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    char* ring_ = nullptr;
    std::size_t ringBytes_ = 0;
    io_uring_sqe* sqes_ = nullptr;
    std::size_t sqeBytes_ = 0;
    unsigned* sqTail_ = nullptr;
    unsigned sqMask_ = 0;
    unsigned* sqArray_ = nullptr;
    unsigned* cqHead_ = nullptr;
    unsigned* cqTail_ = nullptr;
    unsigned cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
    unsigned pending_ = 0;
};

// As readFiles, kRingBatch files a submission: open into a direct
// descriptor, read the first kBufferSize bytes, close, linked; a file that
// filled its buffer is read on from there with read(). False when no ring
// can be had.
bool readFilesBatched(const std::vector<std::string>& folders, const std::vector<ListedFile>& files,
                      std::atomic<std::size_t>& cursor, std::atomic<std::uint64_t>& total) {
    Ring ring;
    if (!ring.ok()) {
        return false;
    }
    std::vector<std::unique_ptr<char, FreeDeleter>> buffers;
    for (unsigned i = 0; i < kRingBatch; ++i) {
        buffers.emplace_back(static_cast<char*>(std::aligned_alloc(kPage, kBufferSize)));
    }
    std::uint64_t bytes = 0;
    std::size_t openFolder = folders.size();
    int folder = -1;
    std::vector<int> folderOf(kRingBatch, -1);  // the folder each slot's file opens in
    std::vector<int> extraFolders;              // opened for this batch alone
    for (;;) {
        const std::size_t first = cursor.fetch_add(kRingBatch);
        if (first >= files.size()) {
            break;
        }
        const std::size_t count = std::min<std::size_t>(kRingBatch, files.size() - first);
        for (std::size_t i = 0; i < count; ++i) {
            const ListedFile& file = files[first + i];
            if (file.folder != openFolder && i == 0) {
                if (folder >= 0) {
                    close(folder);
                }
                openFolder = file.folder;
                folder = open(folders[openFolder].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            int in = folder;
            if (file.folder != openFolder) {
                in = open(folders[file.folder].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                extraFolders.push_back(in);
            }
            folderOf[i] = in;
            io_uring_sqe& opening = ring.next();
            opening.opcode = IORING_OP_OPENAT;
            opening.fd = in;
            opening.addr = reinterpret_cast<std::uint64_t>(file.name.c_str());
            opening.open_flags = O_RDONLY | O_NOCTTY;
            opening.file_index = static_cast<std::uint32_t>(i + 1);
            opening.flags = IOSQE_IO_LINK;
            opening.user_data = i * 4;
            io_uring_sqe& reading = ring.next();
            reading.opcode = IORING_OP_READ;
            reading.fd = static_cast<int>(i);
            reading.flags = IOSQE_FIXED_FILE | IOSQE_IO_LINK;
            reading.addr = reinterpret_cast<std::uint64_t>(buffers[i].get());
            reading.len = static_cast<std::uint32_t>(kBufferSize);
            reading.user_data = i * 4 + 1;
            io_uring_sqe& closing = ring.next();
            closing.opcode = IORING_OP_CLOSE;
            closing.file_index = static_cast<std::uint32_t>(i + 1);
            closing.user_data = i * 4 + 2;
        }
        std::vector<std::size_t> longer;
        if (!ring.submit([&](const io_uring_cqe& done) {
                if (done.user_data % 4 == 1 && done.res > 0) {
                    bytes += static_cast<std::uint64_t>(done.res);
                    if (static_cast<std::size_t>(done.res) == kBufferSize) {
                        longer.push_back(static_cast<std::size_t>(done.user_data / 4));
                    }
                }
            })) {
            return false;
        }
        for (const std::size_t i : longer) {
            const int fd =
                openat(folderOf[i], files[first + i].name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (fd < 0) {
                continue;
            }
            for (off_t at = kBufferSize;;) {
                const ssize_t got = pread(fd, buffers[0].get(), kBufferSize, at);
                if (got <= 0) {
                    break;
                }
                bytes += static_cast<std::uint64_t>(got);
                at += got;
            }
            close(fd);
        }
        for (const int extra : extraFolders) {
            close(extra);
        }
        extraFolders.clear();
    }
    if (folder >= 0) {
        close(folder);
    }
    total += bytes;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    std::ifstream list(argc > 2 ? argv[2] : "");
    const bool batched = argc > 3 && std::strcmp(argv[3], "batched") == 0;
    if (threads < 1 || !list || (argc > 3 && !batched)) {
        std::cerr << "usage: read_floor THREADS LIST [batched]\n";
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
    std::atomic<bool> ringless{false};
    const auto read = [&] {
        if (!batched) {
            readFiles(folders, files, cursor, total);
        } else if (!readFilesBatched(folders, files, cursor, total)) {
            ringless = true;
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i) {
        workers.emplace_back(read);
    }
    read();
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (ringless) {
        std::cerr << "read_floor: io_uring cannot be had here\n";
        return 3;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total.load()));
    return 0;
}
