/*
 * Records which threads have calls running through the gate, one element per call, so that close
 * can bar new calls and wait only for those on other threads.
 */
#include "CallGate.h"

#include <algorithm>

namespace velmora
{

bool CallGate::enter()
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (closing)
        return false;

    callers.push_back (std::this_thread::get_id());
    return true;
}

void CallGate::leave()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        callers.erase (std::find (callers.begin(), callers.end(), std::this_thread::get_id()));
    }
    callEnded.notify_all();
}

void CallGate::close()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock (mutex);
    closing = true;
    // Only the closing thread's own entries may remain, and an empty list passes at once.
    callEnded.wait (lock, [&] { return std::all_of (callers.begin(), callers.end(), [&] (auto id) { return id == self; }); });
}

} // namespace velmora
