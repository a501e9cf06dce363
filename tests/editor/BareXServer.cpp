// Xvfb runs without a window manager, so the atoms a window manager would have
// made do not exist; the framework looks them up once, when it first opens the
// display, and a desktop window then sends the server property requests naming
// atom 0, which X refuses fatally. Making the atoms before anything else runs
// lets tests put an editor on the desktop. The connection stays open: an Xvfb
// started without -noreset forgets the atoms when its last client leaves.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{
// The framework installs its X error handler only in a standalone program and
// leaves a plug-in to its host's; a test program is the host here. Test
// programs share one display, and asking about the focused window races with
// the program that owns it closing it (BadWindow): as hosts do, that is
// ignored. Any other error ends the program loudly, as Xlib's default would.
int hostLikeErrorHandler (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow)
        return 0;

    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error %s (request %d)\n", text, (int) event->request_code);
    std::abort();
}
} // namespace

namespace
{
struct MakeWindowManagerAtoms
{
    MakeWindowManagerAtoms()
    {
        XSetErrorHandler (hostLikeErrorHandler);

        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "XdndAware", "XdndEnter", "XdndLeave",
                                  "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection", "XdndTypeList",
                                  "XdndActionList", "XdndActionCopy", "XdndActionPrivate", "XdndActionDescription", "_XEMBED",
                                  "_XEMBED_INFO", "XdndActionMove", "XdndActionLink", "XdndActionAsk", "CLIPBOARD", "TARGETS",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR", "_MOTIF_WM_HINTS" })
            XInternAtom (display, name, False);
    }

    ~MakeWindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
} makeWindowManagerAtoms;
} // namespace
