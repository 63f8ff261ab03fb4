// File names in the order in which a walk takes a folder's entries on every
// platform, as Windows lists a folder on NTFS: UTF-16 units compared after
// upper-casing, so "[" and "_" come after the letters, "copy10" before
// "copy2", a letter whose upper case has another lower case ("ı", "ſ",
// "µ", "ς") stays itself, and characters beyond the Basic Multilingual
// Plane (surrogates) come before U+E000 and above. Shared by the walk tests
// of both platforms, with the walk over a folder made of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/file_collection.h"
#include "platform/environment.h"
#include "tests/support/scratch_folder.h"

namespace korvalin::test {

// No two equal ignoring case, and every one a name Windows allows.
inline const std::vector<std::string> kNamesInListingOrder = {
    "-dash",
    ".hidden",
    "0zero",
    "a1",
    "Alpha",
    "beta",
    "copy10",
    "copy2",
    "COPY3",
    "zeta",
    "Zulu",
    "[b",
    "_x",
    "~t",
    "\xc2\xb5"
    "b",  // µ
    "\xc3\x89"
    "clair",  // Éclair
    "\xc3\xa9"
    "lan",  // élan
    "\xc3\x96"
    "lfass",  // Ölfass
    "\xc3\x9f"
    "a",  // ß
    "\xc4\xb1"
    "b",  // dotless ı
    "\xc5\xb8"
    "a",  // Ÿ
    "\xc3\xbf"
    "b",  // ÿ
    "\xc5\xbf"
    "b",  // long ſ
    "\xcf\x83"
    "b",  // σ
    "\xce\xa3"
    "c",  // Σ
    "\xcf\x89"
    "b",  // ω
    "\xce\xa9"
    "c",  // Ω
    "\xcf\x82"
    "a",                                                 // final ς
    "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",  // привет
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80",  // Пример
    "\xe6\x97\xa5\xe6\x9c\xac",                          // 日本
    "\xf0\x90\x90\x80"
    "x",                 // Deseret capital long I, U+10400
    "\xf0\x9f\x98\x80",  // an emoji, U+1F600
    "\xef\xbc\xa1"
    "x",             // fullwidth Ａ
    "\xef\xbd\x9a",  // fullwidth ｚ
};

// Makes below `top` a file for each of `names` and a folder "dirs/<name>"
// holding a file "f", in an order that is neither that of `names` nor its
// reverse (a tmpfs lists the newest entry first); then walks `top` with
// Recurse and gives the files collected, relative to `top`, with "/".
inline std::vector<std::string> walkOfNamesMadeOutOfOrder(const std::string& top,
                                                          const std::vector<std::string>& names) {
    std::vector<std::size_t> made;
    for (std::size_t i = names.size(); i-- > 0;) {
        if (i % 2 == 1) {
            made.push_back(i);
        }
    }
    for (std::size_t i = 0; i < names.size(); i += 2) {
        made.push_back(i);
    }
    for (const std::size_t i : made) {
        writeFile(nativePath(top + kSeparator + names[i]), "x");
        writeFile(nativePath(top + kSeparator + "dirs" + kSeparator + names[i] + kSeparator + "f"),
                  "x");
    }
    TextList files;
    collectFiles(files, top, "*", true, systemEnvironment().fileSystem());
    std::vector<std::string> walked;
    for (int i = 0; i < files.count(); ++i) {
        std::string relative = files[i].text.substr(top.size() + 1);
        for (char& c : relative) {
            if (c == kSeparator) {
                c = '/';
            }
        }
        walked.push_back(relative);
    }
    return walked;
}

// What walkOfNamesMadeOutOfOrder gives when `names` come in the walk's order.
inline std::vector<std::string> walkInNameOrder(const std::vector<std::string>& names) {
    std::vector<std::string> walked = names;
    for (const std::string& name : names) {
        walked.push_back("dirs/" + name + "/f");
    }
    return walked;
}

}  // namespace korvalin::test
