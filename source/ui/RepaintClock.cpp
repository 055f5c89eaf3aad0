// The framework's X11 window system is public when asked for: paintNow takes in the X server's notices
// that earlier frames are done, as the framework's own timers do before they paint.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "RepaintClock.h"

namespace
{
    constexpr int kIdleRateHz = 10;
    // How long the clock stays fast after the last sign of work.
    constexpr juce::uint32 kActiveMs = 1500;
    // A display rate the framework reads as "no timer".
    constexpr double kNoFrameworkTimer = -1.0;

    juce::Displays& displays()
    {
        // The display list is the framework's own public record, rebuilt from the system whenever the
        // screens change; only the refresh rates are touched.
        return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    }

    bool userIsTyping()
    {
        return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    }
} // namespace

bool RepaintClock::replacesFrameworkTimers() noexcept
{
#if JUCE_LINUX || JUCE_BSD
    return true;
#else
    return false;
#endif
}

RepaintClock::RepaintClock()
{
    if (! replacesFrameworkTimers())
        return;
    for (const auto& display : displays().displays)
    {
        originalRates.push_back (display.verticalFrequencyHz);
        if (display.verticalFrequencyHz.has_value() && *display.verticalFrequencyHz > 0.0)
            displayRate = juce::jmax (1, juce::roundToInt (*display.verticalFrequencyHz));
    }
    stopFrameworkTimersForNewWindows();
    lastActivityMs = juce::Time::getMillisecondCounter();
    useRate (displayRate);
}

RepaintClock::~RepaintClock()
{
    stopTimer();
    if (! replacesFrameworkTimers())
        return;
    // Windows made after the last editor closed paint as the framework would have them.
    auto& list = displays().displays;
    for (size_t i = 0; i < originalRates.size() && i < static_cast<size_t> (list.size()); ++i)
        if (list.getReference (static_cast<int> (i)).verticalFrequencyHz == kNoFrameworkTimer)
            list.getReference (static_cast<int> (i)).verticalFrequencyHz = originalRates[i];
}

void RepaintClock::stopFrameworkTimersForNewWindows()
{
    for (auto& display : displays().displays)
        display.verticalFrequencyHz = kNoFrameworkTimer;
}

void RepaintClock::noteActivity()
{
    lastActivityMs = juce::Time::getMillisecondCounter();
    if (currentRate != displayRate)
        useRate (displayRate);
}

void RepaintClock::paintNow()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
        {
#if JUCE_LINUX || JUCE_BSD
            // A frame whose completion the X library has already read sits in its queue with nothing left
            // on the connection to wake the message loop; without this the window would wait for the next
            // input event before painting again.
            if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
                windowSystem->processPendingPaintsForWindow (reinterpret_cast<::Window> (peer->getNativeHandle()));
#endif
            peer->performAnyPendingRepaintsNow();
        }
}

void RepaintClock::useRate (int hz)
{
    currentRate = hz;
    startTimerHz (hz);
}

void RepaintClock::timerCallback()
{
    // The display list may have been rebuilt since (screens or desktop settings changed).
    for (const auto& display : displays().displays)
        if (display.verticalFrequencyHz != kNoFrameworkTimer)
        {
            stopFrameworkTimersForNewWindows();
            break;
        }

    if (parameterMoved.exchange (false, std::memory_order_relaxed))
        lastActivityMs = juce::Time::getMillisecondCounter();

    paintNow();

    // Menus, dialogs and tooltips are windows of their own beside the editor's.
    const bool otherWindowsOpen = juce::ComponentPeer::getNumPeers() > 1;
    const bool working = juce::Time::getMillisecondCounter() - lastActivityMs < kActiveMs;
    const int wanted = (working || otherWindowsOpen || userIsTyping()) ? displayRate : kIdleRateHz;
    if (wanted != currentRate)
        useRate (wanted);
}
