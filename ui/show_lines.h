// The window's "Matching Lines" choice: whether the result page shows each
// file's matching lines. Kept as "Settings" / "ShowLines" ("1" or "0") in
// the settings store (borrowed for the call), like the other settings of
// the window, and written when the window closes. A missing or unreadable
// value means off.
#pragma once

namespace korvalin {

class SettingsStore;

// Lines shown per file when the choice is on.
constexpr int kShownLinesPerFile = 10;

bool readShowLines(SettingsStore& settings);
void writeShowLines(SettingsStore& settings, bool on);

}  // namespace korvalin
