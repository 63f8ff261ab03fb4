// korvalin: the window program. --help and --version are answered on
// standard output before the toolkit starts, so they work with no display
// and never open the window; every other argument goes to Qt as it is.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/qt/korvalin_app.h"
#include "job/shared_texts.h"
#include "platform/environment.h"

namespace {

const char kUsage[] =
    "Usage: korvalin [Qt options]\n"
    "Opens Korvalin's window: full-text search over the files below a folder,\n"
    "with the result as an HTML page in the browser.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Every other argument is a Qt option (such as -platform NAME or -style NAME).\n"
    "To search from a terminal or a script, see 'korvalin-search --help'.\n";

// The exit status when the arguments ask for help or the version (the
// first of the two decides), after printing it; -1 when the window is to
// start.
int answerBeforeTheToolkit(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("korvalin %s\n", korvalin::kVersion);
        } else {
            continue;
        }
        // A failed write (a closed or full standard output) is no success.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = answerBeforeTheToolkit(argc, argv); status >= 0) {
        return status;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Mivu"));
    QApplication::setApplicationName(QStringLiteral("Korvalin"));
    QApplication::setApplicationVersion(QLatin1String(korvalin::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("korvalin"));

    korvalin::CKorvalinApp app(korvalin::systemEnvironment());
    if (!app.InitInstance()) {
        return 1;
    }
    return application.exec();
}
