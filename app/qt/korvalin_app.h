// CKorvalinApp: starts the program. InitInstance opens the user's settings,
// creates the document, the main frame and the search form, fills the form
// from the stored histories, places and shows the window. The application
// owns all of them; the frame (with the form) goes before the document, and
// the settings store last.
//
// Everything it asks of the system (the settings store, the search's
// folders, files and page, the browser) goes through the environment it is
// given, which must outlive it; warnings go to message boxes unless a sink
// is given (tests record them). InitInstance returns false, showing
// nothing, when no settings store can be opened. A problem with the
// settings (at start, after a search took a page digit, or at close) is
// shown once per session.
#pragma once

#include <QObject>
#include <memory>

#include "platform/settings_store.h"
#include "ui/settings_warning.h"

namespace korvalin {

class CKorvalinDoc;
class CMainFrame;
class CSearch;
class Environment;
class WarningSink;

class CKorvalinApp : public QObject {
    Q_OBJECT
public:
    // `warnings` null: message boxes.
    explicit CKorvalinApp(Environment& environment, WarningSink* warnings = nullptr);
    ~CKorvalinApp() override;

    // True when the main window is up.
    bool InitInstance();
    void OnAbout();
    // Warns of a problem with the settings (once per session).
    void tellSettingsProblem();

    CMainFrame* mainFrame() const { return frame_.get(); }
    CSearch* view() const { return view_; }
    CKorvalinDoc* document() const { return document_.get(); }
    SettingsStore& settings() const { return *settings_; }

private:
    Environment& environment_;
    std::unique_ptr<SettingsStore> settings_;
    WarningSink* warnings_;
    std::unique_ptr<CKorvalinDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    CSearch* view_ = nullptr;
    SettingsWarning settingsWarning_;
};

}  // namespace korvalin
