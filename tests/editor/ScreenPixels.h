#pragma once

#include <cstdint>
#include <vector>

namespace velmora::test
{

// What the display shows in an area of the screen, read from the X server
// (not from any program's own picture): 0xRRGGBB per pixel, row by row.
// Empty when the display cannot be read.
std::vector<std::uint32_t> readScreen (int x, int y, int width, int height);

} // namespace velmora::test
