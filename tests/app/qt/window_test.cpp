// The whole window driven through its real controls on the offscreen
// platform: keyboard searches over real folders, STOP and close during a
// search, the warning for mixed operators, empty fields, history picks and
// what the next start of the window restores.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/qt/korvalin_app.h"
#include "app/qt/main_frame.h"
#include "app/qt/search_form.h"
#include "app/qt/typing_limit.h"
#include "job/progress_sink.h"
#include "platform/browser_launcher.h"
#include "tests/support/faulty_environment.h"
#include "tests/support/scratch_environment.h"
#include "ui/window_placement.h"

using namespace korvalin;

namespace {

// Set by main before any case runs. init, stored and resultPages all find the profile and the
// folders through it.
test::ScratchEnvironment* scratch = nullptr;

// Records every page path before anything else. It then runs the onOpen hook, throws when failWith
// is set, hands the page to opener when there is one, and otherwise reports opened or failed by
// opens. Because the path is recorded first, a throwing open still counts in pages.
class RecordingLauncher : public BrowserLauncher {
public:
    PageOpening openPage(const std::string& path) override {
        pages.push_back(QString::fromStdString(path));
        if (onOpen) {
            onOpen();
        }
        if (failWith) {
            throw std::runtime_error(failWith);
        }
        if (opener) {
            return opener->openPage(path);
        }
        return opens ? PageOpening::opened() : PageOpening::failed();
    }
    std::vector<QString> pages;
    // Runs while the job still holds the form, so it can sample the buttons at the moment the page
    // is opened.
    std::function<void()> onOpen;
    // When set, its text becomes the message of the std::runtime_error thrown from openPage.
    const char* failWith = nullptr;
    bool opens = true;                        // false: the browser could not be started
    std::unique_ptr<BrowserLauncher> opener;  // when set, opens the pages
};

// Keeps each warning's text in order instead of showing a box, so a case can count warnings and
// compare their wording.
class RecordingWarnings : public WarningSink {
public:
    void showWarning(const std::string& text) override {
        texts.push_back(QString::fromStdString(text));
    }
    std::vector<QString> texts;
};

// One start of the program, with the browser and the warning boxes
// recorded, over an environment a test may make fail.
struct Session {
    // Waits for the window only when InitInstance succeeded, so a failed start leaves started
    // false without touching the frame.
    Session() {
        services.useBrowser(launcher);
        app = std::make_unique<CKorvalinApp>(services, &warnings);
        started = app->InitInstance();
        if (started) {
            started = QTest::qWaitForWindowExposed(&frame());
        }
    }
    CMainFrame& frame() const { return *app->mainFrame(); }
    CSearch& form() const { return *app->view(); }
    QString status() const { return frame().messagePane()->text(); }
    // Closes the window the way the user does and ends the program.
    void end() {
        frame().close();
        QTRY_VERIFY(!frame().isVisible());
        app.reset();
    }

    RecordingLauncher launcher;
    RecordingWarnings warnings;
    test::FaultyEnvironment services;
    std::unique_ptr<CKorvalinApp> app;
    bool started = false;
};

// Reads the key "section/name" from the INI settings file as a string. For example,
// stored("Patterns", "0") reads Patterns/0, and a missing key gives an empty string.
QString stored(const char* section, const char* name) {
    QSettings settings(scratch->settingsFile(), QSettings::IniFormat);
    return settings.value(QLatin1String(section) + QLatin1Char('/') + QLatin1String(name))
        .toString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types into a field as the user does: focus, select all, type.
void typeInto(QComboBox* combo, const QString& text) {
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClick(combo, Qt::Key_Backspace);
    QTest::keyClicks(combo, text);
}

// Runs `action` once, at the first event-queue drain after the job has set
// its progress bar (so while the job is in its loops).
void whenSearching(Session& session, std::function<void()> action) {
    auto armed = std::make_shared<bool>(true);
    QObject::connect(session.frame().progressBar(), &QProgressBar::valueChanged, &session.frame(),
                     [armed, action, &session](int value) {
                         if (*armed && value > 0) {
                             *armed = false;
                             QTimer::singleShot(0, &session.frame(), action);
                         }
                     });
}

// Result pages are written to the tmp folder as $RES$<digit>.html, so an empty list shows no page
// file was left behind.
QStringList resultPages() {
    return QDir(scratch->path("tmp")).entryList({QStringLiteral("$RES$*")}, QDir::Files);
}

}  // namespace

// QtTest runs init before each case below, so every case starts from an empty profile and empty
// folders.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstRunShowsDefaults();
    void keyboardSearchThenNextStartRestores();
    void stopOrCloseDuringLongSearch_data();
    void stopOrCloseDuringLongSearch();
    void mixedOperatorsWarn();
    void folderThatCannotBeListedWarnsAndSkippedItemsAreCounted();
    void emptyFieldsRecordHistoriesWithoutSearching();
    void historyPicksRestoreBoxes();
    void typingLimitsKeepWhatFitsAndSaySo();
    void folderChooserStartAndHomeShorthand();
    void onlyRealPicksSetBoxes();
    void addTitlesTickedDuringSearch();
    void failingSearchRestoresForm();
    void openerThatDecidesLaterIsWatched_data();
    void openerThatDecidesLaterIsWatched();
    void helpAndAboutBoxes();
    void settingsProblemIsSaidOnce();

private:
    // The data folder under the scratch area, set again by init for each case.
    QString data_;
};

