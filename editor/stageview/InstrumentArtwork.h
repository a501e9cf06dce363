#pragma once

#include "StageItem.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora
{

// Artwork index: -1 picks the picture from the source's name, 0..15 are the
// sixteen instrument pictures, 16 is the main microphone array (stage models
// only; it has no name and is never stored).
constexpr int kAutoArtwork = -1;
constexpr int kNumArtworks = 16;
constexpr int kAudioSourceArtwork = 15;

// Names in index order, as the artwork selector lists them.
constexpr std::array<const char*, kNumArtworks> kArtworkNames {
    "Violin", "Viola", "Cello", "Double bass",
    "Flute", "Oboe", "Clarinet", "Bassoon",
    "French horn", "Trumpet", "Trombone", "Percussion",
    "Harp", "Grand piano", "Choir", "Audio source"
};

// Name of artwork 0..15; empty for any other index.
juce::String artworkName (int artwork);

// Picture for a source without a chosen artwork, from keywords in its name
// (English or Russian, capitals ignored where the platform lowers them); 15
// when nothing matches.
int artworkFromName (const juce::String& name);

// Artwork a row is drawn with: its own when 0 or more (capped at 15),
// otherwise the one its name suggests.
int effectiveArtwork (int artwork, const juce::String& name);

// Draws the flat icon of `artwork` stretched into `bounds`. Only the choir and
// the audio-source icon (15 and every index outside 0..14) use `colour`.
void drawInstrumentArtwork (juce::Graphics& g, int artwork, juce::Rectangle<float> bounds, juce::Colour colour);

// Stroke with a diagonal shade of `colour`, rounded joints and ends.
void strokeIconPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

// Brass fill with a diagonal shade and a thin bright rim.
void fillIconPath (juce::Graphics& g, const juce::Path& path);

} // namespace velmora
