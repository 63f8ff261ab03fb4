// The text-mode reader over a reader that fails: the failure comes back
// with its error number, and nothing held back for a CR LF pair is lost.
#include "engine/text_mode_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "tests/support/memory_reader.h"

namespace korvalin {
namespace {

TEST(TextModeReader, AFailedReadLosesNothingHeldBack) {
    for (std::size_t size : {std::size_t{16}, std::size_t{1}}) {
        SCOPED_TRACE(size);
        auto owned = std::make_unique<MemoryReader>("ab\r\ncd", std::vector<std::size_t>{3});
        MemoryReader& raw = *owned;
        TextModeReader text(std::move(owned));
        raw.failAfter = 3;  // the read after "ab\r" fails
        std::string got;
        char buffer[16];
        std::ptrdiff_t n;
        while ((n = text.read(buffer, size)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(got, "ab");
        raw.failAfter = SIZE_MAX;
        while ((n = text.read(buffer, size)) > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, 0);
        EXPECT_EQ(got, "ab\ncd") << "the held CR pairs with the LF read after the failure";

        ASSERT_TRUE(text.rewind());
        raw.failAfter = 0;
        EXPECT_EQ(text.read(buffer, size), -1);
        raw.failAfter = SIZE_MAX;
        EXPECT_EQ(text.read(buffer, 16), 2) << "a rewind starts over, holding nothing";
        EXPECT_EQ(std::string(buffer, 2), "ab");
    }
}

}  // namespace
}  // namespace korvalin
