// The user's home folder, and the desktop's "~" shorthand for it in a
// folder typed by the user. Plain functions over the environment; they own
// nothing and never fail: an unknown home folder is the empty string, and
// a folder is then left as it was given.
#pragma once

#include <string>

namespace korvalin {

// The home folder from HOME (USERPROFILE where HOME is not set), or "" when
// neither names one. On Windows the profile folder comes first: USERPROFILE,
// then HOME.
std::string homeFolder();

// `folder` with a leading "~" or "~/" replaced by the home folder ("~/docs"
// becomes "/home/me/docs", "~" becomes "/home/me"). Anything else, "~name"
// included, is returned unchanged, as is every folder when the home folder
// is unknown.
std::string expandHomeFolder(const std::string& folder);

}  // namespace korvalin
