// CKorvalinApp: starts the program. InitInstance opens the user's settings,
// creates the document, the main frame and the search form, fills the form
// from the stored histories, places and shows the window. The application
// owns all of them; the frame (with the form) goes before the document, and
// the settings store last.
//
// The services the form uses can be replaced before InitInstance (tests
// record the browser and the warnings instead of opening them).
// InitInstance returns false, showing nothing, when no settings store can
// be opened. A problem with the settings (at start, after a search took a
// page digit, or at close) is shown once per session.
#pragma once

#include <QObject>
#include <memory>

#include "platform/settings_store.h"
#include "ui/settings_warning.h"

namespace korvalin {

class BrowserLauncher;
class CKorvalinDoc;
class CMainFrame;
class CSearch;
class WarningSink;

class CKorvalinApp : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::unique_ptr<SettingsStore> settings;  // null: the user's settings
        BrowserLauncher* launcher = nullptr;      // null: the system's browser
        WarningSink* warnings = nullptr;          // null: message boxes
    };

    CKorvalinApp();
    explicit CKorvalinApp(Services services);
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
    std::unique_ptr<SettingsStore> settings_;
    BrowserLauncher* launcher_;
    WarningSink* warnings_;
    std::unique_ptr<CKorvalinDoc> document_;
    std::unique_ptr<CMainFrame> frame_;
    CSearch* view_ = nullptr;
    SettingsWarning settingsWarning_;
};

}  // namespace korvalin
