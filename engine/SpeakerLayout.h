#pragma once

#include "HoaDecoder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace velmora
{

// Direction of one loudspeaker channel type; unknown types sit straight ahead.
SpeakerDirection speakerDirectionFor (juce::AudioChannelSet::ChannelType type) noexcept;

// Channel k of the set, by its channel type (the framework orders channels by
// type, not by the usual naming order), for k below 16.
void fillSpeakerDirections (const juce::AudioChannelSet& set, std::array<SpeakerDirection, kHoaChannels>& directions) noexcept;

} // namespace velmora
