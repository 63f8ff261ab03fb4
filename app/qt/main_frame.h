// CMainFrame: the main window. A fixed-size frame titled "Korvalin" with the
// menu, the search form as its client area and a status bar whose message
// pane and progress bar report the running search (ProgressSink).
//
// Ownership: the form, the status bar and the actions are Qt children of the
// frame. The settings store is not owned and must outlive the frame. Closing
// while a search runs stops the search and closes as soon as it has ended.
#pragma once

#include <QMainWindow>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "job/progress_sink.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;

namespace korvalin {

class CSearch;
class SearchFormLogic;
class SettingsStore;

class CMainFrame : public QMainWindow, public ProgressSink {
    Q_OBJECT
public:
    explicit CMainFrame(SettingsStore& settings, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Makes `view` the client area and fixes the window's size around it.
    void setView(CSearch* view);
    CSearch* view() const { return view_; }

    // Runs when the window is about to close (after any search has ended),
    // before the placement is saved; false keeps the window open.
    void setCanCloseFrame(std::function<bool()> canClose) { canClose_ = std::move(canClose); }

    // Moves the window to the stored placement when it is usable.
    void PreCreateWindow();
    // Writes the placement to "Settings" / "WindowPos".
    void savePlacement();

    // ProgressSink
    void showStatus(const std::string& text) override;
    void setProgressRange(std::int64_t upper) override;
    void setProgressPos(std::int64_t position) override;
    void drainMessages() override;
    // The window tells of skipped items through the job's closing status and
    // the page's list of them, not one by one.
    void skipped(const std::string& path, const std::string& reason) override;
    // Shows the count and drains, at most every kWalkDrainMilliseconds.
    void walking(std::int64_t filesFound) override;

    // The idle pass: brings the menu's command states up to date.
    void updateCommandStates();

    QLabel* messagePane() const { return messagePane_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QAction* exitAction() const { return exitAction_; }
    QAction* statusBarAction() const { return statusBarAction_; }
    QAction* linesAction() const { return linesAction_; }
    QAction* regexAction() const { return regexAction_; }
    // View > Keep an Index; null in a build without the index.
    QAction* indexAction() const { return indexAction_; }
    QAction* helpAction() const { return helpAction_; }
    QAction* aboutAction() const { return aboutAction_; }

signals:
    void aboutRequested();
    // Sent on close, once the settings were saved (or failed to be).
    void settingsSaved();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addViewChoice(QMenu* view, const QString& text, const QString& tip, bool checked,
                           int SearchFormLogic::*state);
    void createMenus();
    void createStatusBar();

    SettingsStore& settings_;
    CSearch* view_ = nullptr;
    std::function<bool()> canClose_;
    QLabel* messagePane_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* statusBarAction_ = nullptr;
    QAction* linesAction_ = nullptr;  // View > Matching Lines, stored at close
    QAction* regexAction_ = nullptr;  // View > Regular Expressions, stored at close
    QAction* indexAction_ = nullptr;  // View > Keep an Index, stored at close
    QAction* helpAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QString limitMessage_;     // the typing-limit message shown, if any
    QString textBeforeLimit_;  // what the pane showed before it
    std::int64_t progressUpper_ = 0;
    std::chrono::steady_clock::time_point lastWalkDrain_;
    bool closed_ = false;
};

}  // namespace korvalin