void WindowTest::init() {
    // Every case starts from an empty profile and empty folders. The
    // program's save lock, which stays beside the settings, goes too: a test
    // that writes the settings through QSettings would take it for its own
    // lock and wait for it to go stale.
    QFile::remove(scratch->settingsFile());
    QFile::remove(scratch->settingsFile() + QStringLiteral(".lock"));
    // Both folders are emptied and made again, so files from an earlier case never enter this
    // case's search.
    for (const char* folder : {"tmp", "data"}) {
        QDir dir(scratch->path(folder));
        dir.removeRecursively();
        QDir().mkpath(dir.path());
    }
    data_ = scratch->path("data");
}

void WindowTest::firstRunShowsDefaults() {
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    for (QCheckBox* box : {form.ignoreCaseBox, form.wordBox, form.addTitlesBox, form.recurseBox}) {
        QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));
    }
    QCOMPARE(form.patternCombo->currentText(), QString());
    // With no folder stored the search starts in the home folder.
    QCOMPARE(form.folderCombo->currentText(), scratch->path("home"));
    // The home folder is only shown as text; the folder history is still empty.
    QCOMPARE(form.folderCombo->count(), 0);
    QCOMPARE(form.maskCombo->currentText(), QStringLiteral("*.htm; *.html; *.txt"));
    // On a first run the default masks are the mask list's only item.
    QCOMPARE(form.maskCombo->count(), 1);
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!form.stopButton->isEnabled());
    QCOMPARE(session.status(), QStringLiteral("Fill data and Start search"));
    QCOMPARE(session.frame().windowTitle(), QStringLiteral("Korvalin"));
    // The unlabelled pattern field says what it takes; every field explains
    // itself in a tooltip.
    const QString placeholder = form.patternCombo->lineEdit()->placeholderText();
    QVERIFY2(placeholder.contains(QLatin1Char('|')) && placeholder.contains(QLatin1Char('&')),
             qPrintable(placeholder));
    const QWidget* explained[] = {form.patternCombo, form.maskCombo, form.folderCombo,
                                  form.browseButton};
    for (const QWidget* field : explained) {
        QVERIFY2(!field->toolTip().isEmpty(), qPrintable(field->objectName()));
    }

    // The form's mnemonics win over the menu bar's: Alt+F is "&Files" every
    // time, never the "&File" menu; and a mnemonic is never typed.
    for (int press = 0; press < 2; ++press) {
        // Focus goes back to the pattern field on each press, so both presses start from the same
        // place.
        form.patternCombo->setFocus();
        QTest::keyClick(form.patternCombo, Qt::Key_F, Qt::AltModifier);
        QVERIFY(form.maskCombo->hasFocus());
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }
    // "&Directory" stands after the folder field: Alt+D moves to "...", the
    // control that follows the label, without opening the chooser.
    QTest::keyClick(form.maskCombo, Qt::Key_D, Qt::AltModifier);
    QVERIFY(form.browseButton->hasFocus());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(form.patternCombo->currentText(), QString());
    QCOMPARE(form.maskCombo->currentText(), QStringLiteral("*.htm; *.html; *.txt"));

    // A run without a search stores no page digit and the default masks
    // nowhere: nothing was used.
    session.end();
    QCOMPARE(stored("Settings", "BaseChar"), QString());
    QCOMPARE(stored("Files", "0"), QString());
    WindowPlacement placement;
    // The position is saved at the close even by a run that searched nothing.
    QCOMPARE(parseWindowPlacement(stored("Settings", "WindowPos").toStdString(), placement), 10);
}

