// The C library's C.UTF-8 locale, which carries the Unicode simple case
// mappings (glibc builds it in, so it is always present). Made at the first
// call and never freed; (locale_t)0 when it cannot be had.
#pragma once

#include <locale.h>

namespace korvalin {

inline locale_t utf8Locale() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8;
}

}  // namespace korvalin
