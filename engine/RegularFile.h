#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{

enum class FileReadResult
{
    read,           // `bytes` holds the whole file
    notRegularFile, // missing, a folder, a pipe, a device...
    tooLarge,       // more than the limit
    readError
};

// Reads a file chosen by a user or named in a state into memory. Opening a
// pipe or a device blocks, and reading either may never end, so the file is
// opened once without blocking, and the open file itself must be a regular
// file of at most `maxBytes`: a path switched to something else between a
// check by name and a second open cannot slip through. Links are followed.
FileReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

} // namespace velmora
