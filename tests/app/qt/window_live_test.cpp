// The window while a real walk of "/" runs, on a virtual X display: it
// answers menu clicks and keeps its event loop going, and STOP clicked
// during the walk ends the search without a page. The walk lists folders
// only: the mask matches no file, so nothing outside the scratch folder is
// read or written.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/korvalin_app.h"
#include "app/qt/main_frame.h"
#include "app/qt/search_form.h"
#include "job/progress_sink.h"
#include "platform/browser_launcher.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_environment.h"

using namespace korvalin;

namespace {

test::ScratchEnvironment* scratch = nullptr;

// A mask no file of a real system carries.
const QString kNoFileMask = QStringLiteral("*.korvalin-walk-only");

struct Session {
    Session() {
        environment.useBrowser(launcher);
        app = std::make_unique<CKorvalinApp>(environment, &warnings);
        started = app->InitInstance() && QTest::qWaitForWindowExposed(&frame());
    }
    CMainFrame& frame() const { return *app->mainFrame(); }
    CSearch& form() const { return *app->view(); }
    QString status() const { return frame().messagePane()->text(); }
    bool walking() const { return status().startsWith(QStringLiteral("Scanning folders")); }

    test::RecordingLauncher launcher;
    test::RecordingWarnings warnings;
    test::FaultyEnvironment environment;  // the system's, with the browser recorded
    std::unique_ptr<CKorvalinApp> app;
    bool started = false;
};

void typeInto(QComboBox* combo, const QString& text) {
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo, Qt::Key_Backspace);
    QTest::keyClicks(combo, text);
}

// Fills the form for a recursive walk of "/" that collects no file.
void askForAWalkOfRoot(CSearch& form) {
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.maskCombo, kNoFileMask);
    typeInto(form.folderCombo, QStringLiteral("/"));
    form.recurseBox->setChecked(true);
}

// A click on the menu bar's first title, put in the event queue the way the
// window system's click arrives, so that it waits for the loop to serve it.
void postMenuClick(QMenuBar* bar) {
    QAction* first = bar->actions().front();
    const QPointF at = bar->actionGeometry(first).center();
    const QPointF global = bar->mapToGlobal(at);
    QCoreApplication::postEvent(
        bar, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier));
    QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

qint64 median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

QString joined(const std::vector<qint64>& values) {
    QStringList texts;
    for (qint64 value : values) {
        texts << QString::number(value);
    }
    return texts.join(QLatin1Char(' '));
}

QStringList resultPages() {
    return QDir(scratch->path("tmp")).entryList({QStringLiteral("$RES$*")}, QDir::Files);
}

}  // namespace

class WindowLiveTest : public QObject {
    Q_OBJECT
private slots:
    void menuAnswersDuringAWalkOfRoot();
    void stopDuringAWalkOfRootWritesNoPage();
};

// While the walk runs: a timer that asks to run every 5 ms records how long
// the loop really left it waiting, and clicks on the File menu, posted by
// another thread at moments of its own (as the window system's clicks come,
// whatever the job is doing then), record how soon the menu opens. After
// the last one, STOP ends the walk.
void WindowLiveTest::menuAnswersDuringAWalkOfRoot() {
    constexpr int kClicks = 5;
    using Clock = std::chrono::steady_clock;
    const auto sinceStart = [start = Clock::now()] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    askForAWalkOfRoot(form);
    QMenuBar* bar = session.frame().menuBar();
    QMenu* menu = bar->actions().front()->menu();
    QVERIFY(menu != nullptr);

    std::vector<qint64> menuLatencies;  // click posted -> menu about to show, ms
    std::vector<qint64> loopGaps;       // between two ticks during the walk, ms
    std::atomic<qint64> clickedAt{-1};  // when the click waiting to be served was posted
    std::atomic<bool> walking{false};
    std::atomic<bool> done{false};
    std::atomic<bool> menuOpen{false};
    connect(menu, &QMenu::aboutToHide, this, [&] { menuOpen = false; });
    qint64 lastTick = -1;
    connect(menu, &QMenu::aboutToShow, this, [&] {
        menuOpen = true;
        const qint64 posted = clickedAt.exchange(-1);
        if (posted >= 0) {
            menuLatencies.push_back(sinceStart() - posted);
        }
        QTimer::singleShot(20, menu, [menu] { menu->hide(); });
    });
    QTimer ticker;
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 now = sinceStart();
        walking = session.walking();
        if (!walking || done) {
            lastTick = -1;
            return;
        }
        if (lastTick >= 0) {
            loopGaps.push_back(now - lastTick);
        }
        lastTick = now;
        if (static_cast<int>(menuLatencies.size()) == kClicks) {
            done = true;
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
        }
    });
    std::thread clicker([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(97));
            if (walking && clickedAt < 0 && !menuOpen) {
                clickedAt = sinceStart();
                postMenuClick(bar);
            }
        }
    });
    ticker.start();
    QTest::mouseClick(form.startButton, Qt::LeftButton);  // returns when the job has ended
    ticker.stop();
    done = true;
    clicker.join();

    qInfo("menu opened after (ms): %s", qPrintable(joined(menuLatencies)));
    qInfo("loop gaps during the walk: %zu, median %lld ms, longest %lld ms", loopGaps.size(),
          median(loopGaps),
          loopGaps.empty() ? -1LL : *std::max_element(loopGaps.begin(), loopGaps.end()));
    QCOMPARE(session.status(), QStringLiteral("Search aborted..."));
    QCOMPARE(static_cast<int>(menuLatencies.size()), kClicks);  // else the walk ended first
    // The median, so that one moment of a busy machine does not decide it.
    QVERIFY2(median(menuLatencies) <= 100, qPrintable(joined(menuLatencies)));
    QVERIFY2(median(loopGaps) <= 100, "the loop was left waiting too long");
    session.frame().close();
}

// STOP clicked while the walk runs (at its first report of files found):
// "Search aborted...", no page, no digit taken, START back on.
void WindowLiveTest::stopDuringAWalkOfRootWritesNoPage() {
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    askForAWalkOfRoot(form);
    bool clickedDuringWalk = false;
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!clickedDuringWalk &&
            session.status().startsWith(QStringLiteral("Scanning folders:"))) {
            clickedDuringWalk = true;
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
        }
    });
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    const qint64 took = clock.elapsed();
    ticker.stop();
    qInfo("START to the end of the stopped job: %lld ms", took);

    QVERIFY(clickedDuringWalk);
    QCOMPARE(session.status(), QStringLiteral("Search aborted..."));
    QVERIFY(session.launcher.opened.empty());
    QVERIFY(resultPages().isEmpty());
    QVERIFY(session.warnings.warnings.empty());
    QCOMPARE(session.frame().progressBar()->value(), 0);
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!form.stopButton->isEnabled());
    session.frame().close();
    QTRY_VERIFY(!session.frame().isVisible());
    session.app.reset();
    QSettings settings(scratch->settingsFile(), QSettings::IniFormat);
    QVERIFY(settings.value(QStringLiteral("Settings/BaseChar")).toString().isEmpty());
}

int main(int argc, char** argv) {
    test::ScratchEnvironment environment;
    scratch = &environment;
    QApplication app(argc, argv);
    WindowLiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_live_test.moc"