void WindowTest::keyboardSearchThenNextStartRestores() {
    // Of these four files, a.txt needs Ignore Case for "Needle", c.txt needs Recurse, b.html holds
    // no match and d.dat is outside the masks. That leaves the "2 documents" checked below.
    writeFile(data_ + "/a.txt", "first line\nhas the Needle here\n");
    writeFile(data_ + "/b.html", "<title>B</title>no match\n");
    writeFile(data_ + "/sub/c.txt", "needle in a sub-folder\n");
    writeFile(data_ + "/sub/d.dat", "needle, but not a wanted name\n");
    QPoint position;
    {
        Session session;
        QVERIFY(session.started);
        CSearch& form = session.form();
        bool startDuring = true;
        bool stopDuring = false;
        // Samples the buttons when the page is opened, which happens while the job is still
        // running.
        session.launcher.onOpen = [&] {
            startDuring = form.startButton->isEnabled();
            stopDuring = form.stopButton->isEnabled();
        };

        typeInto(form.patternCombo, QStringLiteral("needle"));
        QTest::keyClick(form.patternCombo, Qt::Key_I, Qt::AltModifier);  // &Ignore Case
        QTRY_VERIFY(form.ignoreCaseBox->isChecked());
        QTest::keyClick(form.patternCombo, Qt::Key_R, Qt::AltModifier);  // &Recurse
        QTRY_VERIFY(form.recurseBox->isChecked());
        typeInto(form.folderCombo, data_);
        // Return in the folder field starts the search. The key press returns only after the
        // search has ended.
        QTest::keyClick(form.folderCombo, Qt::Key_Return);

        QCOMPARE(session.launcher.pages.size(), size_t(1));
        QVERIFY2(!startDuring && stopDuring, "START off and STOP on while the job runs");
        QVERIFY(form.startButton->isEnabled());
        QVERIFY(!form.stopButton->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(session.warnings.texts.empty());
        // A search that finishes and opens its page leaves the status pane empty.
        QCOMPARE(session.status(), QString());

        const QString page = QString::fromUtf8(readFile(session.launcher.pages[0]));
        // The first page of a fresh profile takes digit 1.
        QCOMPARE(QFileInfo(session.launcher.pages[0]).fileName(), QStringLiteral("$RES$1.html"));
        QVERIFY(page.contains(data_ + "/a.txt"));
        QVERIFY(page.contains(data_ + "/sub/c.txt"));
        QVERIFY(!page.contains(QStringLiteral("b.html")));
        QVERIFY(!page.contains(QStringLiteral("d.dat")));
        QVERIFY(page.contains(QStringLiteral("2 documents")));

        // The position compared later is read back from the window after the move, not taken from
        // the move's arguments.
        session.frame().move(120, 80);
        position = session.frame().pos();
        QTest::keyClick(form.patternCombo, Qt::Key_X, Qt::AltModifier);  // E&xit, Alt+X
        QTRY_VERIFY(!session.frame().isVisible());
        session.app.reset();
    }
    QCOMPARE(stored("Settings", "BaseChar"), QStringLiteral("1"));
    // With Ignore Case and Recurse ticked, the pattern and mask entries store 8 and the folder
    // entry stores 40. Only the folder entry carries Recurse's 32 on top.
    QCOMPARE(stored("Patterns", "0"), QStringLiteral("8,needle"));
    QCOMPARE(stored("Files", "0"), QStringLiteral("8,*.htm; *.html; *.txt"));
    QCOMPARE(stored("Directories", "0"), QStringLiteral("40,") + data_);
    WindowPlacement placement;
    QCOMPARE(parseWindowPlacement(stored("Settings", "WindowPos").toStdString(), placement), 10);
    QCOMPARE(QPoint(placement.left, placement.top), position);

    Session next;
    QVERIFY(next.started);
    CSearch& form = next.form();
    QCOMPARE(next.frame().pos(), position);
    QCOMPARE(form.patternCombo->currentText(), QStringLiteral("needle"));
    QCOMPARE(form.folderCombo->currentText(), data_);
    QCOMPARE(form.maskCombo->currentText(), QStringLiteral("*.htm; *.html; *.txt"));
    QVERIFY(form.ignoreCaseBox->isChecked());
    QVERIFY(form.recurseBox->isChecked());
    QVERIFY(!form.wordBox->isChecked());
    QVERIFY(!form.addTitlesBox->isChecked());
    // The stored digit carries on: the next page is number 2.
    QTest::keyClick(form.folderCombo, Qt::Key_Enter);
    QCOMPARE(next.launcher.pages.size(), size_t(1));
    QCOMPARE(QFileInfo(next.launcher.pages[0]).fileName(), QStringLiteral("$RES$2.html"));
    next.end();
    QCOMPARE(stored("Settings", "BaseChar"), QStringLiteral("2"));
}

// The first three ways only stop the job, so the window stays open. The last two also close it.
void WindowTest::stopOrCloseDuringLongSearch_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("STOP") << "stop" << false;
    QTest::newRow("Escape in a field") << "escape field" << false;
    QTest::newRow("Escape on a check box") << "escape box" << false;
    QTest::newRow("close box") << "close" << true;
    QTest::newRow("File > Exit") << "exit" << true;
}

void WindowTest::stopOrCloseDuringLongSearch() {
    QFETCH(QString, how);
    QFETCH(bool, closes);
    // 400 files make the search last long enough for the action to run while the job is still in
    // its loops.
    for (int i = 0; i < 400; ++i) {
        writeFile(data_ + QStringLiteral("/f%1.txt").arg(i), "some text without it\n");
    }
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    whenSearching(session, [&] {
        if (how == "stop") {
            QTest::mouseClick(form.stopButton, Qt::LeftButton);
        } else if (how.startsWith(QStringLiteral("escape"))) {
            QWidget* focus =
                how == "escape field" ? static_cast<QWidget*>(form.patternCombo) : form.wordBox;
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Escape);
        } else if (how == "close") {
            session.frame().close();
        } else {
            session.frame().exitAction()->trigger();
        }
    });
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, data_);
    // The click returns once the stopped job has ended.
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QVERIFY(session.launcher.pages.empty());
    QVERIFY(resultPages().isEmpty());
    QCOMPARE(session.status(), QStringLiteral("Search aborted..."));
    QCOMPARE(session.frame().progressBar()->value(), 0);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    if (closes) {
        // The close went through as soon as the job had ended.
        QTRY_VERIFY(!session.frame().isVisible());
        session.app.reset();
    } else {
        QVERIFY(session.frame().isVisible());
        QVERIFY(form.startButton->isEnabled());
        QVERIFY(!form.stopButton->isEnabled());
        session.end();
    }
    // The histories are recorded at START even though the search was aborted. 0 means no box was
    // ticked.
    QCOMPARE(stored("Patterns", "0"), QStringLiteral("0,needle"));
    QCOMPARE(stored("Directories", "0"), QStringLiteral("0,") + data_);
    QCOMPARE(stored("Settings", "BaseChar"), QString());  // no page took a digit
    // The position is saved on both paths, including a close during the search.
    QVERIFY(!stored("Settings", "WindowPos").isEmpty());
}

