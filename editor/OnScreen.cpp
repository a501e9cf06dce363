// The one place that asks the native window system whether a window can be seen.
#if defined(__linux__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif
#include "OnScreen.h"

#if defined(_WIN32)
 #include <windows.h>
#endif

namespace velmora
{

namespace
{
#if defined(__linux__)
// Viewable: mapped, and so is every window above it (a host's hidden window unmaps only itself).
bool nativeWindowViewable (void* handle)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) handle, &attributes) != 0
           && attributes.map_state == IsViewable;
}
#elif defined(_WIN32)
// Visible: it and every window above it have the visible style.
bool nativeWindowViewable (void* handle)
{
    return IsWindowVisible ((HWND) handle) != 0;
}
#else
bool nativeWindowViewable (void*)
{
    return true;
}
#endif
} // namespace

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    const auto* peer = component.getPeer();
    return peer != nullptr && nativeWindowViewable (peer->getNativeHandle());
}

} // namespace velmora
