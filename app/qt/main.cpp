// korvalin: the window program.
#include <QApplication>

#include "app/qt/korvalin_app.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Mivu"));
    QApplication::setApplicationName(QStringLiteral("Korvalin"));
    QApplication::setApplicationVersion(QStringLiteral("1.06"));
    QApplication::setDesktopFileName(QStringLiteral("korvalin"));

    korvalin::CKorvalinApp app(korvalin::systemEnvironment());
    if (!app.InitInstance()) {
        return 1;
    }
    return application.exec();
}