void WindowTest::mixedOperatorsWarn() {
    writeFile(data_ + "/a.txt", "x y z\n");
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    // A pattern with both an unescaped '|' and '&' is refused before any search starts.
    typeInto(form.patternCombo, QStringLiteral("x|y&z"));
    typeInto(form.folderCombo, data_);
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QCOMPARE(session.warnings.texts.size(), size_t(1));
    QCOMPARE(session.warnings.texts[0],
             QStringLiteral("'&' and '|' cannot be used concurrently !"));
    QVERIFY(session.launcher.pages.empty());
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!form.stopButton->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(session.status(), QStringLiteral("Fill data and Start search"));
    // The refused pattern still heads the history.
    QCOMPARE(form.patternCombo->itemText(0), QStringLiteral("x|y&z"));

    // An escaped operator is part of the pattern, so this one searches.
    typeInto(form.patternCombo, QStringLiteral("x|y\\&z"));
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    // The warning count stays at one, so the escaped pattern gave no new warning.
    QCOMPARE(session.warnings.texts.size(), size_t(1));
    QCOMPARE(session.launcher.pages.size(), size_t(1));
    session.end();
}

void WindowTest::folderThatCannotBeListedWarnsAndSkippedItemsAreCounted() {
    writeFile(data_ + "/a.txt", "needle\n");
    writeFile(data_ + "/mem.txt", "needle\n");
    Session session;
    QVERIFY(session.started);
    // Opens, but its first read fails.
    session.services.failReads("mem.txt", EIO);
    CSearch& form = session.form();
    const QString missing = data_ + "/missing";
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, missing);
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    // The warning names the folder and ends with the system's text for the error.
    QCOMPARE(session.warnings.texts.size(), size_t(1));
    QCOMPARE(session.warnings.texts[0], QStringLiteral("Cannot search the folder \"") + missing +
                                            QStringLiteral("\": No such file or directory"));
    QVERIFY(session.launcher.pages.empty());
    QCOMPARE(form.folderCombo->itemText(0), missing);  // the history is still recorded

    typeInto(form.folderCombo, data_);
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    // The unreadable file raises no warning box. The status line counts it instead.
    QCOMPARE(session.warnings.texts.size(), size_t(1));
    QCOMPARE(session.launcher.pages.size(), size_t(1));
    QCOMPARE(session.status(), QStringLiteral("1 file could not be searched"));
    session.end();
}

void WindowTest::emptyFieldsRecordHistoriesWithoutSearching() {
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    // Ignore Case and Add Titles are ticked here, which gives the 64 stored at the end.
    QTest::mouseClick(form.ignoreCaseBox, Qt::LeftButton);
    QTest::mouseClick(form.addTitlesBox, Qt::LeftButton);
    typeInto(form.folderCombo, data_);
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QVERIFY(session.launcher.pages.empty());
    QVERIFY(session.warnings.texts.empty());
    QCOMPARE(session.status(), QStringLiteral("Enter a text to search for"));
    // An empty pattern adds no history entry.
    QCOMPARE(form.patternCombo->count(), 0);
    QCOMPARE(form.folderCombo->itemText(0), data_);
    // The new mask entry stands above the default item, which has no entry.
    QCOMPARE(form.maskCombo->count(), 2);
    QCOMPARE(form.maskCombo->itemText(0), QStringLiteral("*.htm; *.html; *.txt"));
    QCOMPARE(form.maskCombo->itemText(1), QStringLiteral("*.htm; *.html; *.txt"));

    // Picking that default item leaves Add Titles as the user set it.
    QTest::mouseClick(form.addTitlesBox, Qt::LeftButton);
    QVERIFY(!form.addTitlesBox->isChecked());
    form.maskCombo->setFocus();
    // Down moves from the new entry at index 0 to the default item at index 1.
    QTest::keyClick(form.maskCombo, Qt::Key_Down);
    QCOMPARE(form.maskCombo->currentIndex(), 1);
    QVERIFY(!form.addTitlesBox->isChecked());

    // An empty mask field searches "*" and records it; an empty folder
    // field records the rest and searches nothing.
    typeInto(form.maskCombo, QString());
    typeInto(form.folderCombo, QString());
    typeInto(form.patternCombo, QStringLiteral("word"));
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QVERIFY(session.launcher.pages.empty());
    QCOMPARE(session.status(), QStringLiteral("Choose a folder to search"));
    // The empty mask field was recorded as "*".
    QCOMPARE(form.maskCombo->itemText(0), QStringLiteral("*"));
    QCOMPARE(form.patternCombo->itemText(0), QStringLiteral("word"));
    // The empty folder text adds no entry, so only the earlier folder stays.
    QCOMPARE(form.folderCombo->count(), 1);
    session.end();

    // Without a pattern the mask entry carries no pattern bits.
    QCOMPARE(stored("Files", "1"), QStringLiteral("64,*.htm; *.html; *.txt"));
    QCOMPARE(stored("Directories", "0"), QStringLiteral("64,") + data_);
    // The second search had a pattern and Ignore Case was still ticked, so the mask entry stores 8
    // here, where the first stored 64.
    QCOMPARE(stored("Files", "0"), QStringLiteral("8,*"));
    QCOMPARE(stored("Patterns", "0"), QStringLiteral("8,word"));
}

