// Saves of several runs at once: each save holds the others off from its
// reread to its rename, so every value any run writes survives, and values
// updated in place build on each other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "engine/stop_token.h"
#include "platform/posix/ini_settings_store.h"
#include "platform/settings_store.h"
#include "tests/support/temp_config_home.h"

namespace korvalin {
namespace {

using test::writeFile;

// Things that happened on other threads, waited for without timing.
class Events {
public:
    void mark(const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex_);
        seen_.insert(name);
        changed_.notify_all();
    }
    // Waits until one of `names` happened and returns it.
    std::string waitForAny(std::initializer_list<const char*> names) {
        std::unique_lock<std::mutex> hold(mutex_);
        std::string found;
        changed_.wait(hold, [&] {
            for (const char* name : names) {
                if (seen_.count(name) != 0) {
                    found = name;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool saw(const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex_);
        return seen_.count(name) != 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> seen_;
};

// Runs `atReread` once, when its store has read the file again under the lock.
class ActAfterReread : public SaveObserver {
public:
    void onStage(Stage stage) override {
        if (stage == Stage::Reread && atReread) {
            std::function<void()> action = std::move(atReread);
            atReread = nullptr;
            action();
        }
    }
    std::function<void()> atReread;
};

// Marks "waiting" in `events` when its store finds the lock taken.
class ReportWaiting : public SaveObserver {
public:
    explicit ReportWaiting(Events& events) : events_(events) {}
    void onStage(Stage stage) override {
        if (stage == Stage::WaitingForOtherSave) {
            events_.mark("waiting");
        }
    }

private:
    Events& events_;
};

class ConcurrentSaves : public TempConfigHome {};

TEST_F(ConcurrentSaves, SaveStartedDuringAnotherWaitsAndKeepsBothValues) {
    writeFile(settingsPath, "[Patterns]\n0=0,old\n[Settings]\nBaseChar=1\n");
    Events events;
    ActAfterReread windowSeam;
    ReportWaiting commandSeam(events);
    auto window = openIniSettingsFile(settingsPath, &windowSeam);
    auto command = openIniSettingsFile(settingsPath, &commandSeam);
    window->writeString("Patterns", "0", "8,from the window");
    command->writeString("Settings", "BaseChar", "2");

    // The command's save runs while the window's is between its reread and
    // its rename; the window goes on once the command waits for it (or,
    // were nothing serialised, once the command has renamed its file).
    std::thread other;
    bool commandSaved = false;
    windowSeam.atReread = [&] {
        other = std::thread([&] {
            commandSaved = command->sync();
            events.mark("saved");
        });
        events.waitForAny({"waiting", "saved"});
    };
    EXPECT_TRUE(window->sync());
    other.join();
    EXPECT_TRUE(commandSaved);
    EXPECT_TRUE(events.saw("waiting")) << "the second save waited for the first";

    auto reread = openSettingsFile(settingsPath);
    EXPECT_EQ(reread->readString("Patterns", "0"), "8,from the window");
    EXPECT_EQ(reread->readString("Settings", "BaseChar"), "2");
}

TEST_F(ConcurrentSaves, TwoProcessesSavingAtOnceLoseNothing) {
    constexpr int kChildren = 2;
    constexpr int kRounds = 40;
    pid_t children[kChildren];
    for (int child = 0; child < kChildren; ++child) {
        children[child] = ::fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            bool ok = true;
            for (int round = 0; round < kRounds; ++round) {
                // A fresh store per round, as a fresh run of the program.
                auto store = openSettingsFile(settingsPath);
                store->writeString("Child" + std::to_string(child), std::to_string(round), "x");
                ok = store->updateString("Settings", "Count", [](const std::string& count) {
                    return std::to_string(std::atoi(count.c_str()) + 1);
                }) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    auto reread = openSettingsFile(settingsPath);
    for (int child = 0; child < kChildren; ++child) {
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_EQ(reread->readString("Child" + std::to_string(child), std::to_string(round)),
                      "x")
                << "child " << child << " round " << round;
        }
    }
    EXPECT_EQ(reread->readString("Settings", "Count"), std::to_string(kChildren * kRounds))
        << "every update built on the one before it";
}

TEST_F(ConcurrentSaves, UpdateOfAnUnsavableStoreStillAdvancesInMemory) {
    std::filesystem::create_directories(settingsPath);  // a folder at the file's place
    auto store = openSettingsFile(settingsPath);
    auto bump = [](const std::string& value) { return value + "+"; };
    EXPECT_FALSE(store->updateString("Settings", "Mark", bump));
    EXPECT_FALSE(store->updateString("Settings", "Mark", bump));
    EXPECT_EQ(store->readString("Settings", "Mark"), "++");
}

// A lock another program holds is waited for a bounded time, and no longer
// once Ctrl-C is pressed; the update still advances in memory (the page
// takes the next digit) and the file is left as it was.
TEST_F(ConcurrentSaves, AHeldLockIsWaitedForABoundedTimeAndCtrlCEndsTheWait) {
    writeFile(settingsPath, "[Settings]\nBaseChar=1\n");
    const int holder = ::open((settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);  // another open file: another program's lock
    auto next = [](const std::string& value) { return value + "2"; };
    using Clock = std::chrono::steady_clock;
    const auto patience = std::chrono::milliseconds(kSaveLockPatienceMilliseconds);
    for (const bool ctrlC : {false, true}) {
        auto store = openSettingsFile(settingsPath);
        StopToken stop;
        store->stopWaitingWhen([&stop] { return stop.stopRequested(); });
        std::thread presser;
        if (ctrlC) {
            presser = std::thread([&stop] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                stop.requestStop();
            });
        }
        const auto start = Clock::now();
        EXPECT_FALSE(store->updateString("Settings", "BaseChar", next));
        const auto waited = Clock::now() - start;
        if (presser.joinable()) {
            presser.join();
        }
        EXPECT_EQ(store->readString("Settings", "BaseChar"), "12");
        if (ctrlC) {
            EXPECT_LT(waited, patience);
            EXPECT_NE(store->problem().find(".lock was interrupted"), std::string::npos)
                << store->problem();
        } else {
            EXPECT_GE(waited, patience);
            EXPECT_NE(store->problem().find("another program has held"), std::string::npos)
                << store->problem();
        }
    }
    ::close(holder);
    EXPECT_EQ(openSettingsFile(settingsPath)->readString("Settings", "BaseChar"), "1");
}

}  // namespace
}  // namespace korvalin
