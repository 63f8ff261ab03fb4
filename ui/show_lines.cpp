/*
 * Stores the matching-lines choice as "1" or "0" under Settings/ShowLines; any other stored text
 * reads as off.
 */
#include "ui/show_lines.h"

#include "platform/settings_store.h"

namespace korvalin {

bool readShowLines(SettingsStore& settings) {
    return settings.readString("Settings", "ShowLines", "0") == "1";
}

void writeShowLines(SettingsStore& settings, bool on) {
    settings.writeString("Settings", "ShowLines", on ? "1" : "0");
}

}  // namespace korvalin
