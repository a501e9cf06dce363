#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

// The size of `file` when it is a regular file (links followed), else -1.
// Opening a pipe or a device blocks, and reading either may never end, so
// files chosen by a user or named in a state are checked before they are read.
juce::int64 regularFileSize (const juce::File& file);

} // namespace velmora
