// CSearch: the search form that fills the main window. Three editable
// combo boxes (patterns, file masks, start folder) backed by the document's
// history lists, four option check boxes, START, STOP and the folder button.
// What the handlers decide lives in SearchFormLogic; this class is its view
// over Qt widgets, and adds the widgets' own behaviour (layout, mnemonics,
// typing limits, the folder chooser, the help box). START runs one search
// job on this thread; the job drains the event queue, so STOP, the check
// boxes and the menus stay usable meanwhile.
//
// Ownership: every control is a Qt child of the form; the form owns its
// logic. The environment, the document, the progress sink and the warning
// sink are not owned and must outlive the form (or be replaced before they
// go).
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "job/progress_sink.h"
#include "ui/form_view.h"
#include "ui/search_form_logic.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace korvalin {

class CKorvalinDoc;
class ComboBoxControl;
class Environment;
class SettingsStore;
class TypingLimit;

class CSearch : public QWidget, public FormView {
    Q_OBJECT
public:
    // Searches, writes and opens its pages through `environment`.
    explicit CSearch(Environment& environment, QWidget* parent = nullptr);
    ~CSearch() override;

    // Where the form reports. The progress sink is the main frame; warnings
    // default to message boxes owned by the form.
    void setProgressSink(ProgressSink& progress) { logic_.setProgressSink(progress); }
    void setWarningSink(WarningSink& warnings) { warnings_ = &warnings; }

    // Fills the fields from the document's histories and the check boxes
    // from their most recent entries; reads the page name digit.
    void OnInitialUpdate(CKorvalinDoc& doc, SettingsStore& settings) {
        logic_.OnInitialUpdate(doc, settings);
    }
    SearchFormLogic& logic() { return logic_; }

    // The size that holds every control wholly, with the form's margins.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Handlers of the form's controls and of the Help menu command; all but
    // the folder button and Help are the logic's.
    void OnStart() { logic_.OnStart(); }
    void OnStop() { logic_.OnStop(); }
    void OnBrowse();
    void OnShowHelp();

    // FormView over the widgets. Warnings go to the warning sink when one
    // was set, else to a warning box captioned with the program's title.
    std::string fieldText(FormField field) const override;
    ComboBox& historyBox(FormField field) override;
    void setFieldText(FormField field, const std::string& text) override;
    bool boxChecked(FormBox box) const override;
    void setBoxChecked(FormBox box, bool checked) override;
    void enableButton(FormButton button, bool enabled) override;
    void setWaitCursor(bool on) override;
    void searchEnded() override { emit searchFinished(); }
    void closeWindowLater() override;
    void startOpenerTimer(int milliseconds) override;
    void showWarning(const std::string& text) override;

    // True from the moment START hands over to the search job until the job
    // has returned.
    bool isSearching() const { return logic_.isSearching(); }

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
    struct LimitedField {
        QComboBox* combo;
        TypingLimit* limit;
        QString message;
    };

    // The constructor's steps: the controls in tab order with their labels'
    // buddies and the history adapters; their placeholder and tool tips;
    // the fields' typing limits and their announcements; the handlers of
    // the buttons, boxes and history picks.
    void createControls();
    void describeControls();
    void limitFieldTyping();
    void connectHandlers();

    // Announces whether `combo` is at its limit (always after a refused edit).
    void updateLimitStatus(QComboBox* combo, bool refused);

    QCheckBox* checkBox(FormBox box) const;
    void layOutControls();
    // The control whose mnemonic is the Alt+letter of `event`, or null.
    QWidget* mnemonicTarget(const QKeyEvent* event) const;
    void activateMnemonic(QWidget* target);

    std::unique_ptr<ComboBoxControl> patternBox_;
    std::unique_ptr<ComboBoxControl> maskBox_;
    std::unique_ptr<ComboBoxControl> folderBox_;
    WarningSink* warnings_ = nullptr;
    SearchFormLogic logic_;

    std::vector<LimitedField> limitedFields_;
    QComboBox* limitShownFor_ = nullptr;  // the field whose limit is announced
    QSize requiredSize_;
};

}  // namespace korvalin
