/*
 * Builds the stage view's meshes for boxes, flat rings, tubes, ellipsoids and layered shadows by
 * appending triangles to a caller's list. Every generator goes through appendTriangle, so each
 * triangle carries its own colour, material and alpha. The functions keep no state between calls
 * and only ever grow the list, so the order of calls sets the draw order. Round shapes are cut
 * into fixed angle steps: 64 for rings, 32 per shadow layer, and the caller's count for cylinders
 * and ellipsoids.
 */
#include "MeshPrimitives.h"

#include <cmath>

namespace velmora
{

static constexpr float kTwoPi = 6.2831855f;

void appendTriangle (TriangleList& list, Vec3 a, Vec3 b, Vec3 c, Vec3 colour, int material, float alpha)
{
    list.push_back ({ a, b, c, colour, material, alpha });
}

void addBox (TriangleList& list, Vec3 lo, Vec3 hi, Vec3 colour, int material)
{
    // Unpacking the corners lets each face list its four corners in winding order, from which the
    // lambda cuts two triangles.
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;

    // Two triangles per face, each face split along the diagonal from its first corner.
    const auto face = [&] (Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3)
    {
        appendTriangle (list, p0, p1, p2, colour, material, 1.0f);
        appendTriangle (list, p0, p2, p3, colour, material, 1.0f);
    };

    face ({ x0, y0, z0 }, { x1, y0, z0 }, { x1, y1, z0 }, { x0, y1, z0 }); // front
    face ({ x1, y0, z1 }, { x0, y0, z1 }, { x0, y1, z1 }, { x1, y1, z1 }); // back
    face ({ x0, y1, z0 }, { x1, y1, z0 }, { x1, y1, z1 }, { x0, y1, z1 }); // top
    face ({ x0, y0, z1 }, { x1, y0, z1 }, { x1, y0, z0 }, { x0, y0, z0 }); // bottom
    face ({ x0, y0, z1 }, { x0, y0, z0 }, { x0, y1, z0 }, { x0, y1, z1 }); // left
    face ({ x1, y0, z0 }, { x1, y0, z1 }, { x1, y1, z1 }, { x1, y1, z0 }); // right
}

void addRing (TriangleList& list, Vec3 centre, float radiusX, float radiusZ, Vec3 colour, float width, int material)
{
    // The inner edge is the outer ellipse shrunk by the same width on both axes, so a width equal
    // to both radii puts every inner point at the centre.
    const auto innerX = radiusX - width;
    const auto innerZ = radiusZ - width;
    const auto point = [&] (float t, float rx, float rz) { return Vec3 { centre.x + std::cos (t) * rx, centre.y, centre.z + std::sin (t) * rz }; };

    for (int i = 0; i < 64; ++i)
    {
        // 0.015625 is 1/64, so 64 steps make one full turn and the last t1 comes back to the first
        // point.
        const auto t0 = (float) i * kTwoPi * 0.015625f;
        const auto t1 = (float) (i + 1) * kTwoPi * 0.015625f;
        const auto outer0 = point (t0, radiusX, radiusZ), outer1 = point (t1, radiusX, radiusZ);
        const auto inner0 = point (t0, innerX, innerZ), inner1 = point (t1, innerX, innerZ);
        appendTriangle (list, outer0, outer1, inner1, colour, material, 1.0f);
        appendTriangle (list, outer0, inner1, inner0, colour, material, 1.0f);
    }
}

void addCylinder (TriangleList& list, Vec3 p0, Vec3 p1, float radius0, Vec3 colour, int material,
                  int segments, float radius1)
{
    if (radius1 < 0.0f)
        radius1 = radius0;

    const auto d = normalise (p1 - p0);
    // Crossing d with a nearly parallel axis would give a near-zero vector, so a nearly vertical
    // tube takes x as its reference instead of y.
    const auto reference = std::fabs (d.y) > 0.9f ? Vec3 { 1.0f, 0.0f, 0.0f } : Vec3 { 0.0f, 1.0f, 0.0f };
    const auto u = normalise (cross (d, reference));
    // d and u are unit vectors at right angles, so w is also unit length, and u and w span the
    // circle around the axis.
    const auto w = cross (d, u);

    for (int i = 0; i < segments; ++i)
    {
        const auto t0 = (float) i * kTwoPi / (float) segments;
        const auto t1 = (float) (i + 1) * kTwoPi / (float) segments;
        const auto e0 = u * std::cos (t0) + w * std::sin (t0);
        const auto e1 = u * std::cos (t1) + w * std::sin (t1);
        const auto b0 = p0 + e0 * radius0, b1 = p0 + e1 * radius0;
        const auto q0 = p1 + e0 * radius1, q1 = p1 + e1 * radius1;

        appendTriangle (list, b0, b1, q1, colour, material, 1.0f);
        appendTriangle (list, b0, q1, q0, colour, material, 1.0f);
        // Two side triangles join the rims, then one cap triangle fans from each end centre, with
        // the vertex order reversed between the two caps.
        appendTriangle (list, p0, b1, b0, colour, material, 1.0f);
        appendTriangle (list, p1, q0, q1, colour, material, 1.0f);
    }
}

void addEllipsoid (TriangleList& list, Vec3 centre, Vec3 radii, Vec3 colour, int material, int rings, int segments)
{
    // Stops here when a count is zero or less, so the angle steps below never divide by zero.
    if (rings <= 0 || segments <= 0)
        return;

    constexpr float pi = kTwoPi * 0.5f;
    const auto point = [&] (float h, float f)
    {
        return Vec3 { centre.x + radii.x * std::sin (h) * std::cos (f),
                      centre.y + radii.y * std::cos (h),
                      centre.z + radii.z * std::sin (h) * std::sin (f) };
    };

    for (int i = 0; i < rings; ++i)
    {
        // h runs from 0 at the top pole (centre.y + radii.y) to pi at the bottom; at a pole sin
        // (h) is 0, so the triangles there shrink to lines.
        const auto h0 = (float) i * pi / (float) rings;
        const auto h1 = (float) (i + 1) * pi / (float) rings;

        for (int j = 0; j < segments; ++j)
        {
            const auto f0 = (float) j * kTwoPi / (float) segments;
            const auto f1 = (float) (j + 1) * kTwoPi / (float) segments;
            appendTriangle (list, point (h0, f0), point (h1, f0), point (h1, f1), colour, material, 1.0f);
            appendTriangle (list, point (h0, f0), point (h1, f1), point (h0, f1), colour, material, 1.0f);
        }
    }
}

void addSoftShadow (TriangleList& list, Vec3 centre, float radiusX, float radiusZ)
{
    const Vec3 shadow { 0.025f, 0.02f, 0.015f };

    // Smallest first: the centre is darkened by every layer, the rim by one.
    for (int k = 0; k < 8; ++k)
    {
        // Raises the disc 8 mm above the ground point and each larger layer 0.1 mm higher, so no
        // two layers lie at the same height.
        const auto y = centre.y + 0.008f + 0.0001f * (float) k;
        // Layer k spans (k + 1) / 8 of the radii: one eighth at k = 0 and the full radii at k = 7,
        // with alpha 0.025 for each.
        const auto scale = (float) (k + 1) * 0.125f;
        const auto rx = radiusX * scale, rz = radiusZ * scale;
        const Vec3 middle { centre.x, y, centre.z };

        for (int j = 0; j < 32; ++j)
        {
            const auto t0 = (float) j * kTwoPi / 32.0f;
            const auto t1 = (float) (j + 1) * kTwoPi / 32.0f;
            appendTriangle (list, middle,
                            { centre.x + std::cos (t0) * rx, y, centre.z + std::sin (t0) * rz },
                            { centre.x + std::cos (t1) * rx, y, centre.z + std::sin (t1) * rz },
                            shadow, Translucent, 0.025f);
        }
    }
}

} // namespace velmora
