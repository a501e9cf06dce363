/*
 * Tests readRegularFile with a 100-byte limit against a table of file-system entries. Each case
 * creates its entry in a temporary folder and reads it under kHostileInputDeadline. When the
 * result is read, the case checks that the buffer holds exactly what a stream read to the end
 * returns; for any refusal, it checks that the buffer keeps its earlier content. Links, pipes and
 * devices are only tried off Windows, and kernel files that report a size of 0 are only tried on
 * Linux.
 */
#include "ImpulseFiles.h"
#include "support/Deadline.h"

#include "engine/RegularFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace velmora;
using namespace velmora::test;

namespace
{

// Small enough that cases at exactly the limit and one byte over are cheap to build.
constexpr size_t kLimit = 100;

std::string bytesOf (const juce::MemoryBlock& block)
{
    // An empty block gives an empty string without touching its data pointer.
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// What is read is exactly the file's bytes; anything but a regular file of at
// most the limit is refused without being read, and without waiting.
TEST (RegularFile, ReadsRegularFilesWithinTheLimitAndNothingElse)
{
    struct Case
    {
        const char* what;
        // Returns false when setup fails, which stops the case at the ASSERT before any read
        // happens.
        std::function<bool (const juce::File&)> make;
        FileReadResult expected;
        // The expected byte count, checked only for cases that expect read.
        size_t size = 0;
    };
    const auto ofSize = [] (size_t size)
    {
        return [size] (const juce::File& f)
        {
            if (size == 0)
                return f.create().wasOk();
            juce::MemoryBlock content (size);
            for (size_t i = 0; i < size; ++i)
                content[i] = (char) (i * 7 + 1);
            return f.replaceWithData (content.getData(), content.getSize());
        };
    };

    // A link to a regular file is read as its 10-byte target, while a dangling link, a pipe and a
    // device are all refused as not regular. Opening a pipe for reading blocks until a writer
    // appears, so any wait would show against the deadline.
    const Case cases[] = {
        { "a file", ofSize (10), FileReadResult::read, 10 },
        { "an empty file", ofSize (0), FileReadResult::read, 0 },
        { "a file at the limit", ofSize (kLimit), FileReadResult::read, kLimit },
        { "a file one byte over the limit", ofSize (kLimit + 1), FileReadResult::tooLarge },
        { "no file", [] (const juce::File&) { return true; }, FileReadResult::notRegularFile },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, FileReadResult::notRegularFile },
#if ! JUCE_WINDOWS
        { "a link to a file",
          [&] (const juce::File& f) { return ofSize (10) (f.withFileExtension ("target")) && f.withFileExtension ("target").createSymbolicLink (f, true); },
          FileReadResult::read, 10 },
        { "a link to nothing", [] (const juce::File& f) { return f.withFileExtension ("gone").createSymbolicLink (f, true); }, FileReadResult::notRegularFile },
        { "a named pipe", [] (const juce::File& f) { return mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, FileReadResult::notRegularFile },
        { "a device that never ends", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, true); }, FileReadResult::notRegularFile },
#endif
#if JUCE_LINUX
        // Files that hold more than their size says, as a file growing while it
        // is read does: the kernel's own files report 0 bytes. What comes after
        // the size counts towards the limit as well.
        { "a file holding more than its size says, within the limit",
          [] (const juce::File& f) { return juce::File ("/proc/sys/kernel/ostype").createSymbolicLink (f, true); },
          FileReadResult::read, 6 },
        { "a file holding more than its size says, past the limit",
          [] (const juce::File& f) { return juce::File ("/proc/self/status").createSymbolicLink (f, true); },
          FileReadResult::tooLarge },
#endif
    };

    TemporaryFolder temp;
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own name, so entries left by earlier cases cannot affect it.
        const auto file = temp.file ("case" + juce::String (index++));
        ASSERT_TRUE (c.make (file));

        // The buffer is pre-filled so that a refusal which writes or clears anything can be seen.
        juce::MemoryBlock bytes ("left alone", 10);
        FileReadResult result {};
        finishWithin (kHostileInputDeadline, c.what, [&] { result = readRegularFile (file, kLimit, bytes); });
        EXPECT_EQ (result, c.expected);

        if (c.expected == FileReadResult::read)
        {
            // Read to its end, whatever size the file reports.
            juce::MemoryBlock expected;
            // The expected bytes come from reading to the end of the stream, not from the reported
            // size, so files that report 0 are compared against what they actually hold.
            juce::FileInputStream (file).readIntoMemoryBlock (expected);
            EXPECT_EQ (bytes.getSize(), c.size);
            EXPECT_EQ (bytesOf (bytes), bytesOf (expected));
        }
        else
        {
            // A refused read must leave the caller's buffer exactly as it was.
            EXPECT_EQ (bytesOf (bytes), "left alone");
        }
    }
}

} // namespace
