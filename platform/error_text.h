// The text of an errno value for messages ("No such file or directory").
// Pure; the returned text is static and never freed.
#pragma once

namespace korvalin {

// The description of `errorNumber`, or nullptr when the value has none.
const char* errorDescription(int errorNumber);

}  // namespace korvalin
