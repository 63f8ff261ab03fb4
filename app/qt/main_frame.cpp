#include "app/qt/main_frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>
#include <limits>

#include "app/qt/resources.h"
#include "app/qt/search_form.h"
#include "job/search_job.h"
#include "platform/settings_store.h"
#include "ui/regex_choice.h"
#include "ui/show_lines.h"
#include "ui/use_index.h"
#include "ui/window_placement.h"

namespace korvalin {

namespace {

constexpr int kWindowWidth = 390;
constexpr int kWindowHeight = 240;
// The bar's own steps when the job's range does not fit in an int.
constexpr int kScaledSteps = 1000000;
// Upper bound on queue passes in one drain, so that a timer that keeps
// re-arming itself cannot hold the search forever.
constexpr int kMaxDrainPasses = 64;

const char kIdlePrompt[] = "Fill data and Start search";

}  // namespace

CMainFrame::CMainFrame(SettingsStore& settings, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QStringLiteral("Korvalin"));
    setWindowIcon(applicationIcon());
    createMenus();
    createStatusBar();
    setFixedSize(kWindowWidth, kWindowHeight);
}

CMainFrame::~CMainFrame() = default;

// A checkable View item for one of the form's choices: checked as stored,
// and each toggle passes on to the form's state.
QAction* CMainFrame::addViewChoice(QMenu* view, const QString& text, const QString& tip,
                                   bool checked, int SearchFormLogic::*state) {
    QAction* action = view->addAction(text);
    action->setCheckable(true);
    action->setChecked(checked);
    action->setStatusTip(tip);
    connect(action, &QAction::toggled, this, [this, state](bool on) {
        if (view_ != nullptr) {
            view_->logic().*state = on ? 1 : 0;
        }
    });
    return action;
}

void CMainFrame::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // F10 opens the first menu, as on other desktops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this, file] { menuBar()->setActiveAction(file->menuAction()); });
    exitAction_ = file->addAction(QStringLiteral("E&xit\tAlt+X"));
    exitAction_->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    exitAction_->setStatusTip(QStringLiteral("Quit the application; prompts to save documents"));
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    statusBarAction_ = view->addAction(QStringLiteral("&Status Bar"));
    statusBarAction_->setCheckable(true);
    statusBarAction_->setChecked(true);
    statusBarAction_->setStatusTip(QStringLiteral("Show or hide the status bar"));
    connect(statusBarAction_, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
    linesAction_ =
        addViewChoice(view, QStringLiteral("Matching &Lines"),
                      QStringLiteral("Show each file's matching lines on the result page"),
                      readShowLines(settings_), &SearchFormLogic::showLinesState);
    regexAction_ =
        addViewChoice(view, QStringLiteral("Regular &Expressions"),
                      QStringLiteral("Search for regular expressions instead of fixed strings"),
                      readRegularExpressions(settings_), &SearchFormLogic::regexState);
    // A pick from the pattern history sets the mode the entry was searched in.
    connect(view, &QMenu::aboutToShow, this, [this] {
        if (view_ != nullptr) {
            regexAction_->setChecked(view_->logic().regexState != 0);
        }
    });

#if KORVALIN_INDEX
    indexAction_ = addViewChoice(
        view, QStringLiteral("Keep an &Index"),
        QStringLiteral("Keep an index of the start folder so that repeat searches read less"),
        readUseIndex(settings_), &SearchFormLogic::useIndexState);
#endif

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    helpAction_ = help->addAction(QStringLiteral("&Help"));
    helpAction_->setStatusTip(QStringLiteral("Help"));
    aboutAction_ = help->addAction(QStringLiteral("&About Korvalin..."));
    connect(aboutAction_, &QAction::triggered, this, &CMainFrame::aboutRequested);

    // A menu's status tips cover the pane while it is open; once it closes,
    // the pane shows again what it held (the prompt, the search's last text).
    for (QMenu* menu : {file, view, help}) {
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar()->clearMessage(); });
    }
}

void CMainFrame::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    messagePane_ = new QLabel(QString::fromLatin1(kIdlePrompt), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    bar->addWidget(messagePane_, 1);
    progressBar_ = new QProgressBar(bar);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedSize(180, 16);
    progressBar_->setRange(0, 1);
    progressBar_->setValue(0);
    bar->addPermanentWidget(progressBar_);
}