void WindowTest::historyPicksRestoreBoxes() {
    // 201 characters, longer than the folder field's 128-character typing limit.
    const QString longFolder = QStringLiteral("/") + QString(200, QLatin1Char('x'));
    {
        // The QSettings object goes out of scope, and so writes the file, before the session reads
        // it.
        QSettings settings(scratch->settingsFile(), QSettings::IniFormat);
        settings.setValue("Patterns/0", "0,alpha");
        settings.setValue("Patterns/1", "10,beta");
        settings.setValue("Files/0", "0,*.txt");
        settings.setValue("Files/1", "64,*.htm");
        settings.setValue("Directories/0", "0,/plain");
        settings.setValue("Directories/1", "32,/deep");
        settings.setValue("Directories/2", "0," + longFolder);
    }
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    for (QCheckBox* box : {form.ignoreCaseBox, form.wordBox, form.addTitlesBox, form.recurseBox}) {
        QVERIFY(!box->isChecked());
    }

    struct Pick {
        QComboBox* combo;
        QString text;
        std::vector<QCheckBox*> ticked;
    };
    // Each pick is one Down from the field's newest entry. Its stored value ticks its boxes and
    // leaves the boxes set by earlier picks as they are: beta's 10 ticks Ignore Case and Word,
    // *.htm adds Add Titles, and /deep adds Recurse.
    const Pick picks[] = {
        {form.patternCombo, QStringLiteral("beta"), {form.ignoreCaseBox, form.wordBox}},
        {form.maskCombo,
         QStringLiteral("*.htm"),
         {form.ignoreCaseBox, form.wordBox, form.addTitlesBox}},
        {form.folderCombo,
         QStringLiteral("/deep"),
         {form.ignoreCaseBox, form.wordBox, form.addTitlesBox, form.recurseBox}},
    };
    for (const Pick& pick : picks) {
        pick.combo->setFocus();
        QTest::keyClick(pick.combo, Qt::Key_Down);
        QCOMPARE(pick.combo->currentText(), pick.text);
        for (QCheckBox* box :
             {form.ignoreCaseBox, form.wordBox, form.addTitlesBox, form.recurseBox}) {
            const bool expected =
                std::find(pick.ticked.begin(), pick.ticked.end(), box) != pick.ticked.end();
            QVERIFY2(box->isChecked() == expected,
                     qPrintable(pick.text + QLatin1String(": ") + box->objectName()));
        }
    }

    // A click on Word counts like a click on the other boxes: a later pick
    // in another list does not undo it.
    QTest::mouseClick(form.wordBox, Qt::LeftButton);
    QVERIFY(!form.wordBox->isChecked());
    // Up goes back to /plain, stored with 0, which clears Recurse, while Word stays as the click
    // left it.
    QTest::keyClick(form.folderCombo, Qt::Key_Up);
    QCOMPARE(form.folderCombo->currentText(), QStringLiteral("/plain"));
    QVERIFY(!form.recurseBox->isChecked());
    QVERIFY(!form.wordBox->isChecked());

    // A stored text longer than the typing limit is shown whole.
    QTest::keyClick(form.folderCombo, Qt::Key_Down);
    QTest::keyClick(form.folderCombo, Qt::Key_Down);
    QCOMPARE(form.folderCombo->currentText(), longFolder);
    // Typing stops at the limit.
    typeInto(form.patternCombo, QString(140, QLatin1Char('p')));
    // Of the 140 typed characters only the first 128 are kept.
    QCOMPARE(form.patternCombo->currentText().size(), 128);
    session.end();
}

