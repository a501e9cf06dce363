#include "RegularFile.h"

#include <filesystem>
#include <limits>

namespace velmora
{

juce::int64 regularFileSize (const juce::File& file)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // u8path: the framework's text is UTF-8 on every system.
    const auto path = fs::u8path (file.getFullPathName().toStdString());
    if (! fs::is_regular_file (fs::status (path, error)) || error)
        return -1;

    const auto size = fs::file_size (path, error);
    if (error || size > (std::uintmax_t) std::numeric_limits<juce::int64>::max())
        return -1;
    return (juce::int64) size;
}

} // namespace velmora
