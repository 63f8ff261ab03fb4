// Settings files as people and older versions wrote them, with the values
// each holds: read by the store's own reader, and on POSIX also by QSettings,
// which must agree. Owns nothing beyond the static table.
#pragma once

#include <string>
#include <vector>

#include "platform/ini_format.h"

namespace korvalin {

struct IniReadCase {
    const char* name;
    std::string bytes;
    IniValues values;
    bool complete;         // every line was a value, a comment or a header
    bool sameInQSettings;  // QSettings reads the same values
};

inline const std::vector<IniReadCase>& iniReadCases() {
    static const std::vector<IniReadCase> cases = {
        {"sections and values",
         "[Settings]\nBaseChar=5\n\n[Patterns]\n0=8,abc\n",
         {{"Settings/BaseChar", "5"}, {"Patterns/0", "8,abc"}},
         true,
         true},
        {"blanks around names and values, CR LF ends",
         "  [ Settings ] \r\n  Base Char  =  5  \r\n",
         {{"Settings/Base Char", "5"}},
         true,
         true},
        {"empty values", "[S]\na=\nb=\"\"\n", {{"S/a", ""}, {"S/b", ""}}, true, true},
        {"quoted commas, blanks and semicolons",
         "[S]\na=\"1, 2\"\nb=\" x \"\nc=\"p;q=r\"\n",
         {{"S/a", "1, 2"}, {"S/b", " x "}, {"S/c", "p;q=r"}},
         true,
         true},
        {"an unquoted list joins its items",
         "[S]\na=1, 2 ,3\nb=x,\nc=\"p,q\", r\n",
         {{"S/a", "1,2,3"}, {"S/b", "x,"}, {"S/c", "p,q,r"}},
         true,
         true},
        {"C escapes",
         "[S]\na=tab\\there\\n\\\"q\\\" back\\\\slash\nb=\\x41\\102\\x3b\\0\n",
         {{"S/a", "tab\there\n\"q\" back\\slash"}, {"S/b", std::string("AB;\0", 4)}},
         true,
         true},
        {"escaped blanks stay, plain trailing ones go",
         "[S]\na=x\\t  \nb=x\\ \n",
         {{"S/a", "x\t"}, {"S/b", "x"}},
         true,
         true},
        {"a line continued after a backslash",
         "[S]\na=one \\\ntwo\nb=3\n",
         {{"S/a", "one two"}, {"S/b", "3"}},
         true,
         true},
        {"UTF-8, escaped halves of a pair and a byte-order mark",
         "\xEF\xBB\xBF[S]\na=caf\xC3\xA9\nb=\\xd83d\\xde00\n%E9t%U00E9=1\n",
         {{"S/a", "caf\xC3\xA9"}, {"S/b", "\xF0\x9F\x98\x80"}, {"S/\xC3\xA9t\xC3\xA9", "1"}},
         true,
         true},
        {"escaped names",
         "[a%20b]\nx\\y=1\n%zz=2\n",
         {{"a b/x/y", "1"}, {"a b/%zz", "2"}},
         true,
         true},
        {"values of [General] and a section called General",
         "[General]\ntop=1\n[%General]\ninner=2\n[general]\nlower=3\n",
         {{"top", "1"}, {"General/inner", "2"}, {"lower", "3"}},
         true,
         true},
        {"a later value and a repeated section win",
         "[S]\na=1\na=2\n[T]\nb=0\n[S]\na=3\n",
         {{"S/a", "3"}, {"T/b", "0"}},
         true,
         true},
        {"comments and text after a semicolon",
         "; note\n[S]\n  ;x=1\na=value ; why\n",
         {{"S/a", "value"}},
         true,
         true},
        {"the forms of a leading at sign",
         "[S]\na=@@mail\nb=@Invalid()\nc=@ByteArray(xy)\nd=@x\n",
         {{"S/a", "@mail"}, {"S/b", ""}, {"S/c", "xy"}, {"S/d", "@x"}},
         true,
         true},
        {"a line that is no value",
         "[S]\na=1\nnot a setting\nb=2\n",
         {{"S/a", "1"}, {"S/b", "2"}},
         false,
         true},
        {"an unterminated section header",
         "[S]\na=1\n[T\nb=2\n",
         {{"S/a", "1"}, {"T/b", "2"}},
         false,
         true},
        {"an unterminated quote runs to the end",
         "[S]\na=\"x\nb=2\n",
         {{"S/a", "x\nb=2\n"}},
         true,
         true},
        // QSettings keeps a value without a name under the section's own
        // name; the store drops it with the damaged line.
        {"a value without a name", "[S]\n=1\nb=2\n", {{"S/b", "2"}}, false, false},
    };
    return cases;
}

}  // namespace korvalin
