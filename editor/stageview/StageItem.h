#pragma once

#include <cstdint>

namespace velmora
{

// Artwork index of the main microphone array; never stored, drawn only.
constexpr int kMainMicrophoneArtwork = 16;

// One object the stage view draws: a source row or the main microphone.
struct StageItem
{
    float x = 0.0f;      // stage coordinates, -1..1
    float depth = 0.5f;  // stage coordinates, 0 front .. 1 back
    float height = 1.2f; // metres
    float yaw = 0.0f;    // degrees
    float pitch = 0.0f;  // degrees
    float roll = 0.0f;   // degrees
    float width = 0.65f; // 0..1
    int artwork = -1;
    uint32_t colour = 0xffc98957; // ARGB
    bool selected = false;
    bool assigned = false;
    bool showField = false;
};

} // namespace velmora