void WindowTest::onlyRealPicksSetBoxes() {
    writeFile(data_ + "/a.htm", "<title>A</title>Hello there\n");
    const QString recentFolder = data_ + QStringLiteral("/sub");
    QDir().mkpath(recentFolder);
    // Each field: the most recent entry was stored with its box ticked, the
    // older one with it clear.
    struct Field {
        // Pointers to CSearch members, so one table drives the same steps for each pair of field
        // and box.
        QComboBox* CSearch::*combo;
        QCheckBox* CSearch::*box;
        QString recent;
        QString older;
    };
    const Field fields[] = {
        {&CSearch::patternCombo, &CSearch::ignoreCaseBox, QStringLiteral("world"),
         QStringLiteral("Hello")},
        {&CSearch::maskCombo, &CSearch::addTitlesBox, QStringLiteral("*.txt"),
         QStringLiteral("*.htm")},
        {&CSearch::folderCombo, &CSearch::recurseBox, recentFolder, data_},
    };
    const QString ways[] = {QStringLiteral("Enter"), QStringLiteral("Tab, START"),
                            QStringLiteral("START")};
    // The settings file and its lock are removed before the histories are written again, so each
    // way starts from the same two entries per field.
    auto storeHistories = [&] {
        QFile::remove(scratch->settingsFile());
        QFile::remove(scratch->settingsFile() + QStringLiteral(".lock"));  // as in init()
        QSettings settings(scratch->settingsFile(), QSettings::IniFormat);
        settings.setValue("Patterns/0", "8,world");
        settings.setValue("Patterns/1", "0,Hello");
        settings.setValue("Files/0", "64,*.txt");
        settings.setValue("Files/1", "0,*.htm");
        settings.setValue("Directories/0", "32," + recentFolder);
        settings.setValue("Directories/1", "0," + data_);
    };
    for (const QString& way : ways) {
        storeHistories();
        Session session;
        QVERIFY(session.started);
        CSearch& form = session.form();
        // Typing an older entry's text, moving between the fields and
        // starting leave the boxes as the user has them.
        for (const Field& field : fields) {
            QVERIFY((form.*field.box)->isChecked());
            // Typing an older entry's text does not select that entry, so its cleared box is not
            // applied.
            typeInto(form.*field.combo, field.older);
        }
        QComboBox* last = form.folderCombo;
        if (way == QLatin1String("Enter")) {
            QTest::keyClick(last, Qt::Key_Return);
        } else {
            if (way == QLatin1String("Tab, START")) {
                QTest::keyClick(last, Qt::Key_Tab);
                QVERIFY(!last->hasFocus());
            }
            QTest::mouseClick(form.startButton, Qt::LeftButton);
        }
        for (const Field& field : fields) {
            QVERIFY2((form.*field.box)->isChecked(),
                     qPrintable(way + QLatin1String(": ") + (form.*field.box)->objectName()));
        }
        QCOMPARE(session.launcher.pages.size(), size_t(1));
        const QString page = QString::fromUtf8(readFile(session.launcher.pages[0]));
        QVERIFY2(page.contains(QStringLiteral("<TH>Title</TH>")), qPrintable(way));
        session.end();
        // All three boxes stayed ticked at START, so the pattern stores 8, the mask 8+64=72 and
        // the folder 8+32+64=104.
        QCOMPARE(stored("Patterns", "0"), QStringLiteral("8,Hello"));
        QCOMPARE(stored("Files", "0"), QStringLiteral("72,*.htm"));
        QCOMPARE(stored("Directories", "0"), QStringLiteral("104,") + data_);
    }

    // Real picks, also after typing: Up, Down and the wheel on the closed
    // field, and the drop-down list.
    storeHistories();
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    // The wheel event is sent straight to the field. An angle of 120 is one notch, with positive
    // values scrolling up and negative values down.
    auto wheel = [](QWidget* target, int angle) {
        const QPointF centre(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    for (const Field& field : fields) {
        QComboBox* combo = form.*field.combo;
        QCheckBox* box = form.*field.box;
        const QString name = combo->objectName();
        typeInto(combo, QStringLiteral("typed"));
        QTest::keyClick(combo, Qt::Key_Down);  // from typed text to the newest
        QCOMPARE(combo->currentText(), field.recent);
        QVERIFY2(box->isChecked(), qPrintable(name));
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), field.older);
        QVERIFY2(!box->isChecked(), qPrintable(name));
        wheel(combo, 120);  // up
        QCOMPARE(combo->currentText(), field.recent);
        QVERIFY2(box->isChecked(), qPrintable(name));
        typeInto(combo, QStringLiteral("other"));
        // Wheeling down from typed text lands on the newest entry, as Down does.
        wheel(combo, -120);
        QCOMPARE(combo->currentText(), field.recent);

        // The drop-down list is opened and used through its own view, so the pick goes through the
        // list.
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(combo->currentText(), field.older);
        QVERIFY2(!box->isChecked(), qPrintable(name));
    }
    session.end();
}

