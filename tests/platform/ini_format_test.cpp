// The settings file's text: hand-written and damaged files read as the
// window of every version reads them, and every value the store can hold
// survives a write and a read.
#include "platform/ini_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/ini_cases.h"

namespace korvalin {
namespace {

// Each table case goes through readIni; both the values and the complete flag must match, and
// SCOPED_TRACE puts the case's name on any failure.
TEST(IniFormat, ReadsWhatWasWrittenByHand) {
    for (const IniReadCase& c : iniReadCases()) {
        SCOPED_TRACE(c.name);
        const IniReading reading = readIni(c.bytes);
        EXPECT_EQ(reading.values, c.values);
        EXPECT_EQ(reading.complete, c.complete);
    }
}

TEST(IniFormat, WritesSectionsInOrderWithGeneralFirst) {
    const IniValues values = {{"Settings/BaseChar", "5"},
                              {"Patterns/0", "8,abc"},
                              {"Patterns/1", " x"},
                              {"loose", "1"},
                              {"general/x", "2"}};
    // Loose values are written under [General] first, then sections by name, with a blank line
    // between sections; the section "general" is written as "[%general]" so it is not read back as
    // the general one, and a value with a comma or a leading blank is quoted.
    EXPECT_EQ(writeIni(values),
              "[General]\nloose=1\n\n[Patterns]\n0=\"8,abc\"\n1=\" x\"\n\n[Settings]\nBaseChar=5\n"
              "\n[%general]\nx=2\n");
}

TEST(IniFormat, EveryValueAndNameSurvivesAWriteAndARead) {
    IniValues values;
    // All 128 ASCII bytes, NUL, CR, LF, quote and backslash among them, sit at both ends and
    // inside a value, and "0f" directly follows the last copy, so an escape written for that byte
    // must stop before hex digits.
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        values["Bytes/" + std::to_string(byte)] = c + "in" + c + c + "the middle" + c + "0f";
    }
    values["Text/blanks"] = "  both ends\t ";
    values["Text/at"] = "@@twice";
    values["Text/wrapped"] = "@Invalid()";
    values["Text/unicode"] = "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xEF\xBB\xBF";
    values["Text/markup"] = "[section]\nkey=value ;comment #hash \\x41 \"q\"";
    values["Names/with space"] = "1";
    values["Names/sub/key"] = "2";
    values["Names/caf\xC3\xA9 \xF0\x9F\x98\x80"] = "3";
    values["odd [name]/%41"] = "4";
    values["top"] = "5";
    const std::string text = writeIni(values);
    const IniReading reading = readIni(text);
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(reading.values, values) << text;
}

TEST(IniFormat, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    // 0xE9 alone is not UTF-8, so it comes back as U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(readIni(writeIni({{"S/a", "caf\xE9!"}})).values,
              (IniValues{{"S/a", "caf\xEF\xBF\xBD!"}}));
}

}  // namespace
}  // namespace korvalin
