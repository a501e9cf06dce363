#pragma once

#include "SceneTypes.h"

namespace velmora
{

// Stage coordinates map to the world as X = x * 7.56, Z = depth * 19 - 9.
constexpr float kStageHalfWidth = 7.56f;
constexpr float kStageDepth = 19.0f;
constexpr float kStageFrontZ = -9.0f;

struct StageCamera
{
    float yaw = -0.28f;      // radians; 0 looks from the audience at the back wall
    float elevation = 0.72f; // radians above the horizontal plane through the target
    float distance = 39.0f;  // metres from the target to the eye
    float panX = 0.0f;       // view pixels added after projection
    float panY = 0.0f;
    bool topView = false;    // orthographic, from straight above
    int viewWidth = 884;
    int viewHeight = 686;
    Vec3 target { 0.0f, 1.0f, 1.0f };
};

// View x and y in pixels, and the signed depth along the forward vector.
struct ProjectedPoint
{
    float x = 0.0f, y = 0.0f, depth = 0.0f;
};

Vec3 eyePosition (const StageCamera& camera) noexcept;
Vec3 forwardVector (const StageCamera& camera) noexcept;
Vec3 rightVector (const StageCamera& camera) noexcept;
Vec3 upVector (const StageCamera& camera) noexcept;

ProjectedPoint projectToScreen (const StageCamera& camera, Vec3 point) noexcept;

// The eye and its three axes, for projecting many points with one camera.
struct ViewBasis
{
    Vec3 eye, forward, right, up;
};

ViewBasis viewBasis (const StageCamera& camera) noexcept;
ProjectedPoint projectToScreen (const StageCamera& camera, const ViewBasis& basis, Vec3 point) noexcept;

// Where the view ray through (viewX, viewY) meets the plane Y = planeY;
// false for a parallel ray, a plane behind the eye or a non-finite hit.
bool unprojectToPlane (const StageCamera& camera, float viewX, float viewY, float planeY, Vec3& out) noexcept;

} // namespace velmora