void WindowTest::typingLimitsKeepWhatFitsAndSaySo() {
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    const QString idle = QStringLiteral("Fill data and Start search");
    struct Field {
        QComboBox* combo;
        int limit;
        QString message;
    };
    const Field fields[] = {
        {form.patternCombo, 128, QStringLiteral("The search text is limited to 128 characters")},
        {form.maskCombo, 32, QStringLiteral("The file masks are limited to 32 characters")},
        {form.folderCombo, 128, QStringLiteral("The folder is limited to 128 characters")},
    };
    for (const Field& field : fields) {
        QComboBox* combo = field.combo;
        QLineEdit* edit = combo->lineEdit();
        // The field's validator is a TypingLimit; its refused signal is counted as the beeps.
        auto* limit = qobject_cast<const TypingLimit*>(edit->validator());
        QVERIFY(limit != nullptr);
        QSignalSpy beeps(const_cast<TypingLimit*>(limit), &TypingLimit::refused);
        const QString name = combo->objectName();

        typeInto(combo, QString(field.limit - 2, QLatin1Char('a')));
        QCOMPARE(session.status(), idle);
        // Three more keys: two fit, the third is refused with a beep.
        QTest::keyClicks(combo, QStringLiteral("bcd"));
        QCOMPARE(combo->currentText(), QString(field.limit - 2, QLatin1Char('a')) + "bc");
        QCOMPARE(beeps.count(), 1);
        QCOMPARE(session.status(), field.message);
        // Below the limit again, the pane shows what it showed before.
        QTest::keyClick(combo, Qt::Key_Backspace);
        QCOMPARE(session.status(), idle);

        // A paste inserts what fits, at the cursor.
        QGuiApplication::clipboard()->setText(QStringLiteral("123456"));
        edit->setCursorPosition(0);
        QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
        // After the Backspace the field holds limit-1 characters, for example 127 for the pattern.
        // Only "1" of "123456" fits, so it goes in at the cursor, the cursor moves to 1 and the
        // refusal beeps again.
        QCOMPARE(combo->currentText(),
                 QStringLiteral("1") + QString(field.limit - 2, QLatin1Char('a')) + "b");
        QCOMPARE(edit->cursorPosition(), 1);
        QCOMPARE(beeps.count(), 2);
        QCOMPARE(session.status(), field.message);
        // With everything selected the paste replaces the whole text. Six characters fit, so there
        // is no beep and the pane returns to its idle text.
        edit->selectAll();
        QTest::keyClick(combo, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(combo->currentText(), QStringLiteral("123456"));
        QCOMPARE(beeps.count(), 2);
        QVERIFY2(session.status() == idle, qPrintable(name));

        // Text the program puts there stays whole and makes no noise.
        const QString chosen = QStringLiteral("/") + QString(field.limit + 40, QLatin1Char('x'));
        combo->setEditText(chosen);
        QCOMPARE(combo->currentText(), chosen);
        QCOMPARE(beeps.count(), 2);
        // Clears the field, so the next field's checks start from an empty one.
        typeInto(combo, QString());
    }
    session.end();
}

void WindowTest::folderChooserStartAndHomeShorthand() {
    const QString home = scratch->path("home");
    writeFile(home + "/docs/a.txt", "a needle at home\n");
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();

    // Where "..." opens the chooser, for what the folder field holds.
    auto chooserStart = [&](const QString& field) {
        form.folderCombo->setEditText(field);
        QString seen;
        QTimer poll;
        // The chooser is modal, so the click blocks until it closes. The timer polls for the open
        // dialog, notes the folder it starts in and rejects it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        poll.start(10);
        QTest::mouseClick(form.browseButton, Qt::LeftButton);
        return seen;
    };
    // A folder that does not exist, an empty field and another user's "~" form all start the
    // chooser in the home folder.
    const struct {
        QString field;
        QString start;
    } cases[] = {
        {data_, data_},
        {QStringLiteral("~/docs"), home + "/docs"},
        {QStringLiteral("~"), home},
        {QString(), home},
        {data_ + "/no-such-folder", home},
        {QStringLiteral("~nobody/docs"), home},
    };
    for (const auto& c : cases) {
        QCOMPARE(chooserStart(c.field), c.start);
        QCOMPARE(form.folderCombo->currentText(), c.field);  // cancelled: unchanged
    }

    // A search in "~/docs" searches the home folder's docs; the history
    // keeps what was typed.
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, QStringLiteral("~/docs"));
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QCOMPARE(session.launcher.pages.size(), size_t(1));
    const QString page = QString::fromUtf8(readFile(session.launcher.pages[0]));
    QVERIFY2(page.contains(home + "/docs/a.txt"), qPrintable(page));
    session.end();
    // The history keeps "~/docs" as typed, not the expanded path.
    QCOMPARE(stored("Directories", "0"), QStringLiteral("0,~/docs"));
}

void WindowTest::addTitlesTickedDuringSearch() {
    for (int i = 0; i < 30; ++i) {
        // Names p00 to p29, each page with its own title and the word "needle".
        writeFile(data_ + QStringLiteral("/p%1.html").arg(i, 2, 10, QLatin1Char('0')),
                  "<html><head><title>Page Title " + QByteArray::number(i) +
                      "</title></head><body>needle</body></html>\n");
    }
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    // Add Titles is clicked once, while the job is running.
    whenSearching(session, [&] { QTest::mouseClick(form.addTitlesBox, Qt::LeftButton); });
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, data_);
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QVERIFY(form.addTitlesBox->isChecked());
    QCOMPARE(session.launcher.pages.size(), size_t(1));
    const QString page = QString::fromUtf8(readFile(session.launcher.pages[0]));
    // The box ticked during the job still gives the page its title column.
    QVERIFY(page.contains(QStringLiteral("<TH>Title</TH>")));
    QVERIFY(page.contains(QStringLiteral("Page Title 17")));
    // The flags stored at START did not change.
    session.end();
    // 0 is the value taken at START, before the box was ticked.
    QCOMPARE(stored("Files", "0"), QStringLiteral("0,*.htm; *.html; *.txt"));
}

void WindowTest::failingSearchRestoresForm() {
    writeFile(data_ + "/a.txt", "needle\n");
    Session session;
    QVERIFY(session.started);
    CSearch& form = session.form();
    // The launcher records the page and then throws with this text.
    session.launcher.failWith = "no memory left";
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, data_);
    QTest::mouseClick(form.startButton, Qt::LeftButton);

    QCOMPARE(session.launcher.pages.size(), size_t(1));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(form.startButton->isEnabled());
    QVERIFY(!form.stopButton->isEnabled());
    // The exception's text reaches the single warning, and the form is back to idle.
    QCOMPARE(session.warnings.texts.size(), size_t(1));
    QVERIFY(session.warnings.texts[0].contains(QStringLiteral("no memory left")));

    // A browser that cannot be started: the page stays, and the warning
    // says so and where it is.
    session.launcher.failWith = nullptr;
    // The launcher now reports a failed open instead of throwing.
    session.launcher.opens = false;
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QCOMPARE(session.launcher.pages.size(), size_t(2));
    QCOMPARE(session.warnings.texts.size(), size_t(2));
    QCOMPARE(session.warnings.texts[1],
             QStringLiteral("The result page could not be opened in a browser.\nIt is saved as ") +
                 session.launcher.pages[1]);
    // The page file is kept on disk at the path given in the warning.
    QVERIFY(QFileInfo(session.launcher.pages[1]).isFile());
    session.end();
    QCOMPARE(stored("Patterns", "0"), QStringLiteral("0,needle"));
}

