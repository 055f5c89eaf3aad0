// What the plug-in tells the host about its tail: how long it may sound after the input falls silent.
#include "support/ProcessorFixture.h"

#include <limits>

using testsupport::ProcessorFixture;

namespace
{
    class TailTest : public ProcessorFixture
    {
    protected:
        void SetUp() override { prepare(); }

        // The tail follows parameters once the parameter tree has brought them into its state, on the
        // message thread, within half a second: the loop runs until the tail is what is expected, or 3 s.
        double tailOnceSettled (double expected)
        {
            for (int waited = 0; waited < 3000 && processor.getTailLengthSeconds() != expected; waited += 20)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            return processor.getTailLengthSeconds();
        }

        // Counts the host's change notifications.
        struct Counter : juce::AudioProcessorListener
        {
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }
            int changes = 0;
        };
    };
} // namespace

TEST_F (TailTest, TailFollowsTheSourceAndTheSettings)
{
    constexpr double forEver = std::numeric_limits<double>::infinity();
    Counter host;
    processor.addListener (&host);

    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0) << "nothing to sound yet";

    loadSource (48000, [] (int i) { return 0.3f * std::sin (0.02f * static_cast<float> (i)); });
    EXPECT_EQ (processor.getTailLengthSeconds(), forEver) << "a file keeps sounding";
    EXPECT_GE (host.changes, 1) << "the host was told";

    const struct
    {
        const char* what;
        bool live, frozen;
        float feedback, onOff;
        double expected; // negative: the ring's 4 s and a grain
    } cases[] = {
        { "file, switched off", false, false, 0.0f, 0.0f, 0.0 },
        { "live ring", true, false, 0.0f, 1.0f, -1.0 },
        { "live ring with feedback", true, false, 30.0f, 1.0f, forEver },
        { "frozen ring", true, true, 0.0f, 1.0f, forEver },
        { "live ring, switched off", true, false, 0.0f, 0.0f, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("onOff", c.onOff);
        set ("feedback", c.feedback);
        if (c.live)
            processor.switchLiveInputOn();
        else
            processor.switchLiveInputOff();
        processor.setFrozen (c.frozen);
        // 80 ms grains at the defaults: the ring's 4 s and one grain.
        const double expected = c.expected >= 0.0 ? c.expected : 4.0 + 0.08;
        const double tail = tailOnceSettled (expected);
        if (std::isinf (expected))
        {
            EXPECT_EQ (tail, expected);
        }
        else
        {
            EXPECT_NEAR (tail, expected, 1e-6);
        }
    }

    // Slower and longer grains lengthen the live tail; rests between them too.
    set ("onOff", 1);
    set ("feedback", 0);
    processor.switchLiveInputOn();
    processor.setFrozen (false);
    set ("grainLen", 1000);
    set ("grainPitch", 50);
    set ("density", 50);
    EXPECT_NEAR (tailOnceSettled (4.0 + 1.0 / 0.5 / 0.5), 4.0 + 1.0 / 0.5 / 0.5, 1e-4);
    processor.removeListener (&host);
}
