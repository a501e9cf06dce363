/*
 * Checks the mesh builders by what they emit: triangle counts, the material and alpha stamped on
 * every triangle, chosen vertex positions, and summed areas against closed-form values. Each test
 * fills a fresh TriangleList through one builder and inspects it. The table-driven first test runs
 * one assertion loop over several builders, including zero or negative subdivision counts that
 * must yield no triangles. The helpers compare vectors component by component and take a
 * triangle's area as half the length of its edge cross product.
 */
#include "editor/stageview/MeshPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
namespace
{

void expectNear (Vec3 actual, Vec3 expected, float tolerance = 1.0e-5f)
{
    EXPECT_NEAR (actual.x, expected.x, tolerance);
    EXPECT_NEAR (actual.y, expected.y, tolerance);
    EXPECT_NEAR (actual.z, expected.z, tolerance);
}

// Half the cross-product length of two edges, so a right triangle with legs 1 and 2 gives 1.
float area (const SceneTriangle& t) { return 0.5f * length (cross (t.b - t.a, t.c - t.a)); }

TEST (MeshPrimitives, TriangleCountsAndMaterials)
{
    const Vec3 grey { 0.5f, 0.5f, 0.5f };
    // Captureless lambdas convert to the build function pointer; count is the exact triangle
    // total, and material and alpha must hold on every triangle the builder adds.
    struct Case { const char* what; void (*build) (TriangleList&, Vec3); size_t count; int material; float alpha; };
    const Case cases[] = {
        { "box",             [] (TriangleList& l, Vec3 c) { addBox (l, {}, { 1, 1, 1 }, c, Glossy); },                      12,  Glossy, 1.0f },
        { "ring",            [] (TriangleList& l, Vec3 c) { addRing (l, {}, 1.0f, 2.0f, c, 0.1f, Unlit); },                 128, Unlit, 1.0f },
        { "cylinder 10",     [] (TriangleList& l, Vec3 c) { addCylinder (l, {}, { 0, 1, 0 }, 0.2f, c, Matte, 10); },       40,  Matte, 1.0f },
        { "cylinder 0",      [] (TriangleList& l, Vec3 c) { addCylinder (l, {}, { 0, 1, 0 }, 0.2f, c, Matte, 0); },        0,   Matte, 1.0f },
        { "ellipsoid 3x4",   [] (TriangleList& l, Vec3 c) { addEllipsoid (l, {}, { 1, 2, 3 }, c, Slats, 3, 4); },           24,  Slats, 1.0f },
        { "ellipsoid 0 rings", [] (TriangleList& l, Vec3 c) { addEllipsoid (l, {}, { 1, 2, 3 }, c, Slats, 0, 4); },         0,   Slats, 1.0f },
        { "ellipsoid -1 segments", [] (TriangleList& l, Vec3 c) { addEllipsoid (l, {}, { 1, 2, 3 }, c, Slats, 3, -1); },    0,   Slats, 1.0f },
        { "shadow",          [] (TriangleList& l, Vec3) { addSoftShadow (l, {}, 1.0f, 0.5f); },                            256, Translucent, 0.025f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TriangleList list;
        c.build (list, grey);
        // A failed ASSERT returns from the whole test, so later cases in the table are skipped
        // rather than checked against a wrong-sized list.
        ASSERT_EQ (list.size(), c.count);
        for (const auto& t : list)
        {
            EXPECT_EQ (t.material, c.material);
            // Exact float equality, so a builder must store 1.0f or 0.025f unchanged rather than
            // compute it.
            EXPECT_EQ (t.alpha, c.alpha);
        }
    }
}

TEST (MeshPrimitives, BoxFacesInOrder)
{
    TriangleList list;
    // The box spans the origin to (1, 2, 3); the first triangle lies on the z = 0 face.
    addBox (list, { 0, 0, 0 }, { 1, 2, 3 }, { 1, 0, 0 }, Matte);
    ASSERT_EQ (list.size(), 12u);
    expectNear (list[0].a, { 0, 0, 0 });
    expectNear (list[0].b, { 1, 0, 0 });
    expectNear (list[0].c, { 1, 2, 0 });
    expectNear (list[3].c, { 1, 2, 3 });   // back face, second triangle
    expectNear (list[11].c, { 1, 2, 0 });  // right face ends at (x1, y1, z0)

    float total = 0.0f;
    for (const auto& t : list)
        total += area (t);
    // Two triangles per face cover every face exactly once, so the sum equals the surface area 2
    // (2 + 6 + 3) = 22.
    EXPECT_NEAR (total, 2.0f * (1 * 2 + 2 * 3 + 1 * 3), 1.0e-4f);
}

TEST (MeshPrimitives, CylinderAlongTheVerticalAxis)
{
    TriangleList list;
    addCylinder (list, { 0, 0, 0 }, { 0, 1, 0 }, 0.5f, {}, Matte, 4);
    // Four segments give 16 triangles, four per segment, matching 40 for ten segments in the first
    // test.
    ASSERT_EQ (list.size(), 16u);
    expectNear (list[0].a, { 0, 0, -0.5f });  // u = (0, 0, -1)
    expectNear (list[0].b, { -0.5f, 0, 0 });
    expectNear (list[0].c, { -0.5f, 1, 0 });  // straight: the top keeps radius0

    TriangleList cone;
    addCylinder (cone, { 0, 0, 0 }, { 0, 1, 0 }, 0.5f, {}, Matte, 4, 0.0f);
    // Starting at 3 and stepping by 4 picks the last triangle of each segment, which must collapse
    // to zero area when the top radius is 0.
    for (size_t i = 3; i < cone.size(); i += 4)
        EXPECT_NEAR (area (cone[i]), 0.0f, 1.0e-7f) << "top cap of a cone";
}

TEST (MeshPrimitives, RingWithWidthOfItsRadiusIsAFilledDisc)
{
    TriangleList list;
    addRing (list, { 1, 0.5f, 2 }, 0.3f, 0.3f, {}, 0.3f, Unlit);
    // Every triangle must sit exactly in the plane y = 0.5 of the centre.
    float total = 0.0f;
    for (const auto& t : list)
    {
        EXPECT_EQ (t.a.y, 0.5f);
        total += area (t);
    }
    // 64-gon inscribed in the circle.
    EXPECT_NEAR (total, 0.5f * 64 * 0.09f * std::sin (6.2831853f / 64), 1.0e-4f);
}

TEST (MeshPrimitives, SoftShadowLayersGrowAndRise)
{
    TriangleList list;
    const Vec3 centre { 2, 0.1f, -1 };
    addSoftShadow (list, centre, 1.0f, 0.5f);
    ASSERT_EQ (list.size(), 256u);
    // 256 triangles are 8 layers of 32; the first layer sits 0.008 above the centre and the last
    // 0.0087, so each layer rises a little above the one before.
    EXPECT_NEAR (list.front().a.y, 0.108f, 1.0e-6f);
    EXPECT_NEAR (list.back().a.y, 0.1087f, 1.0e-6f);

    for (size_t i = 0; i < list.size(); ++i)
    {
        // Integer division gives the layer index 0 to 7 for each run of 32 triangles.
        const auto k = (float) (i / 32);
        for (auto v : { list[i].b, list[i].c })
        {
            const auto dx = (v.x - centre.x) / 1.0f, dz = (v.z - centre.z) / 0.5f;
            // Outer vertices, scaled by the semi-axes 1 and 0.5, lie on the ellipse of radius (k +
            // 1) / 8: layer 0 reaches 1/8, layer 7 the full outline.
            EXPECT_NEAR (std::sqrt (dx * dx + dz * dz), (k + 1) / 8, 1.0e-5f);
        }
    }
}

TEST (MeshPrimitives, EllipsoidStartsAtTheTopPole)
{
    TriangleList list;
    addEllipsoid (list, { 1, 2, 3 }, { 0.5f, 0.25f, 1 }, {}, Matte, 3, 4);
    // Three rings by four segments, two triangles per cell, give 24.
    ASSERT_EQ (list.size(), 24u);
    // The top pole is the centre raised by the y radius: 2 + 0.25 = 2.25; the bottom pole below it
    // is 1.75.
    expectNear (list[0].a, { 1, 2.25f, 3 });
    expectNear (list.back().b, { 1, 1.75f, 3 }); // the last ring reaches the bottom pole
}

} // namespace
} // namespace velmora
