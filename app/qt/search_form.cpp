#include "app/qt/search_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/qt/combo_box_control.h"
#include "app/qt/dialog_units.h"
#include "app/qt/help_dialog.h"
#include "app/qt/history_combo_box.h"
#include "app/qt/typing_limit.h"
#include "platform/home_folder.h"

namespace korvalin {

namespace {

HistoryComboBox* makeHistoryCombo(QWidget* parent, const char* name) {
    auto* combo = new HistoryComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    // Items keep the order the history gives them: no sorting, no insertion
    // on Enter, no inline completion that would change what was typed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    combo->setCompleter(nullptr);
    combo->setMaxVisibleItems(16);
    return combo;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(true);
    return button;
}

}  // namespace

CSearch::CSearch(Environment& environment, QWidget* parent)
    : QWidget(parent), logic_(*this, environment) {
    setObjectName(QStringLiteral("searchForm"));
    createControls();
    describeControls();
    limitFieldTyping();
    connectHandlers();
    stopButton->setEnabled(false);
    layOutControls();
    patternCombo->setFocus();
}

void CSearch::createControls() {
    // Created in tab order.
    patternCombo = makeHistoryCombo(this, "patternCombo");
    folderCombo = makeHistoryCombo(this, "folderCombo");
    folderLabel = new QLabel(QStringLiteral("&Directory"), this);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    browseButton = makeButton(this, "browseButton", QStringLiteral("..."));
    maskLabel = new QLabel(QStringLiteral("&Files"), this);
    maskLabel->setObjectName(QStringLiteral("maskLabel"));
    maskCombo = makeHistoryCombo(this, "maskCombo");
    ignoreCaseBox = makeCheckBox(this, "ignoreCaseBox", QStringLiteral("&Ignore Case"));
    addTitlesBox = makeCheckBox(this, "addTitlesBox", QStringLiteral("&Add Titles"));
    recurseBox = makeCheckBox(this, "recurseBox", QStringLiteral("&Recurse"));
    startButton = makeButton(this, "startButton", QStringLiteral("&START"));
    stopButton = makeButton(this, "stopButton", QStringLiteral("STOP"));
    wordBox = makeCheckBox(this, "wordBox", QStringLiteral("&Word"));

    folderLabel->setBuddy(browseButton);
    maskLabel->setBuddy(maskCombo);
    startButton->setDefault(true);

    const QList<QWidget*> tabOrder = {patternCombo,  folderCombo,  browseButton, maskCombo,
                                      ignoreCaseBox, addTitlesBox, recurseBox,   startButton,
                                      stopButton,    wordBox};
    for (int i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    patternBox_ = std::make_unique<ComboBoxControl>(patternCombo);
    maskBox_ = std::make_unique<ComboBoxControl>(maskCombo);
    folderBox_ = std::make_unique<ComboBoxControl>(folderCombo);
}

void CSearch::describeControls() {
    // What each field takes, for a first-time user.
    patternCombo->lineEdit()->setPlaceholderText(
        QStringLiteral("Text to find: join texts with | (any) or & (all)"));
    patternCombo->setToolTip(
        QStringLiteral("The text to search for, as typed. Join several texts with | to find the "
                       "files that hold any of them, or with & for the files that hold all of "
                       "them; \\| and \\& stand for the characters themselves."));
    maskCombo->setToolTip(
        QStringLiteral("The names of the files to search, such as *.htm; *.html; *.txt "
                       "(masks separated by ; or spaces; empty: every file)"));
    folderCombo->setToolTip(
        QStringLiteral("The folder to search in (~ is your home folder); tick Recurse to "
                       "search its sub-folders too"));
    browseButton->setToolTip(QStringLiteral("Choose the folder to search in"));
}

void CSearch::limitFieldTyping() {
    for (QComboBox* combo : {patternCombo, maskCombo, folderCombo}) {
        combo->installEventFilter(this);
    }
    const LimitedField limits[] = {
        {patternCombo, limitTyping(patternCombo->lineEdit(), kPatternTypingLimit),
         QStringLiteral("The search text is limited to %1 characters").arg(kPatternTypingLimit)},
        {maskCombo, limitTyping(maskCombo->lineEdit(), kMaskTypingLimit),
         QStringLiteral("The file masks are limited to %1 characters").arg(kMaskTypingLimit)},
        {folderCombo, limitTyping(folderCombo->lineEdit(), kFolderTypingLimit),
         QStringLiteral("The folder is limited to %1 characters").arg(kFolderTypingLimit)}};
    for (const LimitedField& field : limits) {
        limitedFields_.push_back(field);
        QComboBox* combo = field.combo;
        connect(field.limit, &TypingLimit::refused, this, [this, combo] {
            QApplication::beep();
            updateLimitStatus(combo, true);
        });
        connect(combo, &QComboBox::editTextChanged, this,
                [this, combo] { updateLimitStatus(combo, false); });
    }
}

void CSearch::connectHandlers() {
    connect(startButton, &QPushButton::clicked, this, &CSearch::OnStart);
    connect(stopButton, &QPushButton::clicked, this, &CSearch::OnStop);
    connect(browseButton, &QPushButton::clicked, this, &CSearch::OnBrowse);
    // Word takes the same handler as the other three, so that a later
    // history pick does not undo a click on it.
    for (QCheckBox* box : {addTitlesBox, recurseBox, ignoreCaseBox, wordBox}) {
        connect(box, &QCheckBox::clicked, this, [this] { logic_.OnOptionClicked(); });
    }
    // Picks made by the user only: neither items the program selects nor
    // typed text that equals an item (on Enter or a focus change) count.
    const std::pair<QComboBox*, void (SearchFormLogic::*)()> pickHandlers[] = {
        {folderCombo, &SearchFormLogic::OnSelChangeFolders},
        {patternCombo, &SearchFormLogic::OnSelChangePatterns},
        {maskCombo, &SearchFormLogic::OnSelChangeMasks}};
    for (const auto& [combo, handler] : pickHandlers) {
        connect(static_cast<HistoryComboBox*>(combo), &HistoryComboBox::picked, this,
                [this, handler = handler] { (logic_.*handler)(); });
    }
}

CSearch::~CSearch() = default;

void CSearch::layOutControls() {
    const DialogUnits units(font());
    enum Kind { kCombo, kText, kButton };
    struct Placement {
        QWidget* control;
        Kind kind;
        QRect rect;  // dialog units
    };
    const std::vector<Placement> table = {
        {patternCombo, kCombo, {7, 3, 121, 103}}, {folderCombo, kCombo, {6, 49, 121, 98}},
        {folderLabel, kText, {151, 51, 31, 9}},   {browseButton, kButton, {132, 48, 14, 14}},
        {maskLabel, kText, {133, 69, 15, 9}},     {maskCombo, kCombo, {6, 69, 121, 70}},
        {ignoreCaseBox, kText, {8, 32, 50, 13}},  {addTitlesBox, kText, {132, 19, 50, 13}},
        {recurseBox, kText, {132, 32, 50, 13}},   {startButton, kButton, {133, 3, 50, 14}},
        {stopButton, kButton, {153, 69, 29, 12}}, {wordBox, kText, {8, 19, 50, 13}},
    };

    std::vector<QRect> rects;
    for (const Placement& p : table) {
        QRect r = units.toPixels(p.rect.x(), p.rect.y(), p.rect.width(), p.rect.height());
        if (p.kind == kCombo) {
            // The template's height includes the drop-down list; the closed
            // box is as tall as the style makes it.
            r.setHeight(p.control->sizeHint().height());
        }
        rects.push_back(r);
    }
    // A label or check box whose text is wider than its cell grows to the
    // right as far as the next control on its row allows.
    const int gap = std::max(2, units.toPixelsX(1));
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].kind != kText) {
            continue;
        }
        QRect& r = rects[i];
        int right = r.left() + table[i].control->sizeHint().width() - 1;
        if (right <= r.right()) {
            continue;
        }
        for (size_t j = 0; j < table.size(); ++j) {
            const QRect& o = rects[j];
            const bool sameRow = o.top() <= r.bottom() && o.bottom() >= r.top();
            if (j != i && sameRow && o.left() > r.left()) {
                right = std::min(right, o.left() - gap);
            }
        }
        r.setRight(std::max(r.right(), right));
    }

    QRect bounds;
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].control->setGeometry(rects[i]);
        bounds |= rects[i];
    }
    requiredSize_ =
        QSize(bounds.right() + 1 + units.toPixelsX(7), bounds.bottom() + 1 + units.toPixelsY(4));
}

