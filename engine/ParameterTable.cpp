/*
 * Compile-time checks that id lookup agrees with the index enum, last row included.
 */
#include "ParameterTable.h"

namespace velmora
{
static_assert (findParameterIndex ("group") == param::group);
static_assert (findParameterIndex ("useIR") == param::useIR);
static_assert (findParameterIndex ("fieldYaw") == kNumParameters - 1);
} // namespace velmora
