#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <optional>
#include <vector>

// On Linux the framework paints every window from a timer of its own that runs at the display's refresh
// rate for as long as the window exists, idle or not: sixty ticks a second, each waking the framework's
// timer thread about five times, whether or not anything needs painting. While an editor is open this clock
// takes that job over for every window of the process's copy of the framework (the editor, and the menus,
// dialogs and tooltips it opens): it stops the framework's per-window timers for windows made from now on
// and paints what is pending itself,
// - at the display's rate while the user works (the pointer moving or pressing over the editor, a key or a
//   typed value, a menu, dialog or tooltip open) and for a moment after, or while parameters move;
// - ten times a second otherwise, which catches any other change within a tenth of a second;
// and a view that animates (the waveform) paints its own frames at once through paintNow().
// Elsewhere (macOS) it changes nothing: the system paints there.
//
// Shared by the open editors (juce::SharedResourcePointer). Threads: message thread, except noteParameterChange,
// which any thread may call.
class RepaintClock : private juce::Timer
{
public:
    RepaintClock();
    ~RepaintClock() override;

    // Keeps the clock at the display's rate for a little while.
    void noteActivity();
    // Any thread: a parameter moved (host automation, a preset), so controls will repaint soon.
    void noteParameterChange() noexcept { parameterMoved.store (true, std::memory_order_relaxed); }

    // Paints what is pending in every window of the process now.
    static void paintNow();

    // Whether the framework's own per-window timers are stopped (Linux).
    static bool replacesFrameworkTimers() noexcept;

    // What an editor feeds the clock with: the pointer's work over it (add it as a mouse listener to the
    // editor and its children) and its processor's parameter changes (add it as the processor's listener).
    class Feed : public juce::MouseListener, public juce::AudioProcessorListener
    {
    public:
        explicit Feed (RepaintClock& c) : clock (c) {}

        void mouseMove (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseEnter (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseExit (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseDown (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseDrag (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseUp (const juce::MouseEvent&) override { clock.noteActivity(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { clock.noteActivity(); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            clock.noteParameterChange();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override
        {
            clock.noteParameterChange();
        }

    private:
        RepaintClock& clock;
    };

private:
    void timerCallback() override;
    void stopFrameworkTimersForNewWindows();
    void useRate (int hz);

    std::atomic<bool> parameterMoved{ false };
    juce::uint32 lastActivityMs = 0;
    int currentRate = 0;
    int displayRate = 60;
    std::vector<std::optional<double>> originalRates;
};
