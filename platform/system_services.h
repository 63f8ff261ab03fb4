// The system's own services, which systemEnvironment() (platform/environment.h)
// hands out. Private to the platform layer: code above it reaches them
// through an Environment only, so that a test can put its own in their
// place (scripts/check-layering.sh keeps this header out of the other
// folders). Each service lives for the whole run; its failures are as its
// own contract says.
#pragma once

#include <string>

#include "platform/browser_launcher.h"
#include "platform/file_system.h"
#include "platform/page_file.h"

namespace korvalin {

// The real file system of this process.
FileSystem& systemFileSystem();

// The opener that calls openPageFile.
PageFileOpener& systemPageFileOpener();

// The process-wide launcher for this platform. On POSIX it runs the
// commands that BROWSER names (browserCommands), in turn until one opens
// the page, or xdg-open when BROWSER is unset or names none; on Windows it
// asks the shell to "open" the page, which answers at once.
BrowserLauncher& systemBrowserLauncher();

// The first of TEMPDIR, TEMP and TMP that is set and not empty, used as
// found; else on POSIX TMPDIR, then "/tmp"; on Windows GetTempPathW's folder
// (without its trailing separator). Values are UTF-8.
std::string systemTemporaryFolder();

}  // namespace korvalin
