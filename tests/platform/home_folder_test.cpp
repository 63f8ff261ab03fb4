// The "~" shorthand for the home folder in typed folders.
#include "platform/home_folder.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace korvalin {
namespace {

TEST(HomeFolder, LeadingTildeMeansTheHomeFolder) {
    test::SavedEnvironment saved({"HOME", "USERPROFILE"});
    struct Case {
        const char* home;  // null: unset
        const char* folder;
        const char* expanded;
    };
    const Case cases[] = {
        {"/home/me", "~", "/home/me"},
        {"/home/me", "~/", "/home/me/"},
        {"/home/me", "~/docs/web", "/home/me/docs/web"},
        {"/home/me/", "~/docs", "/home/me/docs"},
        {"/", "~/docs", "/docs"},
        {"/", "~", "/"},
        {"/home/me", "~other/docs", "~other/docs"},
        {"/home/me", "docs/~", "docs/~"},
        {"/home/me", "/srv/~/x", "/srv/~/x"},
        {"/home/me", "", ""},
        {nullptr, "~/docs", "~/docs"},
        {"", "~/docs", "~/docs"},
    };
    for (const Case& c : cases) {
        test::setVariable("HOME", c.home);
        test::setVariable("USERPROFILE", nullptr);
        EXPECT_EQ(expandHomeFolder(c.folder), c.expanded)
            << "HOME=" << (c.home ? c.home : "(unset)") << " folder " << c.folder;
    }
    // Where HOME is not set, USERPROFILE names the home folder.
    test::setVariable("HOME", nullptr);
    test::setVariable("USERPROFILE", "/profiles/me");
    EXPECT_EQ(expandHomeFolder("~/x"), "/profiles/me/x");
    EXPECT_EQ(homeFolder(), "/profiles/me");
    // With both set, Windows takes the profile folder.
    test::setVariable("HOME", "/home/me");
#ifdef _WIN32
    EXPECT_EQ(homeFolder(), "/profiles/me");
#else
    EXPECT_EQ(homeFolder(), "/home/me");
#endif
}

}  // namespace
}  // namespace korvalin
