#pragma once

#include "SceneTypes.h"

namespace velmora
{

// Generators of the venue and the instrument models. Each appends to the
// list in a fixed order (the renderer draws every pass in list order).

void appendTriangle (TriangleList& list, Vec3 a, Vec3 b, Vec3 c, Vec3 colour, int material, float alpha);

// 12 triangles; lo is the smaller corner, hi the larger.
void addBox (TriangleList& list, Vec3 lo, Vec3 hi, Vec3 colour, int material);

// Flat elliptical annulus at centre.y; 128 triangles. A width equal to both
// radii makes a filled disc.
void addRing (TriangleList& list, Vec3 centre, float radiusX, float radiusZ, Vec3 colour, float width, int material);

// Tube from p0 to p1, 4 x segments triangles; a negative radius1 means radius0,
// 0 makes a cone.
void addCylinder (TriangleList& list, Vec3 p0, Vec3 p1, float radius0, Vec3 colour, int material,
                  int segments, float radius1 = -1.0f);

// Latitude/longitude ellipsoid, 2 x rings x segments triangles, pole at the top.
void addEllipsoid (TriangleList& list, Vec3 centre, Vec3 radii, Vec3 colour, int material, int rings, int segments);

// Eight stacked translucent ellipses just above the ground point; 256 triangles.
void addSoftShadow (TriangleList& list, Vec3 centre, float radiusX, float radiusZ);

} // namespace velmora
