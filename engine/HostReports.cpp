#include "HostReports.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace velmora
{

namespace
{
struct Report
{
    HostReports::Kind kind;
    int index;
    float value;
};

// latest: the last value queued for its parameter, told as the parameter
// holds it now. The host may have moved it since the edit (automation): were
// it told the older value last, it would record that and send it back.
void tell (juce::AudioProcessor& processor, const Report& report, bool latest = false)
{
    auto* parameter = processor.getParameters()[report.index];
    if (parameter == nullptr)
        return;

    if (report.kind == HostReports::Kind::beginGesture)
        parameter->beginChangeGesture();
    else if (report.kind == HostReports::Kind::value)
        parameter->sendValueChangedMessageToListeners (latest ? parameter->getValue() : report.value);
    else
        parameter->endChangeGesture();
}
} // namespace

// Shared with the messages posted to deliver it, which may arrive after the
// owner has gone.
struct HostReports::Queue
{
    std::mutex mutex;
    std::deque<Report> reports;
    juce::AudioProcessor* owner = nullptr; // null once closed
    bool deliveryPosted = false;

    // Message thread. The lock is not held while the host is told: it may edit
    // again, or remove the instance, from inside.
    void deliver()
    {
        for (;;)
        {
            Report report;
            bool latest = false;
            juce::AudioProcessor* processor = nullptr;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (owner == nullptr || reports.empty())
                    return;
                report = reports.front();
                reports.pop_front();
                latest = std::none_of (reports.begin(), reports.end(), [&] (const Report& later)
                {
                    return later.kind == HostReports::Kind::value && later.index == report.index;
                });
                processor = owner;
            }
            tell (*processor, report, latest);
        }
    }
};

HostReports::HostReports (juce::AudioProcessor& owner)
    : queue (std::make_shared<Queue>())
{
    queue->owner = &owner;
}

HostReports::~HostReports()
{
    close();
}

void HostReports::report (Kind kind, int parameterIndex, float normalisedValue, When when)
{
    const Report report { kind, parameterIndex, normalisedValue };
    if (when == When::now)
    {
        deliver();
        juce::AudioProcessor* processor = nullptr;
        {
            const std::lock_guard<std::mutex> lock (queue->mutex);
            processor = queue->owner;
        }
        if (processor != nullptr)
            tell (*processor, report);
        return;
    }

    {
        const std::lock_guard<std::mutex> lock (queue->mutex);
        if (queue->owner == nullptr)
            return;
        queue->reports.push_back (report);
        if (queue->deliveryPosted)
            return;
        queue->deliveryPosted = true;
    }

    const std::weak_ptr<Queue> posted = queue;
    const bool sent = juce::MessageManager::callAsync ([posted]
    {
        if (const auto q = posted.lock())
        {
            {
                const std::lock_guard<std::mutex> lock (q->mutex);
                q->deliveryPosted = false;
            }
            q->deliver();
        }
    });

    // Without a message loop the reports wait for the next edit told now.
    if (! sent)
    {
        const std::lock_guard<std::mutex> lock (queue->mutex);
        queue->deliveryPosted = false;
    }
}

void HostReports::deliver()
{
    // Kept for the whole delivery: a host may destroy the owner while it is told.
    if (const auto kept = queue; juce::MessageManager::existsAndIsCurrentThread())
        kept->deliver();
}

void HostReports::close()
{
    const std::lock_guard<std::mutex> lock (queue->mutex);
    queue->owner = nullptr;
    queue->reports.clear();
}

} // namespace velmora
