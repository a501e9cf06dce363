#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{

// The framework's high-quality rescale of a picture (Image::rescaled with
// highResamplingQuality: bilinear, in 1/256 pixel steps), pixel for pixel the
// same, in a fraction of its time. Pictures it does not handle alike go to
// the framework.
juce::Image rescalePicture (const juce::Image& picture, int width, int height);

} // namespace velmora
