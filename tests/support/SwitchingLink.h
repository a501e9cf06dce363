#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace velmora::test
{

// A symbolic link that a thread points at one target, then the other, over
// and over until the object goes: what a file checked by name and then opened
// again by name may meet between the two. Each switch is atomic (a new link
// renamed over the old one), so the link always exists. POSIX only.
class SwitchingLink
{
public:
    SwitchingLink (const juce::File& linkToMake, const juce::File& first, const juce::File& second)
        : link (linkToMake)
    {
        const auto spare = link.getSiblingFile (link.getFileName() + ".next");
        const std::string targets[] = { first.getFullPathName().toStdString(), second.getFullPathName().toStdString() };
        const auto linkPath = link.getFullPathName().toStdString();
        const auto sparePath = spare.getFullPathName().toStdString();

        pointTo (targets[0], sparePath, linkPath);
        switcher = std::thread ([this, targets, linkPath, sparePath]
        {
            for (unsigned n = 1; ! stop.load(); ++n)
                if (pointTo (targets[n % 2], sparePath, linkPath))
                    switches.fetch_add (1);
        });
    }

    ~SwitchingLink()
    {
        stop = true;
        switcher.join();
    }

    juce::File file() const { return link; }
    int switchCount() const { return switches.load(); }

private:
    static bool pointTo (const std::string& target, const std::string& spare, const std::string& linkPath)
    {
        ::unlink (spare.c_str());
        return ::symlink (target.c_str(), spare.c_str()) == 0 && std::rename (spare.c_str(), linkPath.c_str()) == 0;
    }

    juce::File link;
    std::atomic<bool> stop { false };
    std::atomic<int> switches { 0 };
    std::thread switcher;
};

} // namespace velmora::test
