#include "platform/error_text.h"

#include <cstring>

namespace korvalin {

const char* errorDescription(int errorNumber) {
    // The locale-free, thread-safe form: the message never depends on LANG.
    return strerrordesc_np(errorNumber);
}

}  // namespace korvalin
