// SettingsWarning: tells the user of a problem with the settings store (a
// file that cannot be read or saved, a damaged one kept aside) once per
// session, so that lost histories never pass in silence and a problem that
// repeats at every save is not said again and again.
//
// Borrows the store and the warning sink for each call; owns nothing.
#pragma once

namespace korvalin {

class SettingsStore;
class WarningSink;

class SettingsWarning {
public:
    // Shows the store's problem (which names the file and the reason)
    // through `warnings` when there is one and none was shown before.
    // Returns true when it showed one now.
    bool tellOnce(const SettingsStore& settings, WarningSink& warnings);

private:
    bool told_ = false;
};

}  // namespace korvalin
