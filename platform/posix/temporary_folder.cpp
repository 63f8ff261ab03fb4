/*
 * Gives the first set, non-empty variable among TEMPDIR, TEMP, TMP and TMPDIR, in that order, else
 * "/tmp".
 */
#include "platform/system_services.h"

#include <cstdlib>

namespace korvalin {

std::string systemTemporaryFolder() {
    for (const char* name : {"TEMPDIR", "TEMP", "TMP", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "/tmp";
}

}  // namespace korvalin
