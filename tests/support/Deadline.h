#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::test
{

// Runs `work` on the calling thread (the message thread, where the editor's
// code must run) while a watchdog waits at most `limit` for it. A case that
// hangs cannot be stopped from outside, so the process ends at once, naming
// it, rather than leaving ctest waiting for its own timeout.
template <typename Work>
void finishWithin (std::chrono::seconds limit, const std::string& what, Work&& work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    std::thread watchdog ([&]
    {
        std::unique_lock lock (mutex);
        if (finished.wait_for (lock, limit, [&] { return done; }))
            return;
        std::fprintf (stderr, "HANG: \"%s\" did not finish within %d s\n", what.c_str(), (int) limit.count());
        std::fflush (stderr);
        std::_Exit (1);
    });

    struct Release
    {
        std::mutex& mutex;
        std::condition_variable& finished;
        bool& done;
        std::thread& watchdog;
        ~Release()
        {
            {
                const std::lock_guard lock (mutex);
                done = true;
            }
            finished.notify_one();
            watchdog.join();
        }
    } release { mutex, finished, done, watchdog };

    work();
}

// Raised once by one thread, waited for by others with a deadline.
class Flag
{
public:
    void raise()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            raised = true;
        }
        changed.notify_all();
    }

    bool waitFor (std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, limit, [this] { return raised; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};

// Generous enough for the sanitizer builds and Wine.
constexpr std::chrono::seconds kHostileInputDeadline { 30 };

} // namespace velmora::test
