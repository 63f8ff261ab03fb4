// The main frame on its own: the stored placement, the progress bar for any
// range, the status bar toggle, the idle pass, and the form's fixed layout
// inside the fixed-size window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "app/qt/main_frame.h"
#include "app/qt/search_form.h"
#include "platform/environment.h"
#include "platform/settings_store.h"
#include "tests/support/recorders.h"
#include "tests/support/scratch_environment.h"
#include "ui/window_placement.h"

using namespace korvalin;

namespace {

// Builds a frame over the given store, gives it a search view, and runs PreCreateWindow. The
// placement test shows that the stored position is already applied when this constructor returns.
struct Window {
    explicit Window(test::MemorySettingsStore& store) : frame(store) {
        // The view is parented to the frame, so Qt deletes it along with the frame.
        frame.setView(new CSearch(systemEnvironment(), &frame));
        frame.PreCreateWindow();
    }
    CMainFrame frame;
};

}  // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    void placementText_data();
    void placementText();
    void placementFormat();
    void storedPositionUsedOnlyWhenUsable_data();
    void storedPositionUsedOnlyWhenUsable();
    void closeSavesPlacement();
    void progressBarTakesAnyRange_data();
    void progressBarTakesAnyRange();
    void statusBarToggleAndIdlePass();
    void matchingLinesIsCheckedFromAndStoredToTheSettings();
    void regularExpressionsAreCheckedFromAndStoredToTheSettings();
    void keepAnIndexIsCheckedFromAndStoredToTheSettings();
    void menusOpenWithF10AndCloseToThePanesText();
    void drainRunsPendingEventsAndTimers();
    void formFitsInsideFixedWindow();
};

// Each row gives the text, the count parseWindowPlacement must return, and the left and top it
// leaves. Parsing stops at the first field it cannot read: "0 ,1,..." yields only the 0, so the
// count is 1. In the 32-bit row seven numbers are read and top keeps 0.
void MainFrameTest::placementText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::newRow("stored by a close") << "0,1,-1,-1,-1,-1,100,120,490,360" << 10 << 100 << 120;
    QTest::newRow("blanks before numbers") << " 0, 1,-1,-1,-1,-1, 7, -8,9,10" << 10 << 7 << -8;
    QTest::newRow("trailing text ignored") << "0,1,-1,-1,-1,-1,5,6,7,8,junk" << 10 << 5 << 6;
    QTest::newRow("minus flags wraps") << "-1,1,-1,-1,-1,-1,5,6,7,8" << 10 << 5 << 6;
    QTest::newRow("nine numbers") << "0,1,-1,-1,-1,-1,100,120,490" << 9 << 100 << 120;
    QTest::newRow("blank before comma") << "0 ,1,-1,-1,-1,-1,5,6,7,8" << 1 << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0 << 0;
    QTest::newRow("letters") << "a,b" << 0 << 0 << 0;
    QTest::newRow("too large for 32 bits") << "0,1,-1,-1,-1,-1,5,99999999999,7,8" << 7 << 5 << 0;
}

void MainFrameTest::placementText() {
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(int, left);
    QFETCH(int, top);
    // A fresh placement per row, so rows that never reach left and top expect the 0 it starts
    // with.
    WindowPlacement placement;
    QCOMPARE(parseWindowPlacement(text.toStdString(), placement), count);
    QCOMPARE(placement.left, left);
    QCOMPARE(placement.top, top);
}

// The format is six fixed numbers followed by left, top, right and bottom, and it reads back as
// all 10.
void MainFrameTest::placementFormat() {
    WindowPlacement placement;
    placement.left = 100;
    placement.top = 120;
    placement.right = 490;
    placement.bottom = 360;
    const std::string text = formatWindowPlacement(placement);
    QCOMPARE(QString::fromStdString(text), QStringLiteral("0,1,-1,-1,-1,-1,100,120,490,360"));
    WindowPlacement back;
    QCOMPARE(parseWindowPlacement(text, back), 10);
    QCOMPARE(back.right, 490);
    QCOMPARE(back.bottom, 360);
}

