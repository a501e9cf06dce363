#include "RegularFile.h"

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <algorithm>

namespace velmora
{

namespace
{

#if JUCE_WINDOWS

// A file opened for reading; a pipe, a console or another device opens
// without waiting and is then told apart by its handle's type.
class OpenFile
{
public:
    explicit OpenFile (const juce::File& file)
        : handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }

    ~OpenFile()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle (handle);
    }

    // The size of the open file when it is a regular file, else -1.
    juce::int64 regularFileSize() const
    {
        BY_HANDLE_FILE_INFORMATION info {};
        if (handle == INVALID_HANDLE_VALUE || GetFileType (handle) != FILE_TYPE_DISK
            || ! GetFileInformationByHandle (handle, &info)
            || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            return -1;
        const auto size = (juce::int64) (((juce::uint64) info.nFileSizeHigh << 32) | info.nFileSizeLow);
        return size < 0 ? -1 : size;
    }

    // Bytes read, 0 at the end, -1 on an error.
    long read (void* destination, size_t count)
    {
        DWORD done = 0;
        const auto asked = (DWORD) std::min (count, (size_t) (1 << 30));
        return ReadFile (handle, destination, asked, &done, nullptr) ? (long) done : -1;
    }

private:
    HANDLE handle;
};

#else

// A file opened for reading without waiting: opening a pipe for reading
// would otherwise block until a writer comes.
class OpenFile
{
public:
    explicit OpenFile (const juce::File& file)
        : descriptor (open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
    }

    ~OpenFile()
    {
        if (descriptor >= 0)
            close (descriptor);
    }

    // The size of the open file when it is a regular file, else -1.
    juce::int64 regularFileSize() const
    {
        struct stat status {};
        if (descriptor < 0 || fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size < 0)
            return -1;
        return (juce::int64) status.st_size;
    }

    // Bytes read, 0 at the end, -1 on an error.
    long read (void* destination, size_t count)
    {
        for (;;)
        {
            const auto done = ::read (descriptor, destination, count);
            if (done >= 0 || errno != EINTR)
                return (long) done;
        }
    }

private:
    int descriptor;
};

#endif

} // namespace

FileReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    OpenFile opened (file);
    const auto size = opened.regularFileSize();
    if (size < 0)
        return FileReadResult::notRegularFile;
    if ((juce::uint64) size > (juce::uint64) maxBytes)
        return FileReadResult::tooLarge;

    // One byte more than allowed tells a file that grew since its size was
    // taken from one that did not.
    juce::MemoryBlock content ((size_t) size + 1);
    size_t total = 0;
    for (;;)
    {
        if (total == content.getSize())
        {
            if (total > maxBytes)
                return FileReadResult::tooLarge;
            content.setSize (std::min (total * 2, maxBytes + 1));
        }

        const auto done = opened.read (static_cast<char*> (content.getData()) + total, content.getSize() - total);
        if (done < 0)
            return FileReadResult::readError;
        if (done == 0)
            break;
        total += (size_t) done;
    }

    content.setSize (total);
    bytes = std::move (content);
    return FileReadResult::read;
}

} // namespace velmora
