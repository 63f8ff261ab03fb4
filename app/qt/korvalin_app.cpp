/*
 * Wires the program together. The constructor only makes sure the resources are loaded.
 * InitInstance opens the settings, then creates the document, the frame and the form, connects
 * their signals, places the window, fills the form and shows it. The destructor releases the frame
 * before the document.
 */
#include "app/qt/korvalin_app.h"

#include "app/qt/about_dialog.h"
#include "app/qt/main_frame.h"
#include "app/qt/resources.h"
#include "app/qt/search_form.h"
#include "platform/environment.h"
#include "platform/settings_store.h"
#include "ui/korvalin_doc.h"

namespace korvalin {

CKorvalinApp::CKorvalinApp(Environment& environment, WarningSink* warnings)
    : environment_(environment), warnings_(warnings) {
    ensureResources();
}

CKorvalinApp::~CKorvalinApp() {
    // The form refers to the document: the window goes first.
    frame_.reset();
    document_.reset();
}

bool CKorvalinApp::InitInstance() {
    settings_ = environment_.openSettings();
    // Nothing is created when the store cannot be opened.
    if (!settings_) {
        return false;
    }
    document_ = std::make_unique<CKorvalinDoc>();
    frame_ = std::make_unique<CMainFrame>(*settings_);
    // The form is a Qt child of the frame, so resetting frame_ deletes it as well.
    view_ = new CSearch(environment_, frame_.get());
    view_->setProgressSink(*frame_);
    if (warnings_ != nullptr) {
        view_->setWarningSink(*warnings_);
    }
    frame_->setView(view_);
    // This runs when the window closes; it captures this and uses the document and the settings.
    frame_->setCanCloseFrame([this] { return document_->CanCloseFrame(*settings_); });
    connect(frame_.get(), &CMainFrame::aboutRequested, this, &CKorvalinApp::OnAbout);

    // The settings are checked again after each search and after the frame saves them at close.
    connect(view_, &CSearch::searchFinished, this, &CKorvalinApp::tellSettingsProblem);
    connect(frame_.get(), &CMainFrame::settingsSaved, this, &CKorvalinApp::tellSettingsProblem);

    // The stored placement is applied before the first show.
    frame_->PreCreateWindow();
    view_->OnInitialUpdate(*document_, *settings_);
    frame_->show();
    tellSettingsProblem();
    return true;
}

void CKorvalinApp::tellSettingsProblem() {
    // Without a given sink, the form itself receives the warning.
    WarningSink& warnings = warnings_ != nullptr ? *warnings_ : *view_;
    settingsWarning_.tellOnce(*settings_, warnings);
}

void CKorvalinApp::OnAbout() {
    // The dialog lives on the stack, and exec blocks until it is closed.
    CAboutDialog about(frame_.get());
    about.exec();
}

}  // namespace korvalin
