// Xvfb runs without a window manager, so the atoms a window manager would have
// made do not exist; the framework looks them up once, when it first opens the
// display, and a desktop window then sends the server property requests naming
// atom 0, which X refuses fatally. Making the atoms before anything else runs
// lets tests put an editor on the desktop. The connection stays open: an Xvfb
// started without -noreset forgets the atoms when its last client leaves.
#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
struct MakeWindowManagerAtoms
{
    MakeWindowManagerAtoms()
    {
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
