// The editor's repaint clock paints the process's windows in place of the framework's per-window timers.
#include "ui/RepaintClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    struct CountingView : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::black);
        }
        int paints = 0;
    };

    // Runs the message loop until the view has painted again, or for at most `ms`; returns how long it took.
    int millisecondsUntilPainted (CountingView& view, int ms)
    {
        const int before = view.paints;
        const auto start = juce::Time::getMillisecondCounter();
        while (view.paints == before && juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32> (ms))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return view.paints == before ? -1 : static_cast<int> (juce::Time::getMillisecondCounter() - start);
    }
} // namespace

TEST (RepaintClockTest, PaintsWindowsMadeWhileItRunsAndStopsTheirOwnTimers)
{
    if (! RepaintClock::replacesFrameworkTimers())
        GTEST_SKIP() << "the system paints windows here";
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::SharedResourcePointer<RepaintClock> clock;

    // Windows made from now on get no timer of their own from the framework.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        EXPECT_LT (display.verticalFrequencyHz.value_or (0.0), 0.0);

    CountingView view;
    view.setSize (200, 100);
    view.addToDesktop (0);
    view.setVisible (true);
    ASSERT_GE (millisecondsUntilPainted (view, 2000), 0) << "the first frame";
    // Later frames too, although nothing else happens on the display in between (the X library may hold
    // the notice that the last frame is done in its own queue).
    for (int frame = 0; frame < 3; ++frame)
    {
        view.repaint();
        EXPECT_GE (millisecondsUntilPainted (view, 2000), 0) << "frame " << frame;
    }

    // A window that keeps asking for frames gets few while nobody works with it and many while the user
    // works or parameters move (from any thread): counted over the same half second.
    const auto framesIn500ms = [&view] (const std::function<void()>& beforeEachFrame) {
        const int before = view.paints;
        const auto start = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - start < 500)
        {
            beforeEachFrame();
            view.repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return view.paints - before;
    };
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1700); // lets the clock go idle
    const int idle = framesIn500ms ([] {});
    const int working = framesIn500ms ([&clock] { clock->noteActivity(); });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1700);
    const int automated = framesIn500ms ([&clock] { std::thread ([&clock] { clock->noteParameterChange(); }).join(); });
    EXPECT_GE (idle, 1) << "idle changes are still painted";
    EXPECT_GT (working, 2 * idle);
    EXPECT_GT (automated, 2 * idle);
    view.removeFromDesktop();
}
