#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora
{

// A point or direction in the stage's world space (metres: X right, Y up,
// Z away from the audience), or an RGB colour with channels nominally 0..1.
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec3 operator+ (Vec3 a, Vec3 b) noexcept { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline Vec3 operator- (Vec3 a, Vec3 b) noexcept { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline Vec3 operator* (Vec3 a, float s) noexcept { return { a.x * s, a.y * s, a.z * s }; }
inline Vec3 operator* (float s, Vec3 a) noexcept { return a * s; }
inline float dot (Vec3 a, Vec3 b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross (Vec3 a, Vec3 b) noexcept
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
inline float length (Vec3 a) noexcept { return std::sqrt (dot (a, a)); }

// Degenerate vectors stay finite: the length is floored at 1e-6 (NaN too, as fmax
// would; written out, since fmax is a library call on the renderer's hot path).
inline float atLeast (float v, float floor) noexcept { return v > floor ? v : floor; }
inline Vec3 normalise (Vec3 a) noexcept { return a * (1.0f / atLeast (length (a), 1.0e-6f)); }

enum SceneMaterial : int32_t
{
    Matte = 0,
    Planks = 1,
    Glossy = 2,
    Unlit = 3,
    Translucent = 4,
    Slats = 5
};

struct SceneTriangle
{
    Vec3 a, b, c;
    Vec3 colour;
    int32_t material = Matte;
    float alpha = 1.0f; // only Translucent reads it
};

using TriangleList = std::vector<SceneTriangle>;

// The stage view's render target, reused from frame to frame.
struct SceneBuffer
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels; // ARGB, row-major, row 0 at the top
    std::vector<float> depth;     // view depth of the nearest opaque surface, +inf where none
};

} // namespace velmora
