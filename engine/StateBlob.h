#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{

// Root type of the plug-in state tree.
inline const juce::Identifier kStateType { "VelmoraState" };

// The plug-in state tree from a host's state blob (the framework's XML
// container), or an invalid tree when the data is not a container, its text is
// not valid UTF-8 or nests more than 64 elements deep, or its root is not
// "VelmoraState" (compared ignoring case). Parameter values that are not
// finite numbers are dropped, so such parameters take their defaults.
juce::ValueTree readStateBlob (const void* data, int sizeInBytes);

// Whether XML text may be handed to the framework's parser: valid UTF-8 and at
// most 64 elements deep. The parser reads past text that ends inside a
// multi-byte character and recurses once per nesting level.
bool isSafeXmlText (const char* text, size_t size);

// Removes the "value" of every parameter child whose value is not a finite float.
void dropNonFiniteParameterValues (juce::ValueTree& state);

} // namespace velmora
