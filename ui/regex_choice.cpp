/*
 * Reads and writes the regular-expression choice as "1" or "0" under Settings/RegularExpressions.
 */
#include "ui/regex_choice.h"

#include "platform/settings_store.h"

namespace korvalin {

bool readRegularExpressions(SettingsStore& settings) {
    // Any stored text other than exactly "1" reads as off.
    return settings.readString("Settings", "RegularExpressions", "0") == "1";
}

void writeRegularExpressions(SettingsStore& settings, bool on) {
    settings.writeString("Settings", "RegularExpressions", on ? "1" : "0");
}

}  // namespace korvalin