void WindowTest::openerThatDecidesLaterIsWatched_data() {
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<bool>("fails");
    QTest::newRow("fails") << QByteArray("exit 4") << true;
    QTest::newRow("opens") << QByteArray("exit 0") << false;
}

// The opener runs on after START has returned; the window stays usable, and
// a failure is warned of, with the page's path, when the opener ends.
void WindowTest::openerThatDecidesLaterIsWatched() {
    QFETCH(QByteArray, ending);
    QFETCH(bool, fails);
    writeFile(data_ + "/a.txt", "needle\n");
    const QString opener = scratch->path("tmp") + QStringLiteral("/opener");
    // The script sleeps 1.5 s before ending with the row's exit code.
    writeFile(opener, "#!/bin/sh\nsleep 1.5\n" + ending + "\n");
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner));
    Session session;
    QVERIFY(session.started);
    // makeProgramLauncher runs the script; RecordingLauncher still records each page first.
    session.launcher.opener = makeProgramLauncher(opener.toStdString());
    CSearch& form = session.form();
    typeInto(form.patternCombo, QStringLiteral("needle"));
    typeInto(form.folderCombo, data_);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form.startButton, Qt::LeftButton);
    QVERIFY(clock.elapsed() < 1000);  // the window did not wait for the opener
    QCOMPARE(session.launcher.pages.size(), size_t(1));
    QVERIFY(session.warnings.texts.empty());
    QVERIFY(form.startButton->isEnabled());

    const QString unopened = QStringLiteral("The result page could not be opened in a browser");
    if (fails) {
        // The warning can only come once the script has ended, so the wait allows up to 8 s.
        QTRY_COMPARE_WITH_TIMEOUT(session.warnings.texts.size(), size_t(1), 8000);
        QCOMPARE(session.warnings.texts[0],
                 unopened + QStringLiteral(".\nIt is saved as ") + session.launcher.pages[0]);
        QCOMPARE(session.status(), unopened);
    } else {
        // Longer than the script's 1.5 s, so a late warning would have arrived by now.
        QTest::qWait(2500);
        QVERIFY(session.warnings.texts.empty());
        QVERIFY(session.status() != unopened);
    }
    session.end();
}

void WindowTest::helpAndAboutBoxes() {
    Session session;
    QVERIFY(session.started);
    QString helpText;
    QString aboutText;
    // Queued before the action is triggered because the box runs modally and blocks trigger. It
    // gathers the title and every label and plain-text edit, joined with '|', and then closes the
    // box.
    auto closeModal = [](QString& seen) {
        QTimer::singleShot(0, [&seen] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr) {
                return;
            }
            seen = box->windowTitle();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                seen += QLatin1Char('|') + label->text();
            }
            for (QWidget* w : box->findChildren<QWidget*>()) {
                if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
                    seen += QLatin1Char('|') + edit->toPlainText();
                    QVERIFY(edit->isReadOnly());
                }
            }
            box->close();
        });
    };
    closeModal(helpText);
    session.frame().helpAction()->trigger();
    // The help text starts with the box's title followed by the first label.
    QVERIFY(helpText.startsWith(QStringLiteral(
        "&Help|Korvalin performs full-text search on your files, generates results")));
    QVERIFY(
        helpText.contains(QStringLiteral("Check Word if you want to find only whole words. \n")));

    closeModal(aboutText);
    session.frame().aboutAction()->trigger();
    QVERIFY(aboutText.startsWith(QStringLiteral("About Korvalin|")));
    QVERIFY(aboutText.contains(QStringLiteral("|Korvalin Version 1.06")));
    session.end();
}

void WindowTest::settingsProblemIsSaidOnce() {
    // A file where the settings folder belongs: the settings can be neither
    // read nor saved.
    const QString folder = QFileInfo(scratch->settingsFile()).path();
    // A file where the settings folder should be, so every save and read of the settings meets a
    // path that is not a folder.
    QDir(folder).removeRecursively();
    writeFile(folder, "not a folder\n");
    writeFile(data_ + "/a.txt", "needle\n");
    {
        Session session;
        QVERIFY(session.started);
        CSearch& form = session.form();
        typeInto(form.patternCombo, QStringLiteral("needle"));
        typeInto(form.folderCombo, data_);
        for (int search = 0; search < 2; ++search) {
            QTest::mouseClick(form.startButton, Qt::LeftButton);
            QCOMPARE(session.launcher.pages.size(), size_t(search + 1));
        }
        session.end();
        // Said once, though every save failed: at the start, after each
        // search and at the close.
        QCOMPARE(session.warnings.texts.size(), size_t(1));
        const QString& text = session.warnings.texts[0];
        QVERIFY2(text.startsWith(scratch->settingsFile() + QStringLiteral(": ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Not a directory")), qPrintable(text));
    }
    // Puts a folder back where the settings belong.
    QFile::remove(folder);
    QDir().mkpath(folder);
}

int main(int argc, char** argv) {
    // The scratch environment is made before QApplication and outlives it, and scratch is set
    // before qExec runs any case.
    test::ScratchEnvironment environment;
    scratch = &environment;
    QApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