void MainFrameTest::storedPositionUsedOnlyWhenUsable_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");
    QTest::newRow("on the screen") << "0,1,-1,-1,-1,-1,100,120,490,360" << true;
    QTest::newRow("partly off the left edge") << "0,1,-1,-1,-1,-1,-200,50,190,290" << true;
    QTest::newRow("nine numbers") << "0,1,-1,-1,-1,-1,100,120,490" << false;
    QTest::newRow("on a removed monitor") << "0,1,-1,-1,-1,-1,5000,4000,5390,4240" << false;
    QTest::newRow("title bar above every screen") << "0,1,-1,-1,-1,-1,100,-400,490,-160" << false;
}

// A stored placement counts only with all 10 numbers and a position a screen can show. Partly off
// the left edge is accepted; a title bar above every screen is not.
void MainFrameTest::storedPositionUsedOnlyWhenUsable() {
    QFETCH(QString, stored);
    QFETCH(bool, used);
    test::MemorySettingsStore nothing;
    // A frame over an empty store shows where a rejected placement puts the window.
    Window unplaced(nothing);
    test::MemorySettingsStore store;
    store.values["Settings/WindowPos"] = stored.toStdString();
    Window window(store);
    WindowPlacement placement;
    parseWindowPlacement(stored.toStdString(), placement);
    const QPoint expected = used ? QPoint(placement.left, placement.top) : unplaced.frame.pos();
    QCOMPARE(window.frame.pos(), expected);
}

void MainFrameTest::closeSavesPlacement() {
    test::MemorySettingsStore store;
    int closeChecks = 0;
    {
        Window window(store);
        window.frame.setCanCloseFrame([&] {
            ++closeChecks;
            return true;
        });
        window.frame.move(140, 90);
        window.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
        QVERIFY(window.frame.close());
    }
    // Checked after the block, so the frame's destruction is included: the close check ran once
    // and the store was synced once.
    QCOMPARE(closeChecks, 1);
    QCOMPARE(store.syncs, 1);
    WindowPlacement placement;
    QCOMPARE(parseWindowPlacement(store.values["Settings/WindowPos"], placement), 10);
    QCOMPARE(QPoint(placement.left, placement.top), QPoint(140, 90));
    // The saved size is at least the frame's size, which formFitsInsideFixedWindow requires to be
    // at least 390 by 240.
    QVERIFY(placement.right - placement.left >= 390);
    QVERIFY(placement.bottom - placement.top >= 240);

    // A document that refuses keeps the window open and saves nothing.
    test::MemorySettingsStore refusing;
    Window window(refusing);
    window.frame.setCanCloseFrame([] { return false; });
    window.frame.show();
    QVERIFY(!window.frame.close());
    QVERIFY(window.frame.isVisible());
    // A refused close writes nothing at all, not even the placement.
    QVERIFY(refusing.values.empty());
}

// share is the fraction the bar must show. QProgressBar takes int, so a large range may be scaled.
// In the 32-bit row, 2500000000 of 5000000000 must still show 0.5. A position past the end shows
// as full.
void MainFrameTest::progressBarTakesAnyRange_data() {
    QTest::addColumn<qint64>("upper");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("share");
    QTest::newRow("small") << qint64(30) << qint64(29) << 29.0 / 30;
    QTest::newRow("past 16 bits") << qint64(65536 + 5) << qint64(65536) << 65536.0 / 65541;
    QTest::newRow("past 32 bits") << qint64(5000000000) << qint64(2500000000) << 0.5;
    QTest::newRow("position past the end") << qint64(10) << qint64(15) << 1.0;
    QTest::newRow("empty range") << qint64(0) << qint64(0) << 0.0;
}

