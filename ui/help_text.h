// The text of the help box, shared by the Qt and the Win32 windows. Pure;
// owns nothing.
#pragma once

#include <string>

namespace korvalin {

// The text the help box shows; lines end in CR LF.
const std::string& helpBoxText();

}  // namespace korvalin
