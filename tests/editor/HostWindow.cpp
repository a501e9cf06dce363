#include "HostWindow.h"

#include <X11/Xlib.h>

namespace velmora::test
{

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
    c.window = XCreateSimpleWindow (c.display, RootWindow (c.display, screen), 0, 0, (unsigned) width, (unsigned) height,
                                    0, BlackPixel (c.display, screen), BlackPixel (c.display, screen));
    XMapWindow (c.display, c.window);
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

} // namespace velmora::test
