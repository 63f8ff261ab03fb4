// The window's "Regular Expressions" choice: whether the strings of the
// expression are regular expressions. Kept as "Settings" /
// "RegularExpressions" ("1" or "0") in the settings store (borrowed for the
// call), like the other settings of the window, and written when the window
// closes. A missing or unreadable value means off, the plain fixed strings.
#pragma once

namespace korvalin {

class SettingsStore;

bool readRegularExpressions(SettingsStore& settings);
void writeRegularExpressions(SettingsStore& settings, bool on);

}  // namespace korvalin
