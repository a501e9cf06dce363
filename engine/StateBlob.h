#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{

// Root type of the plug-in state tree.
inline const juce::Identifier kStateType { "VelmoraState" };

// What the editor's stage layout holds at most: rows the user can have and
// the length of a row's name.
constexpr int kMaxLayoutRows = 32;
constexpr int kMaxLayoutNameLength = 32;

// The plug-in state tree from a host's state blob (the framework's XML
// container), or an invalid tree when the data is not a container, its text
// does not pass isSafeXmlText or its root is not "VelmoraState" (compared
// ignoring case). What the tree then carries is held to what the product
// itself makes: see keepParameterValuesLegal and keepWithinStateLimits.
juce::ValueTree readStateBlob (const void* data, int sizeInBytes);

// `text` (UTF-8) in the framework's XML state container, as hosts hand a state
// over, for text that did not come from a host: a preset file.
juce::MemoryBlock wrapStateText (const char* text, size_t size);

// Removes the "value" of every parameter child whose value is not a finite
// float, and puts every other value where the parameter itself puts it (within
// its range, on its steps), so that what is saved next is what is used.
void keepParameterValuesLegal (juce::ValueTree& state);

// Keeps one child per parameter and one "StageLayout" (the first of each),
// at most kMaxLayoutRows layout rows without children of their own, and cuts
// the track name and the rows' names to the lengths the registry and the
// editor allow. Everything else among the children is dropped.
void keepWithinStateLimits (juce::ValueTree& state);

} // namespace velmora
