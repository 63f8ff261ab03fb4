// A text placed in memory so that reading past its end is caught: the
// text's start lies at a chosen offset from a 64-byte boundary, the bytes
// between its end and a following inaccessible page are filled with a
// chosen filler (a search that reads them finds matches the text does not
// hold), and touching the page faults. Owns its mapping; aborts the test
// program when no memory can be mapped.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvalin {

class GuardedText {
public:
    // alignment: 0..63, the text start's offset from a 64-byte boundary;
    // kAtGuard puts the text's end right at the inaccessible page.
    static constexpr std::size_t kAtGuard = 64;

    GuardedText(const std::string& text, std::size_t alignment, const std::string& filler) {
#ifdef _WIN32
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
#else
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
        const std::size_t room = text.size() + 128;
        dataBytes_ = (room + page - 1) / page * page;
        mappingBytes_ = dataBytes_ + page;
#ifdef _WIN32
        void* mapping =
            VirtualAlloc(nullptr, mappingBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (mapping == nullptr) {
            std::abort();
        }
        mapping_ = static_cast<std::uint8_t*>(mapping);
        std::uint8_t* const guard = mapping_ + dataBytes_;
        DWORD previous = 0;
        if (!VirtualProtect(guard, page, PAGE_NOACCESS, &previous)) {
            std::abort();
        }
#else
        void* mapping = mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            std::abort();
        }
        mapping_ = static_cast<std::uint8_t*>(mapping);
        std::uint8_t* const guard = mapping_ + dataBytes_;
        if (mprotect(guard, page, PROT_NONE) != 0) {
            std::abort();
        }
#endif
        // The latest start with the wanted alignment that still fits.
        const std::uintptr_t latest = reinterpret_cast<std::uintptr_t>(guard) - text.size();
        std::uintptr_t start = (latest & ~std::uintptr_t{63}) + (alignment & 63);
        if (alignment >= kAtGuard) {
            start = latest;
        } else if (start > latest) {
            start -= 64;
        }
        text_ = reinterpret_cast<std::uint8_t*>(start);
        std::memcpy(text_, text.data(), text.size());
        for (std::uint8_t* p = text_ + text.size(); p < guard && !filler.empty(); ++p) {
            *p = static_cast<std::uint8_t>(
                filler[static_cast<std::size_t>(p - text_) % filler.size()]);
        }
    }
#ifdef _WIN32
    ~GuardedText() {
        VirtualFree(mapping_, 0, MEM_RELEASE);
    }
#else
    ~GuardedText() {
        munmap(mapping_, mappingBytes_);
    }
#endif
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const std::uint8_t* data() const {
        return text_;
    }

private:
    std::uint8_t* mapping_ = nullptr;
    std::uint8_t* text_ = nullptr;
    std::size_t dataBytes_ = 0;
    std::size_t mappingBytes_ = 0;
};

}  // namespace korvalin
