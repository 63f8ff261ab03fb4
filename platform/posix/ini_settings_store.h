// The INI settings store's seam for tests: an observer told of the points
// of a save at which another run could come between, so that a test can
// force an interleaving of two saves.
//
// The observer is borrowed and must outlive the store; it is called on the
// thread that saves. openIniSettingsFile behaves as openSettingsFile.
#pragma once

#include <memory>
#include <string>

#include "platform/settings_store.h"

namespace korvalin {

class SaveObserver {
public:
    enum class Stage {
        WaitingForOtherSave,  // another run holds the save lock; about to wait for it
        Reread,               // the lock is held and the file was read again
    };
    virtual ~SaveObserver() = default;
    virtual void onStage(Stage stage) = 0;
};

std::unique_ptr<SettingsStore> openIniSettingsFile(const std::string& path, SaveObserver* observer);

}  // namespace korvalin
