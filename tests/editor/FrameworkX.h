#pragma once

#include <vector>

namespace velmora::test
{

// The framework's own X connection, as a host's window system meets it.

// Runs the message loop until the framework has handled every X event the
// server had sent it, as a host's loop would; false after 5 s.
bool settleWindowSystem();

// The requests of the framework's connection whose errors reach the process's
// X error handler (in a plug-in, the host's, which may end the host), for the
// object's life.
class ErrorsReachingTheHost
{
public:
    ErrorsReachingTheHost();
    ~ErrorsReachingTheHost();

    std::vector<int> requestCodes() const;
};

// Whether the framework finds `window` within `ancestor` (the same window, or
// one of its descendants), asking the server as it does at focus events.
bool frameworkFindsWithin (void* ancestor, void* window);

// Whether the X server still has the window, as a top-level window of its screen.
bool serverHasTopLevelWindow (void* window);

// Puts a window manager's request to close the window into the framework's
// queue of events already read from the connection, where a round trip leaves
// the events it reads.
void queueCloseRequest (void* nativeWindow);

} // namespace velmora::test
