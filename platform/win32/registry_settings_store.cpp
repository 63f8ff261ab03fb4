// The settings store on Windows: the registry key HKCU\Software\Mivu\Korvalin
// through QSettings' native format. Writes wait in memory until sync(), as on
// POSIX; the registry has no file that could be damaged.
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <utility>

#include "platform/settings_store.h"

namespace korvalin {
namespace {

class QtSettingsStore final : public SettingsStore {
public:
    explicit QtSettingsStore(std::unique_ptr<QSettings> settings)
        : settings_(std::move(settings)) {}
    ~QtSettingsStore() override { sync(); }

    std::string readString(const std::string& section, const std::string& name,
                           const std::string& fallback) override {
        std::string key = section + '/' + name;
        auto waiting = pending_.find(key);
        if (waiting != pending_.end()) {
            return waiting->second;
        }
        QVariant value = settings_->value(QString::fromStdString(key));
        if (!value.isValid()) {
            return fallback;
        }
        if (value.typeId() == QMetaType::QStringList) {
            return value.toStringList().join(QLatin1Char(',')).toStdString();
        }
        return value.toString().toStdString();
    }

    bool writeString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        pending_[section + '/' + name] = value;
        return true;
    }

    bool sync() override {
        if (pending_.empty()) {
            return true;
        }
        for (const auto& [key, value] : pending_) {
            settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
        }
        settings_->sync();
        if (settings_->status() != QSettings::NoError) {
            return false;
        }
        pending_.clear();
        return true;
    }

private:
    std::unique_ptr<QSettings> settings_;
    std::map<std::string, std::string> pending_;
};

}  // namespace

std::string userSettingsPath() {
    return "HKEY_CURRENT_USER\\Software\\Mivu\\Korvalin";
}

std::unique_ptr<SettingsStore> openSettingsFile(const std::string& path) {
    auto settings = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
    settings->setAtomicSyncRequired(true);
    return std::make_unique<QtSettingsStore>(std::move(settings));
}

std::unique_ptr<SettingsStore> openUserSettings() {
    return std::make_unique<QtSettingsStore>(
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                    QStringLiteral("Mivu"), QStringLiteral("Korvalin")));
}

}  // namespace korvalin
