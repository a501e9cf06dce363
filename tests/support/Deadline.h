#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::test
{

namespace detail
{
// One watchdog thread for the whole process, started on first use and
// looking at what is armed a few times a second. A thread of its own per
// case would cost its start and its join, and on a busy machine the join
// waits for the scheduler: milliseconds per case, most of the time of a
// run of thousands of cases.
class Watchdog
{
public:
    // Never destroyed: its thread runs until the process ends.
    static Watchdog& get()
    {
        static auto* const instance = new Watchdog();
        return *instance;
    }

    std::uint64_t arm (std::chrono::seconds limit, const std::string& what)
    {
        const std::lock_guard lock (mutex);
        armed.emplace (++lastId, Armed { Clock::now() + limit, what, (int) limit.count() });
        return lastId;
    }

    void disarm (std::uint64_t id)
    {
        const std::lock_guard lock (mutex);
        armed.erase (id);
    }

private:
    using Clock = std::chrono::steady_clock;

    struct Armed
    {
        Clock::time_point deadline;
        std::string what;
        int seconds;
    };

    Watchdog()
    {
        std::thread ([this] { watch(); }).detach();
    }

    void watch()
    {
        for (;;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (250));
            const std::lock_guard lock (mutex);
            const auto now = Clock::now();
            for (const auto& [id, entry] : armed)
            {
                if (now < entry.deadline)
                    continue;
                std::fprintf (stderr, "HANG: \"%s\" did not finish within %d s\n", entry.what.c_str(), entry.seconds);
                std::fflush (stderr);
                std::_Exit (1);
            }
        }
    }

    std::mutex mutex;
    std::map<std::uint64_t, Armed> armed;
    std::uint64_t lastId = 0;
};
} // namespace detail

// Runs `work` on the calling thread (the message thread, where the editor's
// code must run) while a watchdog waits at most `limit` for it. A case that
// hangs cannot be stopped from outside, so the process ends at once, naming
// it, rather than leaving ctest waiting for its own timeout.
template <typename Work>
void finishWithin (std::chrono::seconds limit, const std::string& what, Work&& work)
{
    auto& watchdog = detail::Watchdog::get();
    struct Disarm
    {
        detail::Watchdog& watchdog;
        std::uint64_t id;
        ~Disarm() { watchdog.disarm (id); }
    } disarm { watchdog, watchdog.arm (limit, what) };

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
