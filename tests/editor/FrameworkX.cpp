// Lets tests watch and steer the framework's own X connection: a loop that drains the framework's
// message queue until the server has nothing left to deliver, a scoped recorder of X errors raised
// on that connection, window ancestry and top-level queries, and an injector of window-manager
// close requests. The error recorder's state lives in file-scope variables, so every instance
// shares one log and one saved handler. Calls that use the framework's display take its X lock
// first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "FrameworkX.h"

namespace juce
{
// Declared by hand so the loop below can dispatch one system-queue message at a time; with true it
// returns false instead of waiting when nothing is pending.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace velmora::test
{

namespace
{
::Display* frameworkDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }

::Display* watched = nullptr;
// The handler that was installed before the recorder; the destructor restores it, and errors from
// other displays are passed on to it.
XErrorHandler previous = nullptr;
// Request codes of errors seen on the watched display, in arrival order, duplicates kept.
std::vector<int> requests;

// Errors on the watched display are only recorded, so they never reach the earlier handler; errors
// from any other display go to that handler, or are dropped if there was none.
int record (::Display* display, XErrorEvent* error)
{
    if (display != watched)
        return previous != nullptr ? previous (display, error) : 0;
    requests.push_back ((int) error->request_code);
    return 0;
}
} // namespace

// Alternates a full drain of the message queue with a locked XSync and a count of events Xlib
// already holds. The sync makes the server send everything it owes before the count, so a zero
// count means a drain has handled all of it.
bool settleWindowSystem()
{
    auto* display = frameworkDisplay();
    const auto queued = [display]
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        return XEventsQueued (display, QueuedAlready);
    };

    // The 5 s deadline is checked only after a drain that still left events queued, so false means
    // events kept arriving for the whole time.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (queued() == 0)
            break;
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (2);
    }
    // One more drain for messages that handlers of the last events posted.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    return true;
}

ErrorsReachingTheHost::ErrorsReachingTheHost()
{
    watched = frameworkDisplay();
    requests.clear();
    // The previous handler is saved so the destructor can restore it.
    previous = XSetErrorHandler (record);
}

ErrorsReachingTheHost::~ErrorsReachingTheHost()
{
    XSetErrorHandler (previous);
    watched = nullptr;
}

std::vector<int> ErrorsReachingTheHost::requestCodes() const
{
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // The sync makes the server report errors for requests already sent, so they are recorded
        // before the log is copied.
        XSync (watched, False);
    }
    return requests;
}

bool frameworkFindsWithin (void* ancestor, void* window)
{
    return juce::XWindowSystem::getInstance()->isParentWindowOf ((::Window) ancestor, (::Window) window);
}

// Opens a connection of its own and scans only the root's direct children, so a window that has
// been reparented into another is not found; false also when no display can be opened.
bool serverHasTopLevelWindow (void* window)
{
    // Asked on a connection of its own, as another program would see it.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    bool found = false;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
            found = found || children[i] == (::Window) window;
    if (children != nullptr)
        XFree (children);
    XCloseDisplay (display);
    return found;
}

// Builds the WM_DELETE_WINDOW client message a window manager sends. XPutBackEvent places it at
// the head of Xlib's local queue for the framework's display, so the framework reads it as if it
// had come from the server; nothing reaches the server.
void queueCloseRequest (void* nativeWindow)
{
    auto* display = frameworkDisplay();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = (::Window) nativeWindow;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XPutBackEvent (display, &event);
}

} // namespace velmora::test
