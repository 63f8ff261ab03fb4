// The walk over a real Windows folder tree: a link back up the tree ends
// the walk instead of looping, names outside the ANSI code page are
// matched by their lower-cased UTF-8 form, and a folder's entries come in
// the order the POSIX walk gives them.
#include <windows.h>

#include <gtest/gtest.h>

#include "job/file_collection.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "tests/platform/name_order_cases.h"
#include "tests/support/link_loop.h"
#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

TEST(WindowsWalk, ALinkBackUpTheTreeIsWalkedOnce) {
    test::ScratchFolder folder;
    const std::string root = test::linkLoopTree(folder);
    ASSERT_FALSE(root.empty()) << "no junction could be made and KORVALIN_LINK_LOOP is not set";
    TextList files;
    EXPECT_EQ(collectFiles(files, root, "*.txt", true, systemEnvironment().fileSystem()), 1);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0].text, root + "\\sub\\f.txt");
    RemoveDirectoryW(toWide(folder / "loop\\sub\\up").c_str());
}

TEST(WindowsWalk, NamesOutsideTheAnsiCodePageMatchTheirMasks) {
    test::ScratchFolder folder;
    const std::string name = "\xd0\x94\xd0\x9e\xd0\x9c-\xe6\x97\xa5.TXT";  // ДОМ-日.TXT
    test::writeFile(folder / name, "x");
    test::writeFile(folder / "other.htm", "x");
    TextList files;
    EXPECT_EQ(collectFiles(files, folder.path() + "\\", "\xd0\xb4*.txt", false,
                           systemEnvironment().fileSystem()),
              1);
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files[0].text, folder / name);
    EXPECT_EQ(files[0].size, 1);
}

// The system lists a folder by name (upper-cased UTF-16 units): the order
// table the POSIX walk is held to.
TEST(WindowsWalk, EntriesComeByNameInTheOrderOfEveryPlatform) {
    test::ScratchFolder folder;
    EXPECT_EQ(test::walkOfNamesMadeOutOfOrder(folder.path(), test::kNamesInListingOrder),
              test::walkInNameOrder(test::kNamesInListingOrder));
}

}  // namespace
}  // namespace korvalin
