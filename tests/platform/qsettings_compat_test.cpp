// The settings file shared with QSettings: what QSettings writes the store
// reads with every value, what the store writes QSettings reads the same,
// and both read hand-written files alike. Only this test program links Qt.
#include <gtest/gtest.h>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

#include "platform/ini_format.h"
#include "platform/settings_store.h"
#include "tests/platform/ini_cases.h"
#include "tests/support/temp_config_home.h"

namespace korvalin {
namespace {

using test::readFile;
using test::writeFile;

// Every value QSettings reads from `path`, a list given as its items joined
// by "," as the store gives it. QSettings keeps what it read of a file in a
// cache that a rewrite within one clock tick defeats, so it reads a copy
// under a name it has never seen.
IniValues readWithQSettings(const std::string& path) {
    static int copies = 0;
    const std::string copy = path + ".qsettings-" + std::to_string(++copies);
    writeFile(copy, readFile(path).value_or(""));
    QSettings settings(QString::fromStdString(copy), QSettings::IniFormat);
    IniValues values;
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        values[key.toStdString()] = value.typeId() == QMetaType::QStringList
                                        ? value.toStringList().join(u',').toStdString()
                                        : value.toString().toStdString();
    }
    return values;
}

void writeWithQSettings(const std::string& path, const IniValues& values) {
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

// Values of every kind the window stores, and the awkward ones.
IniValues awkwardValues() {
    IniValues values = {
        {"Settings/WindowPos", "0,1,-1,-1,-1,-1,10,20,400,260"},
        {"Settings/BaseChar", "5"},
        {"Patterns/0", "8,foo|bar"},
        {"Patterns/1", "0, leading blank"},
        {"Directories/0", "32,/srv/caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"Files/0", "0,*.txt;*.h"},
        {"Text/empty", ""},
        {"Text/blanks", "  both ends\t "},
        {"Text/at", "@mail"},
        {"Text/wrapped", "@ByteArray(x)"},
        {"Text/markup", "[section]\nkey=value ;comment #hash \\x41 \"q\""},
        {"Names/with space", "1"},
        {"Names/sub/key", "2"},
        {"Names/caf\xC3\xA9", "3"},
        {"General/inner", "4"},
        {"top", "5"},
    };
    for (int byte = 0; byte < 0x80; ++byte) {
        const std::string c(1, static_cast<char>(byte));
        values["Bytes/" + std::to_string(byte)] = c + "in" + c + c + "the middle" + c + "0f";
    }
    return values;
}

class SharedSettingsFile : public TempConfigHome {};

TEST_F(SharedSettingsFile, HandWrittenFilesReadAsQSettingsReadsThem) {
    for (const IniReadCase& c : iniReadCases()) {
        if (!c.sameInQSettings) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string path = root + "/case.conf";
        writeFile(path, c.bytes);
        EXPECT_EQ(readWithQSettings(path), c.values);
    }
}

TEST_F(SharedSettingsFile, WhatQSettingsWroteReadsBackWithEveryValue) {
    const IniValues values = awkwardValues();
    writeWithQSettings(settingsPath, values);
    const IniReading reading = readIni(readFile(settingsPath).value_or(""));
    EXPECT_TRUE(reading.complete);
    EXPECT_EQ(reading.values, values);

    auto store = openUserSettings();
    EXPECT_EQ(store->problem(), "");
    for (const auto& [key, value] : values) {
        const std::size_t slash = key.find('/');
        if (slash != std::string::npos) {
            EXPECT_EQ(store->readString(key.substr(0, slash), key.substr(slash + 1), "missing"),
                      value)
                << key;
        }
    }
    // A save by the store keeps every value for QSettings, the loose one too.
    store->writeString("Settings", "BaseChar", "6");
    ASSERT_TRUE(store->sync());
    IniValues expected = values;
    expected["Settings/BaseChar"] = "6";
    EXPECT_EQ(readWithQSettings(settingsPath), expected);
}

TEST_F(SharedSettingsFile, WhatTheStoreWroteQSettingsReadsTheSame) {
    const IniValues values = awkwardValues();
    writeFile(settingsPath, writeIni(values));
    EXPECT_EQ(readWithQSettings(settingsPath), values);
}

}  // namespace
}  // namespace korvalin
