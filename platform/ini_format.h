// The INI text of the settings file, read and written as QSettings does in
// its INI format, so that a file either program wrote reads back in the
// other with every value:
//
//   [Section]            section names and value names escape every byte
//   name=value           outside A-Z a-z 0-9 "-" "_" "." as %XX (%UXXXX for
//                        UTF-16 units above 0xFF); "\" in a name stands for "/"
//
// Values are UTF-8. A value holding ";", "," or "=", or beginning or ending
// with a blank, is written in double quotes; control characters, "\" and '"'
// are written as C escapes; a value that begins with "@" is written with a
// second "@" in front. Names outside any section belong to [General].
//
// Pure functions over the caller's bytes; they own nothing and never fail:
// what cannot be understood is reported by IniReading::complete.
#pragma once

#include <map>
#include <string>

namespace korvalin {

// "section/name" -> value; a value of [General] has a name without "/".
using IniValues = std::map<std::string, std::string>;

struct IniReading {
    IniValues values;
    bool complete = true;  // false when a line was neither a value, a comment nor a header
};

// Every value of `bytes`. A later value of the same name replaces an earlier
// one; a value written as a list ("a, b") is given as its items joined by
// ","; bytes that are not UTF-8 become U+FFFD.
IniReading readIni(const std::string& bytes);

// The file text for `values`: sections in name order ([General] first),
// one blank line between them, LF line ends. readIni gives `values` back
// (with U+FFFD for bytes that are not UTF-8).
std::string writeIni(const IniValues& values);

}  // namespace korvalin
