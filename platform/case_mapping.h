// The platform's Unicode simple lower-case mapping, used by the file-name
// lower-casing shared by every platform. Pure; owns nothing.
#pragma once

namespace korvalin {

// The simple lower-case mapping of `code` (a Unicode scalar value); `code`
// itself when it has none or the platform's tables cannot be had.
char32_t simpleLowerCase(char32_t code);

}  // namespace korvalin