void CMainFrame::setView(CSearch* view) {
    view_ = view;
    view->logic().showLinesState = linesAction_->isChecked() ? 1 : 0;
    view->logic().regexState = regexAction_->isChecked() ? 1 : 0;
    if (indexAction_ != nullptr) {
        view->logic().useIndexState = indexAction_->isChecked() ? 1 : 0;
    }
    setCentralWidget(view);
    connect(helpAction_, &QAction::triggered, view, &CSearch::OnShowHelp);
    // A limit message stands in the pane while a field is at its limit, then
    // the text it covered comes back (unless something else was shown since).
    connect(view, &CSearch::typingLimitReached, this, [this](const QString& message) {
        if (limitMessage_.isEmpty()) {
            textBeforeLimit_ = messagePane_->text();
        }
        limitMessage_ = message;
        showStatus(message.toStdString());
    });
    connect(view, &CSearch::typingLimitLeft, this, [this] {
        if (!limitMessage_.isEmpty() && messagePane_->text() == limitMessage_) {
            showStatus(textBeforeLimit_.toStdString());
        }
        limitMessage_.clear();
    });
    // The fixed size holds the whole form above the status bar, whatever the
    // font makes of the form's dialog units.
    const QSize form = view->sizeHint();
    const int width = std::max(kWindowWidth, form.width());
    const int height = std::max(kWindowHeight, menuBar()->sizeHint().height() + form.height() +
                                                   statusBar()->sizeHint().height());
    setFixedSize(width, height);
}

void CMainFrame::PreCreateWindow() {
    const std::string stored = settings_.readString("Settings", "WindowPos");
    WindowPlacement placement;
    if (parseWindowPlacement(stored, placement) != 10) {
        return;  // the system places the window
    }
    // Use the position only where the title bar would be on some screen.
    const int titleHeight = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight), 16);
    const QRect titleBar(placement.left, placement.top, width(), titleHeight);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(titleBar)) {
            move(placement.left, placement.top);
            return;
        }
    }
}

void CMainFrame::savePlacement() {
    const QRect frame = frameGeometry();
    WindowPlacement placement;
    placement.showCommand = isMinimized() ? 2 : 1;
    placement.left = frame.left();
    placement.top = frame.top();
    placement.right = frame.left() + frame.width();
    placement.bottom = frame.top() + frame.height();
    settings_.writeString("Settings", "WindowPos", formatWindowPlacement(placement));
}

void CMainFrame::showStatus(const std::string& text) {
    messagePane_->setText(QString::fromStdString(text));
    messagePane_->repaint();
}

void CMainFrame::setProgressRange(std::int64_t upper) {
    progressUpper_ = std::max<std::int64_t>(upper, 0);
    if (progressUpper_ == 0) {
        // An empty range would turn the bar into a busy indicator.
        progressBar_->setRange(0, 1);
    } else if (progressUpper_ <= std::numeric_limits<int>::max()) {
        progressBar_->setRange(0, static_cast<int>(progressUpper_));
    } else {
        progressBar_->setRange(0, kScaledSteps);
    }
    progressBar_->setValue(0);
}

void CMainFrame::setProgressPos(std::int64_t position) {
    const std::int64_t clamped = std::clamp<std::int64_t>(position, 0, progressUpper_);
    if (progressUpper_ <= std::numeric_limits<int>::max()) {
        progressBar_->setValue(static_cast<int>(clamped));
    } else {
        const long double share = static_cast<long double>(clamped) / progressUpper_;
        progressBar_->setValue(static_cast<int>(share * kScaledSteps));
    }
}

void CMainFrame::drainMessages() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    for (int pass = 0; pass < kMaxDrainPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher == nullptr || !dispatcher->processEvents(QEventLoop::AllEvents)) {
            break;
        }
    }
    updateCommandStates();
}

void CMainFrame::skipped(const std::string& /*path*/, const std::string& /*reason*/) {}

void CMainFrame::walking(std::int64_t filesFound) {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastWalkDrain_ < std::chrono::milliseconds(kWalkDrainMilliseconds)) {
        return;
    }
    showStatus(walkStatusText(filesFound));
    drainMessages();
    lastWalkDrain_ = std::chrono::steady_clock::now();
}

void CMainFrame::updateCommandStates() {
    const bool shown = !statusBar()->isHidden();
    if (statusBarAction_->isChecked() != shown) {
        statusBarAction_->setChecked(shown);
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (view_ != nullptr && !view_->logic().OnCloseRequested()) {
        // A search runs: it is being stopped, and the form closes the
        // window once it has ended.
        event->ignore();
        return;
    }
    if (canClose_ && !canClose_()) {
        event->ignore();
        return;
    }
    savePlacement();
    writeShowLines(settings_, linesAction_->isChecked());
    writeRegularExpressions(
        settings_, view_ != nullptr ? view_->logic().regexState != 0 : regexAction_->isChecked());
    if (indexAction_ != nullptr) {
        writeUseIndex(settings_, indexAction_->isChecked());
    }
    settings_.sync();
    emit settingsSaved();
    closed_ = true;
    event->accept();
}

}  // namespace korvalin
