#include "editor/PictureScaling.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
juce::Image noise (int width, int height, bool opaque)
{
    juce::Image picture (juce::Image::ARGB, width, height, false);
    juce::Random random (width * 7919 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (opaque ? (juce::uint8) 255 : (juce::uint8) random.nextInt (256)));
    return picture;
}

int pixelsThatDiffer (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int differ = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differ += std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), 4) != 0 ? 1 : 0;
    return differ;
}
} // namespace

// The stage picture at 1.5 and 0.75 of the stage size onto the stage at the
// window scales of the editor's size limits and between.
TEST (PictureScaling, SamePixelsAsTheFrameworksHighQualityRescale)
{
    struct Case { int fromWidth, fromHeight, toWidth, toHeight; bool opaque; };
    const Case cases[] {
        { 1326, 1029, 884, 686, true },  // idle render at window scale 1
        { 663, 514, 884, 686, true },    // drag render at window scale 1
        { 1326, 1029, 619, 480, true },  // scale 0.7
        { 663, 514, 1326, 1029, true },  // scale 1.5
        { 1326, 1029, 1000, 776, true },
        { 663, 514, 442, 343, true },    // scale 0.5
        { 1326, 1029, 1325, 1028, true }, // all but unscaled: copied, not blended
        { 97, 61, 250, 40, false },
        { 2, 2, 9, 7, false },
    };
    for (const auto& c : cases)
    {
        const auto picture = noise (c.fromWidth, c.fromHeight, c.opaque);
        const auto ours = rescalePicture (picture, c.toWidth, c.toHeight);
        const auto theirs = picture.rescaled (c.toWidth, c.toHeight, juce::Graphics::highResamplingQuality);
        ASSERT_EQ (ours.getWidth(), c.toWidth);
        ASSERT_EQ (ours.getHeight(), c.toHeight);
        EXPECT_EQ (pixelsThatDiffer (ours, theirs), 0) << c.fromWidth << " x " << c.fromHeight << " to " << c.toWidth << " x " << c.toHeight;
    }
}
