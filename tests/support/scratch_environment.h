// ScratchEnvironment: a private folder for one test program. HOME,
// XDG_CONFIG_HOME and TEMPDIR point into it, so the settings file and the
// result pages never touch the real home or temporary folder. Create it
// before the QApplication; it owns the folder and removes it when it goes.
// A folder that cannot be made ends the program with status 2.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace korvalin::test {

class ScratchEnvironment {
public:
    ScratchEnvironment() : root_(QDir::tempPath() + QStringLiteral("/korvalin-window-XXXXXX")) {
        if (!root_.isValid()) {
            std::fprintf(stderr, "cannot create a scratch folder\n");
            std::exit(2);
        }
        for (const char* name : {"home", "config", "tmp", "data"}) {
            QDir(root_.path()).mkpath(QLatin1String(name));
        }
        qputenv("HOME", path("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        qputenv("TEMPDIR", path("tmp").toLocal8Bit());
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }

    QString path(const char* child) const {
        return root_.path() + QLatin1Char('/') + QLatin1String(child);
    }
    QString settingsFile() const { return path("config") + QStringLiteral("/Mivu/Korvalin.conf"); }

private:
    QTemporaryDir root_;
};

}  // namespace korvalin::test