QSize CSearch::sizeHint() const {
    return requiredSize_;
}

std::string CSearch::fieldText(FormField field) const {
    const QComboBox* combo = field == FormField::kPatterns ? patternCombo
                             : field == FormField::kMasks  ? maskCombo
                                                           : folderCombo;
    return combo->currentText().toStdString();
}

ComboBox& CSearch::historyBox(FormField field) {
    return field == FormField::kPatterns ? *patternBox_
           : field == FormField::kMasks  ? *maskBox_
                                         : *folderBox_;
}

void CSearch::setFieldText(FormField field, const std::string& text) {
    QComboBox* combo = field == FormField::kPatterns ? patternCombo
                       : field == FormField::kMasks  ? maskCombo
                                                     : folderCombo;
    combo->setEditText(QString::fromStdString(text));
}

QCheckBox* CSearch::checkBox(FormBox box) const {
    switch (box) {
        case FormBox::kIgnoreCase:
            return ignoreCaseBox;
        case FormBox::kWord:
            return wordBox;
        case FormBox::kAddTitles:
            return addTitlesBox;
        case FormBox::kRecurse:
            break;
    }
    return recurseBox;
}

bool CSearch::boxChecked(FormBox box) const {
    return checkBox(box)->isChecked();
}

void CSearch::setBoxChecked(FormBox box, bool checked) {
    checkBox(box)->setChecked(checked);
}

