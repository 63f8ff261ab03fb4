/*
 * Shows the store's problem text through the warning sink, at most once for each SettingsWarning
 * object.
 */
#include "ui/settings_warning.h"

#include <string>

#include "job/progress_sink.h"
#include "platform/settings_store.h"

namespace korvalin {

bool SettingsWarning::tellOnce(const SettingsStore& settings, WarningSink& warnings) {
    if (told_) {
        return false;
    }
    const std::string problem = settings.problem();
    if (problem.empty()) {
        return false;
    }
    // Set only once a problem exists, so earlier checks that found none do not use up the warning.
    told_ = true;
    warnings.showWarning(problem);
    return true;
}

}  // namespace korvalin
