// File-name rules shared by every platform: the lower-casing for mask
// matching over the platform's case tables, joining a folder and a name,
// and the names of an absolute path.
#include <string_view>
#include <vector>

#include "platform/case_mapping.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/utf8.h"

namespace korvalin {

// Lower-cases a copy's A to Z first and notes any byte of 0x80 or more; an all-ASCII name is
// returned from that pass. Otherwise the name is decoded as UTF-8 and each scalar mapped, but one
// undecodable sequence makes the whole name fall back to the A-to-Z copy, so a name is never
// half-mapped.
std::string lowerCaseFileName(const std::string& name) {
    std::string lower(name);
    bool ascii = true;
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
        }
        c = lowerAscii(c);
    }
    if (ascii) {
        return lower;
    }
    std::string mapped;
    mapped.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t code;
        const size_t length = decodeUtf8(name, i, code);
        if (length == 0) {
            return lower;  // not UTF-8: A to Z only
        }
        // ASCII scalars still go through lowerAscii, so they lower-case the same as in the first
        // pass whatever the platform's tables say.
        appendUtf8(mapped, code < 0x80 ? static_cast<char32_t>(lowerAscii(static_cast<char>(code)))
                                       : simpleLowerCase(code));
        i += length;
    }
    return mapped;
}

// A separator is added only when the folder is empty or does not already end in one of
// kPathSeparators: "a/" and "b" give "a/b", not "a//b".
std::string joinPath(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() ||
        std::string_view(kPathSeparators).find(path.back()) == std::string_view::npos) {
        path += kPathSeparator;
    }
    path += name;
    return path;
}

// A value with no description still gives text, such as "error 12345".
std::string systemErrorText(int code) {
    const char* text = errorDescription(code);
    return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

// Splits `whole` from `from` at any of `separators`, drops empty and "." names, and lets ".."
// remove the last kept name; at the root ".." is dropped. Root "/", whole "/a/./b/../c", from 1
// gives "/a/c".
std::string joinNormalNames(std::string root, const std::string& whole, std::size_t from,
                            const char* separators, char separator) {
    std::vector<std::string> names;
    std::size_t start = from;
    // The "<=" reads the last name after the final separator.
    while (start <= whole.size()) {
        std::size_t end = whole.find_first_of(separators, start);
        if (end == std::string::npos) {
            end = whole.size();
        }
        std::string name = whole.substr(start, end - start);
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    std::string result = std::move(root);
    for (const std::string& name : names) {
        if (result.empty() || result.back() != separator) {
            result += separator;
        }
        result += name;
    }
    return result;
}

}  // namespace korvalin