void MainFrameTest::progressBarTakesAnyRange() {
    QFETCH(qint64, upper);
    QFETCH(qint64, position);
    QFETCH(double, share);
    test::MemorySettingsStore store;
    Window window(store);
    window.frame.setProgressRange(upper);
    window.frame.setProgressPos(position);
    const QProgressBar* bar = window.frame.progressBar();
    QCOMPARE(bar->minimum(), 0);
    // A QProgressBar whose maximum equals its minimum shows a busy indicator instead of a
    // fraction, so even an empty range needs a positive maximum.
    QVERIFY2(bar->maximum() > 0, "an empty range would show a busy bar");
    // Only small ranges must be kept as they are; larger ones may be scaled, as long as the
    // fraction matches.
    if (upper > 0 && upper < 100000) {
        QCOMPARE(qint64(bar->maximum()), upper);
    }
    // The fraction is value over maximum, within 1e-6: the 16-bit row needs 65536/65541 whatever
    // the scale.
    const double shown = double(bar->value() - bar->minimum()) / bar->maximum();
    QVERIFY2(qAbs(shown - share) < 1e-6, qPrintable(QString::number(shown)));
    // Zero must come back as zero under any scaling.
    window.frame.setProgressPos(0);
    QCOMPARE(bar->value(), 0);
}

void MainFrameTest::statusBarToggleAndIdlePass() {
    test::MemorySettingsStore store;
    Window window(store);
    window.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
    QCOMPARE(window.frame.messagePane()->text(), QStringLiteral("Fill data and Start search"));
    window.frame.showStatus("12 files to search");
    QCOMPARE(window.frame.messagePane()->text(), QStringLiteral("12 files to search"));

    // The status bar action hides and shows the status bar and the progress bar together.
    window.frame.statusBarAction()->trigger();
    QVERIFY(!window.frame.statusBar()->isVisible());
    QVERIFY(!window.frame.progressBar()->isVisible());
    window.frame.statusBarAction()->trigger();
    QVERIFY(window.frame.statusBar()->isVisible());
    QVERIFY(window.frame.progressBar()->isVisible());

    // Hidden by other means, the menu's check follows at the idle pass.
    window.frame.statusBar()->hide();
    // Hiding the bar directly leaves the action checked until drainMessages runs the idle pass,
    // which copies the visibility into the check.
    QVERIFY(window.frame.statusBarAction()->isChecked());
    window.frame.drainMessages();
    QVERIFY(!window.frame.statusBarAction()->isChecked());
}

