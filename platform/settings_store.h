// SettingsStore: the per-user profile (sections of named string values).
// On POSIX an INI file $XDG_CONFIG_HOME/Mivu/Korvalin.conf, written whole at
// sync(); on Windows the registry key HKCU\Software\Mivu\Korvalin.
#pragma once

#include <memory>
#include <string>

namespace korvalin {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored string, or `fallback` when the value is missing.
    virtual std::string readString(const std::string& section, const std::string& name,
                                   const std::string& fallback = std::string()) = 0;
    // Creates or replaces the value; false when it could not be stored.
    virtual bool writeString(const std::string& section, const std::string& name,
                             const std::string& value) = 0;
    // Writes pending changes to the backing store; false on failure.
    virtual bool sync() = 0;
};

// The user's store for Korvalin (organisation "Mivu", application "Korvalin").
std::unique_ptr<SettingsStore> openUserSettings();

}  // namespace korvalin
