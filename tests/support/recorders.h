// Stand-ins that record what the code under test asks of the browser, the
// warning box, the page name digits and the settings store, for tests of every front end (no test
// framework needed). Each owns only its records; none of them ever fails.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "job/progress_sink.h"
#include "job/result_page.h"
#include "platform/browser_launcher.h"
#include "platform/settings_store.h"

namespace korvalin::test {

// Records every page it is asked to open and opens nothing.
class RecordingLauncher : public BrowserLauncher {
public:
    PageOpening openPage(const std::string& path) override {
        opened.push_back(path);
        return PageOpening::opened();
    }
    std::vector<std::string> opened;
};

// Records every warning instead of showing it.
class RecordingWarnings : public WarningSink {
public:
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    void showNotice(const std::string& text) override { notices.push_back(text); }
    std::vector<std::string> warnings;
    std::vector<std::string> notices;
};

// Page name digits held in memory: each take advances `digit`.
class MemoryNameDigits : public NameDigitSource {
public:
    explicit MemoryNameDigits(char start) : digit(start) {}
    char takeNameDigit() override {
        digit = nextNameDigit(digit);
        return digit;
    }
    char digit;
};

// A settings store held in memory ("section/name" -> value) that records
// every write in order ("section/name=value") and counts the syncs.
class MemorySettingsStore : public SettingsStore {
public:
    std::string readString(const std::string& section, const std::string& name,
                           const std::string& fallback) override {
        auto found = values.find(section + '/' + name);
        return found == values.end() ? fallback : found->second;
    }
    bool writeString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        values[section + '/' + name] = value;
        writes.push_back(section + '/' + name + '=' + value);
        return true;
    }
    bool sync() override {
        ++syncs;
        return true;
    }

    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
    int syncs = 0;
};

}  // namespace korvalin::test