// The same sequence as the next two tests: off when nothing is stored, a trigger changes the
// view's state at once, the value is written only at close, and a second frame over the same store
// starts checked.
void MainFrameTest::matchingLinesIsCheckedFromAndStoredToTheSettings() {
    test::MemorySettingsStore store;
    {
        Window window(store);
        QAction* lines = window.frame.linesAction();
        QCOMPARE(lines->text(), QStringLiteral("Matching &Lines"));
        QVERIFY(lines->isCheckable());
        QVERIFY(!lines->isChecked());  // off when nothing is stored
        QCOMPARE(window.frame.view()->logic().showLinesState, 0);
        lines->trigger();
        QCOMPARE(window.frame.view()->logic().showLinesState, 1);
        QVERIFY(store.values.count("Settings/ShowLines") == 0);  // written at close
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/ShowLines"], std::string("1"));
    {
        // Reuses the store, so this frame reads what the first close wrote.
        Window window(store);  // the next start shows it checked
        QVERIFY(window.frame.linesAction()->isChecked());
        QCOMPARE(window.frame.view()->logic().showLinesState, 1);
        window.frame.linesAction()->trigger();
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/ShowLines"], std::string("0"));
}

void MainFrameTest::regularExpressionsAreCheckedFromAndStoredToTheSettings() {
    test::MemorySettingsStore store;
    {
        Window window(store);
        QAction* regex = window.frame.regexAction();
        QCOMPARE(regex->text(), QStringLiteral("Regular &Expressions"));
        QVERIFY(regex->isCheckable());
        QVERIFY(!regex->isChecked());  // off when nothing is stored
        QCOMPARE(window.frame.view()->logic().regexState, 0);
        regex->trigger();
        QCOMPARE(window.frame.view()->logic().regexState, 1);
        QVERIFY(store.values.count("Settings/RegularExpressions") == 0);  // written at close
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/RegularExpressions"], std::string("1"));
    {
        Window window(store);  // the next start shows it checked
        QVERIFY(window.frame.regexAction()->isChecked());
        QCOMPARE(window.frame.view()->logic().regexState, 1);
        // A history pick sets the mode; the menu shows it when it opens.
        window.frame.view()->logic().regexState = 0;
        // associatedObjects lists the menus holding the action. An empty list gives null, and the
        // test fails at the QVERIFY instead of crashing.
        QMenu* menu =
            window.frame.regexAction()->associatedObjects().isEmpty()
                ? nullptr
                : qobject_cast<QMenu*>(window.frame.regexAction()->associatedObjects()[0]);
        QVERIFY(menu != nullptr);
        emit menu->aboutToShow();
        QVERIFY(!window.frame.regexAction()->isChecked());
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/RegularExpressions"], std::string("0"));
}

void MainFrameTest::keepAnIndexIsCheckedFromAndStoredToTheSettings() {
#if KORVALIN_INDEX
    test::MemorySettingsStore store;
    {
        Window window(store);
        QAction* index = window.frame.indexAction();
        QVERIFY(index != nullptr);
        QCOMPARE(index->text(), QStringLiteral("Keep an &Index"));
        QVERIFY(index->isCheckable());
        QVERIFY(!index->isChecked());  // off when nothing is stored
        QCOMPARE(window.frame.view()->logic().useIndexState, 0);
        index->trigger();
        QCOMPARE(window.frame.view()->logic().useIndexState, 1);
        QVERIFY(store.values.count("Settings/UseIndex") == 0);  // written at close
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/UseIndex"], std::string("1"));
    {
        Window window(store);  // the next start shows it checked
        QVERIFY(window.frame.indexAction()->isChecked());
        QCOMPARE(window.frame.view()->logic().useIndexState, 1);
        window.frame.indexAction()->trigger();
        window.frame.show();
        QVERIFY(window.frame.close());
    }
    QCOMPARE(store.values["Settings/UseIndex"], std::string("0"));
#else
    QSKIP("this build has no index");
#endif
}

// F10 on the focused pattern box opens the File menu. The pane's text must survive while the menu
// is open and after it closes.
void MainFrameTest::menusOpenWithF10AndCloseToThePanesText() {
    test::MemorySettingsStore store;
    Window window(store);
    window.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
    window.frame.activateWindow();
    window.frame.view()->patternCombo->setFocus();
    // Whatever the pane held (the last search's text, the prompt) is shown
    // again when a menu closes, by Escape or by a command; the menu's tips
    // never overwrite it.
    const struct {
        const char* how;
        const char* pane;
    } cases[] = {{"Escape", "Search aborted..."},
                 {"command", "3 files to search"},
                 {"Escape", "Fill data and Start search"}};
    for (const auto& c : cases) {
        const char* how = c.how;
        const QString pane = QString::fromLatin1(c.pane);
        window.frame.showStatus(c.pane);
        QTest::keyClick(window.frame.view()->patternCombo, Qt::Key_F10);
        QMenu* menu = nullptr;
        // QTRY_VERIFY polls the event loop, since the menu opens asynchronously.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QCOMPARE(menu->title(), QStringLiteral("&File"));
        QCOMPARE(window.frame.messagePane()->text(), pane);
        // Both sides are QByteArray so the bytes are compared, not the pointers.
        if (QByteArray(how) == "Escape") {
            QTest::keyClick(menu, Qt::Key_Escape);
        } else {
            // View > Status Bar, reached from the File menu with the keys.
            QTest::keyClick(menu, Qt::Key_Right);
            QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) !=
                            nullptr &&
                        menu->title() == QStringLiteral("&View"));
            // Opened from the keys, the menu has its first item active.
            QTest::keyClick(menu, Qt::Key_Return);
            QTRY_VERIFY(!window.frame.statusBar()->isVisible());
            window.frame.statusBarAction()->trigger();
        }
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QCOMPARE(window.frame.messagePane()->text(), pane);
        QVERIFY(window.frame.messagePane()->isVisible());
        // An empty current message means no temporary text, such as a menu tip, is left over the
        // panes.
        QCOMPARE(window.frame.statusBar()->currentMessage(), QString());
    }
}

void MainFrameTest::drainRunsPendingEventsAndTimers() {
    test::MemorySettingsStore store;
    Window window(store);
    int timerRuns = 0;
    int queuedRuns = 0;
    // A zero timer that posts queued work while it runs; one drainMessages must run both.
    QTimer::singleShot(0, &window.frame, [&] {
        ++timerRuns;
        // Work posted while draining is handled in the same drain.
        QMetaObject::invokeMethod(
            &window.frame, [&] { ++queuedRuns; }, Qt::QueuedConnection);
    });
    window.frame.drainMessages();
    QCOMPARE(timerRuns, 1);
    QCOMPARE(queuedRuns, 1);
}

void MainFrameTest::formFitsInsideFixedWindow() {
    test::MemorySettingsStore store;
    Window window(store);
    window.frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.frame));
    CMainFrame& frame = window.frame;
    QCOMPARE(frame.windowTitle(), QStringLiteral("Korvalin"));
    // Equal minimum and maximum sizes make the window fixed-size.
    QCOMPARE(frame.minimumSize(), frame.maximumSize());
    QVERIFY(frame.width() >= 390 && frame.height() >= 240);
    QVERIFY(!(frame.windowFlags() & Qt::WindowMaximizeButtonHint));

    // The room between the menu and the status bar, in frame coordinates.
    const QRect client(
        0, frame.menuBar()->geometry().bottom() + 1, frame.width(),
        frame.statusBar()->geometry().top() - frame.menuBar()->geometry().bottom() - 1);
    // Only the view's direct children count, so widgets inside composite controls are left out.
    const QList<QWidget*> controls =
        frame.view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 12);
    for (int i = 0; i < controls.size(); ++i) {
        // Mapped to frame coordinates so it can be compared with the client rectangle.
        const QRect a(controls[i]->mapTo(&frame, QPoint(0, 0)), controls[i]->size());
        QVERIFY2(client.contains(a),
                 qPrintable(controls[i]->objectName() + QLatin1String(" ") +
                            QString::number(a.x()) + QLatin1Char(',') + QString::number(a.y())));
        // Each pair is checked once: 66 pairs for 12 controls.
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect b(controls[j]->mapTo(&frame, QPoint(0, 0)), controls[j]->size());
            QVERIFY2(!a.intersects(b), qPrintable(controls[i]->objectName() + QLatin1String(" / ") +
                                                  controls[j]->objectName()));
        }
    }
    // Texts that must not be cut: each label and box is at least as wide as
    // its text.
    for (QWidget* w : controls) {
        // Only labels and check boxes are checked; narrower than their size hint, they would cut
        // their text.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)) {
            QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        }
    }
}

int main(int argc, char** argv) {
    // Constructed before the QApplication, so it is destroyed after it.
    test::ScratchEnvironment environment;
    QApplication app(argc, argv);
    MainFrameTest test;
    // qExec runs the private slots in the order they are declared, feeding each test the rows of
    // its _data slot.
    return QTest::qExec(&test, argc, argv);
}

#include "main_frame_test.moc"
