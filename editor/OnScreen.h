#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{

// Whether the user can see the component: shown as far as the framework knows
// and its native window viewable. A host that hides its own window around an
// embedded editor (rather than closing the view) leaves the framework's view
// of the editor unchanged; only the native window system knows.
bool isOnScreen (const juce::Component& component);

} // namespace velmora
