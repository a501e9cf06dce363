// A desktop panel for window tests: a dock window along one edge of the screen
// that reserves its strip, as desktop panels do, so that the window manager
// leaves it out of the work area (_NET_WORKAREA). It is filled with pure red,
// a colour the product never paints, and stays until it is killed.
//   desktop_panel top|bottom|left|right THICKNESS
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s top|bottom|left|right THICKNESS\n", argv[0]);
        return 2;
    }
    // In the order of the strut properties' numbers.
    const char* const sides[] = { "left", "right", "top", "bottom" };
    int side = -1;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp (argv[1], sides[i]) == 0)
            side = i;
    const long thickness = std::atol (argv[2]);
    if (side < 0 || thickness <= 0)
    {
        std::fprintf (stderr, "%s: no such side or thickness\n", argv[0]);
        return 2;
    }
    const bool across = side >= 2; // along the top or bottom edge

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    const auto screen = DefaultScreen (display);
    const long width = DisplayWidth (display, screen), height = DisplayHeight (display, screen);

    long x = 0, y = 0, w = width, h = height;
    (across ? h : w) = thickness;
    if (side == 1)
        x = width - thickness;
    if (side == 3)
        y = height - thickness;

    XSetWindowAttributes attributes {};
    attributes.background_pixel = 0xff0000; // a TrueColor visual of 24 bits, as on the test display
    const auto window = XCreateWindow (display, RootWindow (display, screen), (int) x, (int) y, (unsigned) w, (unsigned) h, 0,
                                       CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);

    const auto atom = [display] (const char* name) { return XInternAtom (display, name, False); };
    Atom dock = atom ("_NET_WM_WINDOW_TYPE_DOCK");
    XChangeProperty (display, window, atom ("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<unsigned char*> (&dock), 1);

    // left, right, top, bottom, then the start and end of each along its edge.
    long strut[12] = {};
    strut[side] = thickness;
    strut[4 + 2 * side + 1] = (across ? width : height) - 1;
    XChangeProperty (display, window, atom ("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<unsigned char*> (strut), 12);
    XChangeProperty (display, window, atom ("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                     reinterpret_cast<unsigned char*> (strut), 4);

    // Where it asked to be: a window manager places windows without this itself.
    XSizeHints hints {};
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.x = (int) x;
    hints.y = (int) y;
    hints.width = (int) w;
    hints.height = (int) h;
    XSetWMNormalHints (display, window, &hints);

    XStoreName (display, window, "Desktop panel");
    XMapWindow (display, window);
    XFlush (display);

    // The server keeps the window while the connection stays open.
    for (;;)
        pause();
}
