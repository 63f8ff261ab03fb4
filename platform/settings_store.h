// SettingsStore: the per-user profile (sections of named string values).
// On POSIX an INI file $XDG_CONFIG_HOME/Mivu/Korvalin.conf, written whole at
// sync(); on Windows the registry key HKCU\Software\Mivu\Korvalin.
//
// Ownership: the caller owns the store; destroying it runs sync(). Writes are
// held in memory until sync(), so a failed or skipped sync leaves the stored
// file exactly as it was. Section and value names are plain words (no "/" or
// "\"); values are any UTF-8 text and read back unchanged (bytes that are
// not UTF-8 are stored as U+FFFD).
//
// sync() replaces the file whole or not at all, and changes only the values
// written through this store (values another run saved meanwhile stay).
// Saves of several runs are serialised by a lock file "<file>.lock" beside
// the settings file, held from the reread of the file to its replacement. A
// settings file that cannot be read (no permission, a folder, a FIFO) gives
// the fallbacks, and sync() then never writes over it; one made read-only
// (no write permission) gives its values, and sync() never replaces it. A damaged file (junk
// lines, bytes that are not UTF-8, binary data) gives the values that could be
// read; before the first sync() replaces it, its bytes are copied to
// "<file>.bak" (replacing an older backup). A file larger than 1 MiB is
// damaged too: it is not read (none of its values is used) and is moved to
// "<file>.bak" as the new file takes its place. Every value the store accepts
// reads back unchanged from the file it writes, and that file always passes
// the store's own check; a save that would make a file larger than 1 MiB
// fails instead. A symbolic link at the file's place (or a chain of links)
// stays a link: the file at its end is replaced, beside it, only when it
// already holds this program's [Settings]; any other file there (another
// program's INI file, an empty one) is left untouched, a link that leads to
// no file is not made into one, and the store then saves nothing and says
// so in problem().
// A new file is made with mode 0600; a rewrite keeps the file's mode. The
// store's scratch files ("<file>.tmp-XXXXXX") lie beside the settings file,
// never in the shared temporary folder, and each save removes those a killed
// run left. A save waits at most kSaveLockPatience for a lock another program
// holds, and no longer once the question given to stopWaitingWhen answers
// true; it then fails and says why. Every failure of a read or save is described in
// problem().
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace korvalin {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored string, or `fallback` when the value is missing.
    virtual std::string readString(const std::string& section, const std::string& name,
                                   const std::string& fallback = std::string()) = 0;
    // Creates or replaces the value; false when it could not be stored.
    virtual bool writeString(const std::string& section, const std::string& name,
                             const std::string& value) = 0;
    // Writes pending changes to the backing store; false on failure.
    virtual bool sync() = 0;
    // Replaces the value by what `next` makes of it ("" when it is missing)
    // and saves at once with the other pending changes. The stored value is
    // read again first, and no other run's save comes between that read and
    // the replacement, so runs updating one value at the same time each build
    // on the other's result. When the save fails the new value is still held
    // (readString gives it) and false is returned.
    virtual bool updateString(const std::string& section, const std::string& name,
                              const std::function<std::string(const std::string&)>& next) {
        return writeString(section, name, next(readString(section, name))) && sync();
    }
    // Why the stored settings could not be fully used or saved (unreadable
    // or damaged file and where the original went, or why the last save
    // failed), naming the file; empty when all is well.
    virtual std::string problem() const { return std::string(); }
    // A save waiting for another program's lock gives up as soon as
    // `stopped` answers true (Ctrl-C); it is asked on the saving thread.
    virtual void stopWaitingWhen(std::function<bool()> stopped) { (void)stopped; }
};

// The longest a save waits for a lock another program holds.
constexpr int kSaveLockPatienceMilliseconds = 5000;

// The user's store for Korvalin (organisation "Mivu", application "Korvalin").
std::unique_ptr<SettingsStore> openUserSettings();

// POSIX: $XDG_CONFIG_HOME/Mivu/Korvalin.conf when XDG_CONFIG_HOME is an
// absolute path, else $HOME/.config/Mivu/Korvalin.conf (the password entry's
// home when HOME is unset); empty when no home folder is known.
std::string userSettingsPath();

// An INI store on an explicit file (the folders are created at sync()).
std::unique_ptr<SettingsStore> openSettingsFile(const std::string& path);

}  // namespace korvalin
