// The settings store on Windows: string values (REG_SZ) below
// HKEY_CURRENT_USER\Software\Mivu\Korvalin, one key per section. Writes wait
// in memory until sync(), as on POSIX; each value is then set whole by one
// registry call, so a value is never seen half written. updateString holds a
// named mutex of the key from its read to its write, so runs updating a value
// at the same time each build on the other's result. The registry has no
// file that could be damaged, so problem() stays empty.

#include <windows.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "platform/settings_store.h"
#include "platform/win32/wide_text.h"

namespace korvalin {
namespace {

const char kUserKey[] = "Software\\Mivu\\Korvalin";
const char kRootPrefix[] = "HKEY_CURRENT_USER\\";

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyHandle = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

class RegistrySettingsStore final : public SettingsStore {
public:
    explicit RegistrySettingsStore(std::string key) : key_(std::move(key)) {}
    ~RegistrySettingsStore() override { sync(); }

    std::string readString(const std::string& section, const std::string& name,
                           const std::string& fallback) override {
        auto waiting = pending_.find({section, name});
        if (waiting != pending_.end()) {
            return waiting->second;
        }
        return readStored(section, name, fallback);
    }

    bool writeString(const std::string& section, const std::string& name,
                     const std::string& value) override {
        pending_[{section, name}] = value;
        return true;
    }

    bool updateString(const std::string& section, const std::string& name,
                      const std::function<std::string(const std::string&)>& next) override {
        // Mutex names take no backslash after the namespace.
        std::wstring lockName = L"Local\\Korvalin-settings-" + toWide(key_);
        for (std::size_t i = 6; i < lockName.size(); ++i) {
            if (lockName[i] == L'\\') {
                lockName[i] = L'/';
            }
        }
        HANDLE lock = CreateMutexW(nullptr, FALSE, lockName.c_str());
        const DWORD waited = lock != nullptr ? WaitForSingleObject(lock, INFINITE) : WAIT_FAILED;
        const bool locked = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        pending_[{section, name}] = next(readStored(section, name, std::string()));
        const bool stored = locked && sync();
        if (locked) {
            ReleaseMutex(lock);
        }
        if (lock != nullptr) {
            CloseHandle(lock);
        }
        return stored;
    }

    bool sync() override {
        bool stored = true;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (store(it->first.first, it->first.second, it->second)) {
                it = pending_.erase(it);
            } else {
                stored = false;  // kept, so a later sync tries again
                ++it;
            }
        }
        return stored;
    }

private:
    // The value in the registry, or `fallback` when it is missing.
    std::string readStored(const std::string& section, const std::string& name,
                           const std::string& fallback) const {
        const std::wstring subKey = toWide(key_ + '\\' + section);
        const std::wstring valueName = toWide(name);
        std::vector<wchar_t> buffer(256);
        for (;;) {
            DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
            const LSTATUS status =
                RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), valueName.c_str(), RRF_RT_REG_SZ,
                             nullptr, buffer.data(), &bytes);
            if (status == ERROR_MORE_DATA) {
                buffer.resize(bytes / sizeof(wchar_t) + 1);
                continue;
            }
            if (status != ERROR_SUCCESS) {
                return fallback;
            }
            // The count includes the terminating zero the call guarantees.
            std::size_t length = bytes / sizeof(wchar_t);
            while (length > 0 && buffer[length - 1] == L'\0') {
                --length;
            }
            return toUtf8(buffer.data(), length);
        }
    }

    bool store(const std::string& section, const std::string& name, const std::string& value) {
        HKEY opened = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, toWide(key_ + '\\' + section).c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened,
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
        KeyHandle key(opened);
        const std::wstring data = toWide(value);
        const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
        return RegSetValueExW(key.get(), toWide(name).c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(data.c_str()), bytes) == ERROR_SUCCESS;
    }

    std::string key_;  // below HKEY_CURRENT_USER
    std::map<std::pair<std::string, std::string>, std::string> pending_;
};

}  // namespace

std::string userSettingsPath() {
    return std::string(kRootPrefix) + kUserKey;
}

// On Windows `path` names a key below HKEY_CURRENT_USER, with or without the
// "HKEY_CURRENT_USER\" in front.
std::unique_ptr<SettingsStore> openSettingsFile(const std::string& path) {
    const std::string prefix = kRootPrefix;
    std::string key =
        path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
    return std::make_unique<RegistrySettingsStore>(key);
}

std::unique_ptr<SettingsStore> openUserSettings() {
    return std::make_unique<RegistrySettingsStore>(kUserKey);
}

}  // namespace korvalin
