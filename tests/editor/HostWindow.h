#pragma once

#include <memory>

namespace velmora::test
{

// A top-level window of the display made the way a host makes the window it
// embeds a plug-in's editor in: by the window system alone, not the framework.
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    bool exists() const;
    void* nativeHandle() const; // for juce::Component::addToDesktop

    // As a host hides its window on "close": the embedded editor is left as it is.
    void hide();

    // As a host whose own window takes the keyboard focus (the user works in the host).
    void takeFocus();

    // As a host destroys a window of its own (a menu that closed).
    void destroy();

    // A click of the left button at x, y of the given window (an embedded one),
    // delivered as the window system delivers it.
    void click (void* window, int x, int y);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace velmora::test
