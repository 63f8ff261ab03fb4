/*
 * Stores the index choice as "1" or "0" under Settings/UseIndex; any other stored text reads as
 * off.
 */
#include "ui/use_index.h"

#include "platform/settings_store.h"

namespace korvalin {

bool readUseIndex(SettingsStore& settings) {
    return settings.readString("Settings", "UseIndex", "0") == "1";
}

void writeUseIndex(SettingsStore& settings, bool on) {
    settings.writeString("Settings", "UseIndex", on ? "1" : "0");
}

}  // namespace korvalin
