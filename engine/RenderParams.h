/*
 * Carries the values the renderer reads, one float per field, each starting at its ParameterTable
 * default. renderParamFields and renderParamIndices are parallel arrays: entry f pairs a member
 * pointer with the table row that field is read from, so code can walk the fields by position, as
 * SpatialRenderer does to sanitise, clamp, glide and mark recomputation. The block holds 27 of the
 * 38 parameters; switches such as mute, solo and bypass have no field here.
 */
#pragma once

#include "ParameterTable.h"

namespace velmora
{

// The renderer's view of the parameters, filled once per block from their raw
// values (real units, unclamped). Default-constructed it holds the parameter defaults.
struct RenderParams
{
    // Declaration order is the block order used by both arrays below, and SpatialRenderer's
    // per-field tables (groups, copied flags, clamp ranges) follow it too, so moving a field means
    // moving its entry in all of them.
    float x = ParameterTable[param::x].defaultValue;
    float depth = ParameterTable[param::depth].defaultValue;
    float width = ParameterTable[param::width].defaultValue;
    float wet = ParameterTable[param::wet].defaultValue;
    float decay = ParameterTable[param::decay].defaultValue;
    float damping = ParameterTable[param::damping].defaultValue;
    float size = ParameterTable[param::size].defaultValue;
    float gain = ParameterTable[param::gain].defaultValue;
    float height = ParameterTable[param::height].defaultValue;
    float yaw = ParameterTable[param::yaw].defaultValue;
    float pitch = ParameterTable[param::pitch].defaultValue;
    float roll = ParameterTable[param::roll].defaultValue;
    float profile = ParameterTable[param::profile].defaultValue;
    float autoaim = ParameterTable[param::autoaim].defaultValue;
    float air = ParameterTable[param::air].defaultValue;
    float distance = ParameterTable[param::distance].defaultValue;
    float directivity = ParameterTable[param::directivity].defaultValue;
    float invertWet = ParameterTable[param::invertWet].defaultValue;
    // The block order departs from the table here: micX is block field 18 but table row 23, after
    // mute, solo, bypass, hidden and group.
    float micX = ParameterTable[param::micX].defaultValue;
    float micY = ParameterTable[param::micY].defaultValue;
    float micZ = ParameterTable[param::micZ].defaultValue;
    float predelay = ParameterTable[param::predelay].defaultValue;
    float globalWet = ParameterTable[param::globalWet].defaultValue;
    float mode = ParameterTable[param::mode].defaultValue;
    float wetLow = ParameterTable[param::wetLow].defaultValue;
    float wetHigh = ParameterTable[param::wetHigh].defaultValue;
    float micYaw = ParameterTable[param::micYaw].defaultValue;

    // Must equal the number of float fields and the length of both arrays; the compiler rejects an
    // array with more entries than this, but not one with fewer.
    static constexpr int numFields = 27;
};

// Field order of the block, and for each field the parameter it is read from.
inline constexpr float RenderParams::* renderParamFields[RenderParams::numFields] = {
    &RenderParams::x, &RenderParams::depth, &RenderParams::width, &RenderParams::wet,
    &RenderParams::decay, &RenderParams::damping, &RenderParams::size, &RenderParams::gain,
    &RenderParams::height, &RenderParams::yaw, &RenderParams::pitch, &RenderParams::roll,
    &RenderParams::profile, &RenderParams::autoaim, &RenderParams::air, &RenderParams::distance,
    &RenderParams::directivity, &RenderParams::invertWet, &RenderParams::micX, &RenderParams::micY,
    &RenderParams::micZ, &RenderParams::predelay, &RenderParams::globalWet, &RenderParams::mode,
    &RenderParams::wetLow, &RenderParams::wetHigh, &RenderParams::micYaw
};

// Entry f is the table row of block field f; for example entry 18, micX, holds param::micX, which
// is 23.
inline constexpr int renderParamIndices[RenderParams::numFields] = {
    param::x, param::depth, param::width, param::wet, param::decay, param::damping, param::size,
    param::gain, param::height, param::yaw, param::pitch, param::roll, param::profile, param::autoaim,
    param::air, param::distance, param::directivity, param::invertWet, param::micX, param::micY,
    param::micZ, param::predelay, param::globalWet, param::mode, param::wetLow, param::wetHigh,
    param::micYaw
};

} // namespace velmora
