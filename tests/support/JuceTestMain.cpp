#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Processors need the message manager, as in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
