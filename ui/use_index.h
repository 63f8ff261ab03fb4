// The window's "Keep an Index" choice: whether its searches use and refresh
// an index of the start folder (job/index_session.h). Kept as "Settings" /
// "UseIndex" ("1" or "0") in the settings store (borrowed for the call),
// written when the window closes. A missing or unreadable value means off.
#pragma once

namespace korvalin {

class SettingsStore;

bool readUseIndex(SettingsStore& settings);
void writeUseIndex(SettingsStore& settings, bool on);

}  // namespace korvalin
