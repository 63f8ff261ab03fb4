// A plain recursive wildcard matcher, written to follow the matching rules
// step by step with no attention to speed. The tests and the fuzz target
// hold the fast matcher to its answers; keep its inputs short, since a mask
// with many stars makes it exponential.
#pragma once

namespace korvalin {
namespace reference {

inline int matchWildcard(const char* name, const char* mask) {
    for (;;) {
        switch (*mask) {
            case '\0':
                return *name == '\0' ? 1 : 0;
            case '*': {
                // A run of stars acts as one.
                while (*mask == '*') {
                    ++mask;
                }
                // A star at the end of the mask matches the rest of the name, even if it is empty.
                if (*mask == '\0') {
                    return 1;
                }
                // Every remaining mask token takes a byte, so an empty rest of the name cannot
                // match.
                if (*name == '\0') {
                    return 0;
                }
                // The star tries taking zero, one, two and more bytes in turn; this retry is what
                // makes long masks exponential.
                for (; *name != '\0'; ++name) {
                    if (matchWildcard(name, mask)) {
                        return 1;
                    }
                }
                return 0;
            }
            case '?':
                if (*name == '\0') {
                    return 0;
                }
                ++name;
                ++mask;
                break;
            case '[': {
                if (*name == '\0') {
                    return 0;
                }
                ++mask;
                bool negate = false;
                if (*mask == '^') {
                    negate = true;
                    ++mask;
                }
                // Bytes compare as signed chars, so 0x80 to 0xFF lie below every ASCII byte in
                // ranges.
                const signed char ch = static_cast<signed char>(*name);
                bool matched = false;
                bool first = true;
                for (;;) {
                    // A bracket that is never closed fails the whole match, not only this byte.
                    if (*mask == '\0') {
                        return 0;
                    }
                    // A ']' right after '[' or '[^' is a member, not the end of the set.
                    if (*mask == ']' && !first) {
                        ++mask;
                        break;
                    }
                    first = false;
                    const signed char low = static_cast<signed char>(*mask);
                    // A '-' forms a range only when a byte other than ']' follows it; "[a-]" holds
                    // 'a' and '-'.
                    if (mask[1] == '-' && mask[2] != '\0' && mask[2] != ']') {
                        const signed char high = static_cast<signed char>(mask[2]);
                        matched = matched || (low <= ch && ch <= high);
                        mask += 3;
                    } else {
                        matched = matched || low == ch;
                        mask += 1;
                    }
                }
                // The match fails when membership equals negation: a member under '^', or a
                // non-member without it.
                if (matched == negate) {
                    return 0;
                }
                ++name;
                break;
            }
            default:
                // Any other byte, ']', '^' and '-' among them, must match exactly; the name's NUL
                // never equals a nonzero mask byte.
                if (*mask != *name) {
                    return 0;
                }
                ++name;
                ++mask;
                break;
        }
    }
}

}  // namespace reference
}  // namespace korvalin
