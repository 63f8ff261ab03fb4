// CSearch: the search form that fills the main window. Three editable
// combo boxes (patterns, file masks, start folder) backed by the document's
// history lists, four option check boxes, START, STOP and the folder button.
// START runs one search job on this thread; the job drains the event queue,
// so STOP, the check boxes and the menus stay usable meanwhile.
//
// Ownership: every control is a Qt child of the form. The document, the
// progress sink, the warning sink and the browser launcher are not owned and
// must outlive the form (or be replaced before they go).
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/stop_token.h"
#include "job/progress_sink.h"
#include "job/search_flags.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace korvalin {

class BrowserLauncher;
class CKorvalinDoc;
class QtComboBox;
class SettingsStore;
class TypingLimit;

class CSearch : public QWidget, public WarningSink {
    Q_OBJECT
public:
    explicit CSearch(QWidget* parent = nullptr);
    ~CSearch() override;

    // Where the form reports and what it searches with. The progress sink is
    // the main frame; warnings default to message boxes owned by the form
    // and the launcher to the system's browser.
    void setProgressSink(ProgressSink& progress) { progress_ = &progress; }
    void setWarningSink(WarningSink& warnings) { warnings_ = &warnings; }
    void setBrowserLauncher(BrowserLauncher& launcher) { launcher_ = &launcher; }

    // Fills the fields from the document's histories and the check boxes
    // from their most recent entries; reads the page name digit.
    void OnInitialUpdate(CKorvalinDoc& doc, SettingsStore& settings);

    // The size that holds every control wholly, with the form's margins.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // true: the check-box members take the boxes' states;
    // false: the boxes show the members.
    void UpdateData(bool saveAndValidate);

    // Handlers of the form's controls and of the Help menu command.
    void OnStart();
    void OnStop();
    void OnBrowse();
    void OnOptionClicked();
    void OnShowHelp();
    void OnSelChangePatterns();
    void OnSelChangeMasks();
    void OnSelChangeFolders();

    // WarningSink: a warning box captioned with the program's title.
    void showWarning(const std::string& text) override;

    // True from the moment START hands over to the search job until the job
    // has returned.
    bool isSearching() const { return searching_; }

    // Shows a directories-only chooser, opened at the folder in the folder
    // field ("~" read as the home folder) when it exists, else at the home
    // folder; a picked folder replaces `result`, cancelling leaves it as it
    // was.
    virtual void browseForFolder(QString& result);

    // Controls, for the frame and for tests.
    QComboBox* patternCombo = nullptr;
    QComboBox* maskCombo = nullptr;
    QComboBox* folderCombo = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* browseButton = nullptr;
    QCheckBox* ignoreCaseBox = nullptr;
    QCheckBox* recurseBox = nullptr;
    QCheckBox* addTitlesBox = nullptr;
    QCheckBox* wordBox = nullptr;
    QLabel* folderLabel = nullptr;
    QLabel* maskLabel = nullptr;

    // Check-box members, 0 or 1.
    int ignoreCaseState = 0;
    int recurseState = 0;
    int addTitlesState = 0;
    int wordState = 0;

    std::string expressionText;
    SearchFlags searchFlags = 0;
    StopToken stopToken;  // set by STOP, asked by the running job
    CKorvalinDoc* document = nullptr;

signals:
    // Emitted when a search job started by START has returned.
    void searchFinished();
    // The field being typed in has reached its typing limit; `message` says
    // the limit. typingLimitLeft follows when its text is shorter again.
    void typingLimitReached(const QString& message);
    void typingLimitLeft();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class SearchingState;
    struct LimitedField {
        QComboBox* combo;
        TypingLimit* limit;
        const char* message;
    };

    // Announces whether `combo` is at its limit (always after a refused edit).
    void updateLimitStatus(QComboBox* combo, bool refused);

    void layOutControls();
    // The control whose mnemonic is the Alt+letter of `event`, or null.
    QWidget* mnemonicTarget(const QKeyEvent* event) const;
    void activateMnemonic(QWidget* target);
    // Flags of entry `index` of a history, or false when no entry stands
    // behind that combo-box item.
    bool historyFlags(const QComboBox* combo, int index, SearchFlags& flags) const;

    std::unique_ptr<QtComboBox> patternBox_;
    std::unique_ptr<QtComboBox> maskBox_;
    std::unique_ptr<QtComboBox> folderBox_;
    ProgressSink* progress_ = nullptr;
    WarningSink* warnings_ = this;
    BrowserLauncher* launcher_;

    std::vector<LimitedField> limitedFields_;
    QComboBox* limitShownFor_ = nullptr;  // the field whose limit is announced
    QSize requiredSize_;
    bool searching_ = false;
};

}  // namespace korvalin
