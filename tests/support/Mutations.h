#pragma once

#include <random>
#include <string>

namespace velmora::test
{

// Mutators that know the shape of what they change, so that most results get
// past the first check and reach the deeper ones: XML documents (tags,
// attributes, declarations, nesting, repeated rows, encodings, instructions
// followed by text, prefixed attribute names, padded references, characters
// XML cannot carry) and audio
// files (RIFF/AIFF chunks and their size fields, format fields, the first
// bytes of compressed streams, truncation). Deterministic for a seeded engine.
std::string mutateXml (const std::string& document, std::mt19937& random);

enum class AudioContainer { riff, aiff, compressed };
std::string mutateAudioFile (const std::string& file, AudioContainer container, std::mt19937& random);

} // namespace velmora::test
