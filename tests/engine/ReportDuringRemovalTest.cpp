// Not built: it hangs, and the wait is the framework's (see below).
//
// An instance's host hears of an edit made through the registry from the
// message loop. A host that removes the instance on a thread of its own while
// holding a lock of its own, just as the message loop tells it of such an
// edit and its edit handling waits for that lock, waits for ever: the
// framework tells the host holding a lock of the parameter's, which the
// instance's parameter state takes again as it goes. Nothing is freed under
// the telling; the hang is the price of that.
#include "ProcessorTestHelpers.h"
#include "registry/InstanceRegistry.h"
#include "support/Deadline.h"
#include "support/HostEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

using namespace velmora;
using namespace velmora::test;

TEST (VelmoraProcessor, AHostRemovingAnInstanceUnderItsOwnLockWhileTheMessageLoopTellsIt)
{
    finishWithin (std::chrono::seconds (10), "removal under the host's lock during telling", [&]
    {
        struct LockingHost : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { hear(); }
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { hear(); }
            void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { hear(); }

            void hear()
            {
                telling.raise();
                const std::lock_guard<std::mutex> hold (lock);
            }

            std::mutex lock;
            Flag telling;
        } host;

        auto removed = std::make_unique<VelmoraProcessor>();
        removed->addListener (&host);

        // Another instance's editor edits it: the host hears of it later.
        InstanceRegistry::get().setParameter (removed->getInstanceId().toStdString(), param::micX, 1.0f, false);

        Flag holding;
        std::thread hostThread ([&]
        {
            const std::lock_guard<std::mutex> hold (host.lock);
            holding.raise();
            EXPECT_TRUE (host.telling.waitFor (std::chrono::milliseconds (5000)));
            removed.reset();
        });
        EXPECT_TRUE (holding.waitFor (std::chrono::milliseconds (5000)));
        dispatchPendingMessages(); // the message loop tells the host
        hostThread.join();
    });
}
