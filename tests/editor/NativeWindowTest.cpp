// The editor's window among the window system's: embedded in a host's window,
// focused and unfocused by it, its host's windows destroyed under it, and
// events the framework finds already read from the connection. These drive the
// framework's own X11 code the way a host's window system does.
#include "EditorFixture.h"
#include "EditorSurfaceFixture.h"
#include "FrameworkX.h"
#include "HostWindow.h"

#include "editor/OnScreen.h"

#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace
{
// The editor in a host's window, as a host embeds a plug-in's view.
struct EmbeddedEditor
{
    EmbeddedEditor()
    {
        EXPECT_TRUE (host.exists());
        h->addToDesktop (0, host.nativeHandle());
        h->setVisible (true);
        EXPECT_TRUE (settleWindowSystem());
    }

    ~EmbeddedEditor()
    {
        if (h->isOnDesktop())
            h->removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *h->getPeer(); }

    HostWindow host { 1440, 900 };
    EditorHarness h;
};
} // namespace

// A control of the editor had the keys when the user went to work in the
// host; back in the plug-in's window, a click on a source of the stage gives
// the stage the keys: the arrow keys nudge the source, and the control they
// would otherwise reach stays as it was.
TEST (NativeWindow, ArrowKeysAfterAClickOnTheStageOfAnEmbeddedEditorNudgeTheSource)
{
    struct Case
    {
        const char* control;
        std::function<juce::Component& (VelmoraEditor&)> of;
        int key;
        juce::Point<float> nudge; // design pixels
    };
    const Case cases[] {
        { "inspector section box", [] (VelmoraEditor& e) -> juce::Component& { return e.sectionBox; }, juce::KeyPress::rightKey, { 2.0f, 0.0f } },
        { "source list", [] (VelmoraEditor& e) -> juce::Component& { return e.sourceList; }, juce::KeyPress::downKey, { 0.0f, 2.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control);
        EmbeddedEditor embedded;
        auto& e = *embedded.h;
        auto& control = c.of (e);

        // The control has the keys while the window has the focus...
        embedded.peer().grabFocus();
        ASSERT_TRUE (settleWindowSystem());
        control.grabKeyboardFocus();
        ASSERT_TRUE (control.hasKeyboardFocus (false));

        // ...then the host's own window takes the focus.
        embedded.host.takeFocus();
        ASSERT_TRUE (settleWindowSystem());
        ASSERT_FALSE (control.hasKeyboardFocus (false));

        const int row = e.selectedRow;
        const auto source = e.instrumentScreenPosition (row);
        const int section = e.sectionBox.getSelectedId();
        const auto at = (source * e.uiScale).roundToInt();
        embedded.host.click (embedded.peer().getNativeHandle(), at.x, at.y);
        ASSERT_TRUE (settleWindowSystem());
        e.timerCallback(); // the next tick

        embedded.peer().handleKeyPress (juce::KeyPress (c.key));

        EXPECT_TRUE (e.hasKeyboardFocus (false));
        EXPECT_EQ (e.selectedRow, row);
        EXPECT_EQ (e.sectionBox.getSelectedId(), section);
        const auto moved = e.instrumentScreenPosition (row) - source;
        EXPECT_NEAR (moved.x, c.nudge.x, 0.05f);
        EXPECT_NEAR (moved.y, c.nudge.y, 0.05f);
    }
}

// The framework asks about windows of other programs: whether the window that
// has the focus lies within its own, at every focus event; whether its own lies
// within a window that moved, at every move while a modal window is open. Such
// a window may be gone by the time it asks (a host's menu that closed): the
// answer is "no", and no X error reaches the host's handler, which may end the
// host.
TEST (NativeWindow, AskingAboutAWindowAnotherProgramDestroyedBringsTheHostNoXError)
{
    EmbeddedEditor embedded;
    HostWindow other (200, 100);
    ASSERT_TRUE (other.exists());
    const auto gone = other.nativeHandle();
    other.destroy();

    const ErrorsReachingTheHost errors;
    EXPECT_FALSE (frameworkFindsWithin (embedded.peer().getNativeHandle(), gone));
    EXPECT_FALSE (frameworkFindsWithin (gone, embedded.peer().getNativeHandle()));
    EXPECT_EQ (errors.requestCodes(), std::vector<int> {}) << "request codes of the errors";
}

namespace
{
// A window that goes as soon as the user asks to close it.
struct ClosingWindow : juce::Component
{
    void userTriedToCloseWindow() override { delete this; }
};
} // namespace

// An event that closes a window may already sit in Xlib's queue, read there by
// a round trip, when the framework comes to dispatch it: the window goes, and
// nothing touches it afterwards (an AddressSanitizer build reports any use
// after free here).
TEST (NativeWindow, AnEventAlreadyReadThatClosesTheWindowLeavesNothingBehind)
{
    auto* window = new ClosingWindow();
    window->setBounds (20, 20, 200, 120);
    window->addToDesktop (0);
    window->setVisible (true);
    ASSERT_TRUE (settleWindowSystem());
    const juce::Component::SafePointer<juce::Component> alive (window);

    queueCloseRequest (window->getPeer()->getNativeHandle());

    const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
    while (alive != nullptr && juce::Time::getMillisecondCounterHiRes() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (2);
    }
    EXPECT_EQ (alive, nullptr) << "the queued close request was not dispatched within 5 s";
    if (alive != nullptr)
        delete alive.getComponent();
}
