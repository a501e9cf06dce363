#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora
{

// The calls running into one registered instance. Its owner closes the gate
// before it frees the instance: closing bars new calls and waits for those
// running on other threads. A call on the closing thread itself is not waited
// for (a callback that unregisters or destroys its own instance), or the
// thread would wait for itself.
class CallGate
{
public:
    // Runs call unless the gate is closing; true when it ran.
    template <typename Call>
    bool callThrough (Call&& call)
    {
        if (! enter())
            return false;

        struct Leave
        {
            CallGate& gate;
            ~Leave() { gate.leave(); }
        } leave { *this };

        call();
        return true;
    }

    // Returns once no call into the instance runs on another thread; from
    // the start of closing on, callThrough runs nothing.
    void close();

private:
    bool enter();
    void leave();

    std::mutex mutex;
    std::condition_variable callEnded;
    std::vector<std::thread::id> callers; // one element per running call
    bool closing = false;
};

} // namespace velmora
