/*
 * Places an eye that orbits a target point by yaw, elevation and distance, builds the eye's three
 * axes, maps world points to view pixels, and maps view pixels back onto a horizontal plane. The
 * single-point projectToScreen rebuilds the basis on every call, so callers projecting many points
 * should build it once and pass it in. Projection and unprojection share the same scale (1.25 ×
 * view height over depth, or over distance in top view) and the same centre (half the width plus
 * panX, 0.47 of the height plus panY), so a change to one must be mirrored in the other.
 */
#include "StageCamera.h"

#include <cmath>

namespace velmora
{

// Just short of a right angle: the top view stays a hair off vertical, so the
// right vector keeps a defined direction.
static constexpr float kTopViewElevation = 1.5704823f;

Vec3 eyePosition (const StageCamera& camera) noexcept
{
    // In top view the stored elevation is ignored and the near-vertical constant is used instead.
    const auto a = camera.topView ? kTopViewElevation : camera.elevation;
    // Spherical offset from the target: yaw 0 and elevation 0 give (0, 0, -1), so the eye sits
    // `distance` metres toward negative Z, the audience side of the stage.
    const Vec3 offset { std::sin (camera.yaw) * std::cos (a), std::sin (a), -std::cos (camera.yaw) * std::cos (a) };
    return camera.target + camera.distance * offset;
}

Vec3 forwardVector (const StageCamera& camera) noexcept { return viewBasis (camera).forward; }
Vec3 rightVector (const StageCamera& camera) noexcept { return viewBasis (camera).right; }
Vec3 upVector (const StageCamera& camera) noexcept { return viewBasis (camera).up; }

ViewBasis viewBasis (const StageCamera& camera) noexcept
{
    const auto eye = eyePosition (camera);
    const auto f = normalise (camera.target - eye);
    // Right is forward turned a quarter turn about Y within the horizontal plane; it would have
    // zero length if forward were exactly vertical.
    const auto r = normalise ({ f.z, 0.0f, -f.x });
    // Up is derived from forward and right, so the three axes stay mutually perpendicular.
    return { eye, f, r, cross (f, r) };
}

ProjectedPoint projectToScreen (const StageCamera& camera, Vec3 point) noexcept
{
    return projectToScreen (camera, viewBasis (camera), point);
}

ProjectedPoint projectToScreen (const StageCamera& camera, const ViewBasis& basis, Vec3 point) noexcept
{
    const auto d = point - basis.eye;
    const auto depth = dot (d, basis.forward);
    // Perspective divides by depth held at 0.1 or more, so points at or behind the eye do not
    // divide by zero or flip sign; top view divides by the fixed distance instead, giving one
    // scale for every depth.
    const auto l = camera.topView ? camera.distance : atLeast (depth, 0.1f);
    const auto height = (float) camera.viewHeight;
    // For example, a view height of 686 at a depth of 39 gives 686 × 1.25 / 39 ≈ 22 pixels per
    // metre.
    const auto s = height * 1.25f / l;

    return { dot (d, basis.right) * s + ((float) camera.viewWidth * 0.5f + camera.panX),
             height * 0.47f + camera.panY - dot (d, basis.up) * s,
             depth };
}

bool unprojectToPlane (const StageCamera& camera, float viewX, float viewY, float planeY, Vec3& out) noexcept
{
    const auto basis = viewBasis (camera);
    const auto height = (float) camera.viewHeight;
    const auto k = height * 1.25f;
    const auto nx = (viewX - (float) camera.viewWidth * 0.5f - camera.panX) / k;
    // This is the inverse of projectToScreen; the sign flips because view y grows downward while
    // up grows upward.
    const auto ny = -(viewY - height * 0.47f - camera.panY) / k;

    Vec3 origin = basis.eye;
    Vec3 direction = basis.forward + nx * basis.right + ny * basis.up;

    if (camera.topView)
    {
        // In top view every ray is parallel, so the pixel's offset moves the ray's origin across
        // the view plane, scaled by distance, instead of turning its direction.
        origin = basis.eye + camera.distance * nx * basis.right + camera.distance * ny * basis.up;
        direction = basis.forward;
    }

    if (std::fabs (direction.y) < 1.0e-6f)
        return false;

    const auto t = (planeY - origin.y) / direction.y;
    // A t of zero or less means the plane lies at or behind the ray's origin.
    if (t <= 0.0f)
        return false;

    out = origin + t * direction;
    return std::isfinite (out.x) && std::isfinite (out.z);
}

} // namespace velmora
