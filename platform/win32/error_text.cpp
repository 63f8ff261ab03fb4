#include "platform/error_text.h"

#include <cstring>
#include <string>

#include "platform/win32/system_errors.h"

namespace korvalin {

namespace {

// The system's texts of the errno values the Win32 errors are turned into,
// read once (in the user's language) and kept for the program's life.
constexpr int kTexts = 64;

struct SystemTexts {
    SystemTexts() {
        for (int number = 0; number < kTexts; ++number) {
            const unsigned long error = win32FromErrno(number);
            if (error != 0) {
                texts[number] = win32ErrorText(error);
            }
        }
    }
    std::string texts[kTexts];
};

}  // namespace

const char* errorDescription(int errorNumber) {
    static const SystemTexts system;
    if (errorNumber >= 0 && errorNumber < kTexts && !system.texts[errorNumber].empty()) {
        return system.texts[errorNumber].c_str();
    }
    if (errorNumber < 0 || errorNumber >= _sys_nerr) {
        return nullptr;  // the C runtime would say "Unknown error"
    }
    // The C runtime keeps the text in a buffer of the calling thread.
    return std::strerror(errorNumber);
}

}  // namespace korvalin
