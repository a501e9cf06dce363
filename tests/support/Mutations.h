#pragma once

#include <random>
#include <string>

namespace velmora::test
{

// ThreadSanitizer looks for races between threads, and a mutation run hands
// one thread input after input: there a tenth of a run's cases prove what all
// of them do, which would take minutes under it.
#if defined(__SANITIZE_THREAD__)
constexpr int kMutationRunShare = 10;
#else
constexpr int kMutationRunShare = 1;
#endif

// Mutators that know the shape of what they change, so that most results get
// past the first check and reach the deeper ones: XML documents (tags,
// attributes, declarations, nesting, repeated rows, encodings, instructions
// followed by text, prefixed attribute names, padded references, characters
// XML cannot carry) and audio files (RIFF/AIFF chunks and their size fields,
// format fields, data cut short, the first bytes of compressed streams,
// chained streams, truncation). Deterministic for a seeded engine.
std::string mutateXml (const std::string& document, std::mt19937& random);

// `otherStream`: a second stream of the same compressed format (another
// channel count and rate), which the mutations chain before or after the file.
enum class AudioContainer { riff, aiff, compressed };
std::string mutateAudioFile (const std::string& file, AudioContainer container, std::mt19937& random,
                             const std::string& otherStream = {});

} // namespace velmora::test
