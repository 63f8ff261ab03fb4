// The BROWSER list read as commands, and the argument lists they give for a
// page: no shell, so a path with blanks, quotes or "%s" of its own stays
// one argument, as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/browser_launcher.h"

namespace korvalin {
namespace {

using Arguments = std::vector<std::string>;

TEST(BrowserCommands, EachEntryRunsWithThePathInItsPlace) {
    const std::string page = "/tmp/my \"page\" 100%s;$(id).html";
    struct Case {
        const char* value;
        std::vector<Arguments> commands;  // each command's arguments for `page`
    };
    const Case cases[] = {
        {"", {}},
        {" :\t: ", {}},
        {"firefox", {{"firefox", page}}},
        {"firefox:chromium --new-window", {{"firefox", page}, {"chromium", "--new-window", page}}},
        {"::w3m %s -dump::", {{"w3m", page, "-dump"}}},
        {"lynx\t -force_html  --url=%s#top", {{"lynx", "-force_html", "--url=" + page + "#top"}}},
        {"two %s %s", {{"two", page, page}}},
        // "%%" is a percent sign and no placeholder; a lone "%" stays.
        {"b --x=%%s --y=100%", {{"b", "--x=%s", "--y=100%", page}}},
        {"/opt/my-browser/bin/run", {{"/opt/my-browser/bin/run", page}}},
    };
    for (const Case& c : cases) {
        std::vector<Arguments> got;
        for (const OpenerCommand& command : browserCommands(c.value)) {
            got.push_back(openerArguments(command, page));
        }
        EXPECT_EQ(got, c.commands) << c.value;
    }
}

}  // namespace
}  // namespace korvalin
