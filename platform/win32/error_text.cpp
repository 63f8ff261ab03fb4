#include "platform/error_text.h"

#include <cstdlib>
#include <cstring>

namespace korvalin {

const char* errorDescription(int errorNumber) {
    if (errorNumber < 0 || errorNumber >= _sys_nerr) {
        return nullptr;  // the C runtime would say "Unknown error"
    }
    // The C runtime keeps the text in a buffer of the calling thread.
    return std::strerror(errorNumber);
}

}  // namespace korvalin
