// The progress bar on a stream whose console cannot take escapes (on
// Windows a file, or a classic console that refuses virtual-terminal mode):
// the bar is drawn and taken away with carriage returns and blanks alone.
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace korvalin {
namespace {

std::string contentsOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        bytes += static_cast<char>(c);
    }
    return bytes;
}

TEST(TerminalProgress, WithoutEscapesTheBarIsClearedWithBlanks) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        TerminalProgress progress(file, false, true, true);
        progress.setProgressRange(4);
        progress.setProgressPos(1);
        progress.showStatus("next");
        progress.setProgressPos(2);
    }  // the bar goes with the progress
    const std::string bar25 = "\r[" + std::string(10, '#') + std::string(30, ' ') + "]  25%";
    const std::string bar50 = "\r[" + std::string(20, '#') + std::string(20, ' ') + "]  50%";
    const std::string blank = "\r" + std::string(47, ' ') + "\r";
    EXPECT_EQ(contentsOf(file), bar25 + blank + "next\n" + bar50 + blank);
    std::fclose(file);
}

}  // namespace
}  // namespace korvalin