void CSearch::enableButton(FormButton button, bool enabled) {
    (button == FormButton::kStart ? startButton : stopButton)->setEnabled(enabled);
}

void CSearch::setWaitCursor(bool on) {
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CSearch::closeWindowLater() {
    // Queued, so that the START handler has fully returned first.
    QTimer::singleShot(0, window(), &QWidget::close);
}

void CSearch::startOpenerTimer(int milliseconds) {
    // Owned by the form: a timer still due when the form goes never fires.
    QTimer::singleShot(milliseconds, this, [this] { logic_.OnOpenerTimer(); });
}

void CSearch::updateLimitStatus(QComboBox* combo, bool refused) {
    const auto field = std::find_if(limitedFields_.begin(), limitedFields_.end(),
                                    [combo](const LimitedField& f) { return f.combo == combo; });
    if (field == limitedFields_.end()) {
        return;
    }
    // Only the field being typed in speaks; texts the program puts into the
    // others (at START, for instance) do not.
    const bool reached =
        refused || (combo->hasFocus() && combo->currentText().size() >= field->limit->limit());
    if (reached && (refused || limitShownFor_ != combo)) {
        limitShownFor_ = combo;
        emit typingLimitReached(field->message);
    } else if (!reached && limitShownFor_ == combo) {
        limitShownFor_ = nullptr;
        emit typingLimitLeft();
    }
}

void CSearch::showWarning(const std::string& text) {
    if (warnings_ != nullptr) {
        warnings_->showWarning(text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvalin"), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    // A path in the text can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void CSearch::browseForFolder(QString& result) {
    // The chooser starts at the folder in the field when there is one, else
    // in the home folder (never in the program's working folder).
    QString start =
        QString::fromStdString(expandHomeFolder(folderCombo->currentText().toStdString()));
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        const std::string home = homeFolder();
        start = home.empty() ? QDir::homePath() : QString::fromStdString(home);
    }
    const QString picked = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose Directory"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (!picked.isEmpty()) {
        result = picked;
    }
}

void CSearch::OnBrowse() {
    QString path;
    browseForFolder(path);
    if (!path.isEmpty()) {
        folderCombo->setEditText(path);
    }
}

void CSearch::OnShowHelp() {
    // Owned by the main window, so it opens centred over it.
    CHelpDialog dialog(window());
    dialog.exec();
}

QWidget* CSearch::mnemonicTarget(const QKeyEvent* event) const {
    if (event->modifiers() != Qt::AltModifier || event->key() < Qt::Key_A ||
        event->key() > Qt::Key_Z) {
        return nullptr;
    }
    const QKeySequence pressed(Qt::ALT | Qt::Key(event->key()));
    const std::pair<QWidget*, QString> mnemonics[] = {{folderLabel, folderLabel->text()},
                                                      {maskLabel, maskLabel->text()},
                                                      {ignoreCaseBox, ignoreCaseBox->text()},
                                                      {addTitlesBox, addTitlesBox->text()},
                                                      {recurseBox, recurseBox->text()},
                                                      {startButton, startButton->text()},
                                                      {wordBox, wordBox->text()}};
    for (const auto& [control, text] : mnemonics) {
        if (QKeySequence::mnemonic(text) == pressed) {
            return control;
        }
    }
    return nullptr;
}

bool CSearch::event(QEvent* event) {
    // The form's own mnemonics come before the menu bar's (Alt+F is both
    // "&Files" and the "&File" menu): the key is claimed here, so that it
    // arrives as a key press instead of a shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        mnemonicTarget(static_cast<QKeyEvent*>(event)) != nullptr) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool CSearch::eventFilter(QObject* watched, QEvent* event) {
    // A claimed mnemonic must not reach the fields, which would type it;
    // nor Escape during a search, which stops it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QWidget* target = mnemonicTarget(key)) {
            activateMnemonic(target);
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            logic_.isSearching()) {
            logic_.OnStop();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSearch::activateMnemonic(QWidget* target) {
    if (auto* label = qobject_cast<QLabel*>(target)) {
        // A label's key moves to the control that follows it in the form's
        // template: "&Directory" to "...", "&Files" to the mask field.
        label->buddy()->setFocus(Qt::ShortcutFocusReason);
    } else if (target->isEnabled()) {
        target->setFocus(Qt::ShortcutFocusReason);
        static_cast<QAbstractButton*>(target)->click();
    }
}

void CSearch::keyPressEvent(QKeyEvent* event) {
    if (QWidget* target = mnemonicTarget(event)) {
        activateMnemonic(target);
        event->accept();
        return;
    }
    // Escape during a search stops it, as STOP does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (logic_.isSearching()) {
            logic_.OnStop();
        }
        event->accept();
        return;
    }
    // Enter that no control took starts a search, as the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (startButton->isEnabled()) {
            startButton->click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace korvalin
