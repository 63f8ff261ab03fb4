// Smoke run of the real window on a display (xcb, under Xvfb): fills the
// form with clicks and typing, saves a picture of the window as the X
// server shows it, runs a search over a small folder and closes the window.
// Usage: window_smoke SCREENSHOT.png. Exit status 0 when every step worked.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "app/qt/korvalin_app.h"
#include "app/qt/main_frame.h"
#include "app/qt/search_form.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_environment.h"

using namespace korvalin;

namespace {

// Count of failed checks; main returns exit status 1 when it is above zero.
int failures = 0;

// Prints one "ok" or "FAILED" line for each step, so the log shows every result. A failure is
// counted instead of ending the run, so the later steps still run.
void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) {
        ++failures;
    }
}

// Missing parent folders are created first. A failed open and a short write both count as the one
// failed "sample file" step.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), "sample file");
}

// Clicks the field, selects its whole text and types over it, so the new text replaces whatever
// the field held.
void typeInto(QComboBox* combo, const QString& text) {
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), text);
}

}  // namespace

// A wrong argument count gives exit status 2, before any Qt object exists.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SCREENSHOT.png\n", argv[0]);
        return 2;
    }
    // Made absolute now because the current folder moves to the home folder below, and a relative
    // screenshot path would then land there.
    const QString screenshot = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    test::ScratchEnvironment environment;
    QApplication application(argc, argv);
    // The log shows which platform plugin was loaded, so a run on the wrong display can be seen.
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    // A relative folder, as a user may type it, keeps the picture short.
    QDir::setCurrent(environment.path("home"));
    const QString data = QStringLiteral("Documents/web");
    // With "fox|dog" and no Ignore Case, notes.txt and index.html match. other.html holds neither
    // word.
    writeFile(data + "/notes.txt", "The quick brown fox\njumps over the lazy dog\n");
    writeFile(data + "/pages/index.html", "<title>Fox facts</title>\nA fox is quick.\n");
    writeFile(data + "/pages/other.html", "<title>Cats</title>\nNothing here.\n");

    test::RecordingLauncher launcher;
    {
        // The services and the app live only in this block, so both are destroyed before the
        // settings file is read after it.
        test::FaultyEnvironment services;
        services.useBrowser(launcher);
        CKorvalinApp app(services);
        check(app.InitInstance(), "window started");
        CMainFrame& frame = *app.mainFrame();
        CSearch& form = *app.view();
        check(QTest::qWaitForWindowExposed(&frame), "window shown");

        typeInto(form.patternCombo, QStringLiteral("fox|dog"));
        typeInto(form.folderCombo, data);
        QTest::mouseClick(form.recurseBox, Qt::LeftButton);
        QTest::mouseClick(form.addTitlesBox, Qt::LeftButton);
        check(form.recurseBox->isChecked() && form.addTitlesBox->isChecked(), "boxes ticked");
        // Gives the window time to paint the typed text and the ticked boxes before the picture is
        // taken.
        QTest::qWait(200);

        const QPixmap shot = frame.screen()->grabWindow(frame.winId());
        check(!shot.isNull() && shot.save(screenshot), "screenshot saved");

        // The click returns only after the search has ended, so the launcher can be checked
        // straight after it.
        QTest::mouseClick(form.startButton, Qt::LeftButton);
        check(launcher.opened.size() == 1, "one result page opened");
        if (!launcher.opened.empty()) {
            QFile page(QString::fromStdString(launcher.opened[0]));
            const QByteArray html = page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
            check(html.contains("notes.txt") && html.contains("Fox facts") &&
                      !html.contains("other.html"),
                  "page lists the two matching files with titles");
        }
        check(form.startButton->isEnabled() && !form.stopButton->isEnabled(), "idle again");

        frame.close();
        // Lets the close be processed before the visibility check.
        QTest::qWait(50);
        check(!frame.isVisible(), "window closed");
    }
    // Read only after the block, once the program has been torn down, so its last save is in the
    // file.
    QFile settings(environment.settingsFile());
    check(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("WindowPos"),
          "settings saved");
    return failures == 0 ? 0 : 1;
}
