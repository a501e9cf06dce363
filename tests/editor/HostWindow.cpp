/*
 * Plays the host's side of embedding on a display connection separate from the framework's: it
 * makes and maps a plain window, then hides, focuses or destroys it, and sends synthetic clicks to
 * any window. Every action ends with XSync, so the server has processed it before the call
 * returns. If no display can be opened, the constructor leaves the window at 0 and the destructor
 * does nothing; the other methods expect an open display.
 */
#include "HostWindow.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <initializer_list>

namespace velmora::test
{

// The display and window behind the pimpl; window 0 means none was made or it was destroyed.
struct HostWindow::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

HostWindow::HostWindow (int width, int height) : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    c.display = XOpenDisplay (nullptr);
    if (c.display == nullptr)
        return;

    const auto screen = DefaultScreen (c.display);
    // At 0, 0 with no border, black border and background.
    c.window = XCreateSimpleWindow (c.display, RootWindow (c.display, screen), 0, 0, (unsigned) width, (unsigned) height,
                                    0, BlackPixel (c.display, screen), BlackPixel (c.display, screen));
    XMapWindow (c.display, c.window);
    // Sync so the window exists and is mapped on the server before a test embeds into it.
    XSync (c.display, False);
}

HostWindow::~HostWindow()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return;
    if (c.window != 0)
        XDestroyWindow (c.display, c.window);
    XCloseDisplay (c.display);
}

bool HostWindow::exists() const { return connection->window != 0; }

void* HostWindow::nativeHandle() const { return reinterpret_cast<void*> (connection->window); }

void HostWindow::hide()
{
    XUnmapWindow (connection->display, connection->window);
    XSync (connection->display, False);
}

void HostWindow::takeFocus()
{
    XSetInputFocus (connection->display, connection->window, RevertToParent, CurrentTime);
    XSync (connection->display, False);
}

void HostWindow::destroy()
{
    auto& c = *connection;
    XDestroyWindow (c.display, c.window);
    // Zeroed so the destructor does not destroy the window twice and exists() reports false.
    c.window = 0;
    XSync (c.display, False);
}

void HostWindow::click (void* window, int x, int y)
{
    auto& c = *connection;
    const auto target = (Window) reinterpret_cast<std::uintptr_t> (window);
    // A press followed by a release, as one click.
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        auto& button = event.xbutton;
        button.type = type;
        button.display = c.display;
        button.window = target;
        button.root = DefaultRootWindow (c.display);
        button.subwindow = None;
        button.time = CurrentTime;
        button.x = x;
        button.y = y;
        button.same_screen = True;
        button.button = Button1;
        // On the release Button1Mask is set, since the state field holds the buttons that were
        // down before the event.
        button.state = type == ButtonRelease ? Button1Mask : 0;
        // Propagate is True, so a window that does not select the event passes it to its
        // ancestors.
        XSendEvent (c.display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    XSync (c.display, False);
}

} // namespace velmora::test
