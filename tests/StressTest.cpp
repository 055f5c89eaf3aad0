// Every thread at once: an audio thread renders blocks without pause while automation threads move
// all thirty parameters at random and a control thread switches live input, freezes, auditions, loads
// files, restores a saved state, applies a preset and changes the voice count. Run under ThreadSanitizer and
// AddressSanitizer by ./run test.
#include "presets/PresetActions.h"
#include "support/ProcessorFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace testsupport;

namespace
{
    // MOTEKILN2_STRESS_SECONDS sets the run length when present, floored at 0.5 s, so a value atof
    // cannot read (giving 0) still runs half a second; otherwise the run lasts 3 s.
    double stressSeconds()
    {
        if (const char* env = std::getenv ("MOTEKILN2_STRESS_SECONDS"))
            return std::max (0.5, std::atof (env));
        return 3.0;
    }

    class StressTest : public ProcessorFixture
    {
    };
} // namespace

TEST_F (StressTest, AllThreadsAtOnceStayCleanAndBounded)
{
    prepare();
    const auto dir = tempFolder ("stress");
    const auto fileA = dir.getChildFile ("a.wav");
    const auto fileB = dir.getChildFile ("b.wav");
    ASSERT_TRUE (writeAudioFile (fileA, 2, 24000, kRate,
                                 [] (int ch, int i) { return 0.8f * std::sin (0.02f * static_cast<float> (i + ch)); }));
    ASSERT_TRUE (writeAudioFile (fileB, 1, 3000, 96000.0, [] (int, int i) { return (i % 200) < 100 ? 0.9f : -0.9f; }));
    // File A is loaded first so that both the saved state and the "Stress" preset refer to it;
    // presetIndex is the manager's index of that preset, which the control thread reloads.
    processor.loadAudioFile (fileA.getFullPathName());
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);
    ASSERT_TRUE (savePresetAs (processor.getPresetManager(), fileA.getFullPathName(), "Stress"));
    const int presetIndex = processor.getPresetManager().currentIndex;

    std::atomic<bool> running{ true };
    // All counters are shared between threads and therefore atomic; badSamples counts output
    // samples that are not finite or exceed 1 in magnitude.
    std::atomic<long> blocks{ 0 }, badSamples{ 0 }, controlActions{ 0 }, automationMoves{ 0 };

    std::thread audio ([&] {
        juce::Random random (1);
        juce::MidiBuffer midiBuffer;
        // Allocated once at 2048 frames; the longest block is 1999 frames, so setSize with
        // avoidReallocating set never has to allocate on this thread.
        juce::AudioBuffer<float> buffer (2, 2048);
        while (running.load())
        {
            // Mostly the announced size, sometimes longer, sometimes tiny.
            const int choice = random.nextInt (10);
            // One pass in ten gives 1500 to 1999 frames, one in ten gives 1 to 16, and the other
            // eight give kBlock.
            const int n = choice == 0 ? 1500 + random.nextInt (500) : choice == 1 ? 1 + random.nextInt (16) : kBlock;
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            processor.processBlock (buffer, midiBuffer);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    // The input is noise in [-1, 1), and the output must stay finite and within
                    // the same bound.
                    if (! std::isfinite (x) || std::abs (x) > 1.0f)
                        ++badSamples;
                }
            ++blocks;
        }
    });

    // Each automation thread sets a random parameter to a random normalised value roughly every
    // 200 µs; seeds 2 and 3 give the two threads different but repeatable sequences.
    auto automate = [&] (int seed) {
        juce::Random random (seed);
        const auto& params = processor.getParameters();
        while (running.load())
        {
            auto* p = params[random.nextInt (params.size())];
            p->setValueNotifyingHost (random.nextFloat());
            // Pan scatter at exactly 0 selects the parallel mode with the worker; random values
            // would almost never hit it.
            if (random.nextInt (3) == 0)
                processor.setRawParameter ("panScatter", 0.0f);
            ++automationMoves;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };
    std::thread automationA (automate, 2), automationB (automate, 3);

    // Every 2 ms the control thread picks one of ten actions; cases 0 to 8 are single actions and
    // the default, 9, sets the voice count to a value from 1 to 10.
    std::thread control ([&] {
        juce::Random random (4);
        while (running.load())
        {
            switch (random.nextInt (10))
            {
            case 0:
                processor.switchLiveInputOn();
                break;
            case 1:
                processor.switchLiveInputOff();
                break;
            case 2:
                processor.setFrozen (random.nextBool());
                break;
            case 3:
                // Sets the file-playing flag directly through the internals accessor, not through
                // a processor method.
                internals (processor).isPlayingFile() = random.nextBool();
                break;
            case 4:
                processor.loadAudioFile (fileA.getFullPathName());
                break;
            case 5:
                processor.loadAudioFile (fileB.getFullPathName());
                break;
            case 6:
                // A missing file drives the failed-load path while the audio thread is still
                // rendering.
                processor.loadAudioFile (dir.getChildFile ("missing.wav").getFullPathName());
                break;
            case 7:
                // A host restoring its project on its own thread.
                processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));
                break;
            case 8:
                processor.getPresetManager().loadPresetByIndex (presetIndex);
                break;
            default:
                processor.setRawParameter ("voices", static_cast<float> (1 + random.nextInt (10)));
                break;
            }
            ++controlActions;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Each loop tests running once per pass, so after it is cleared every join waits for at most
    // one more pass of that thread.
    std::this_thread::sleep_for (std::chrono::duration<double> (stressSeconds()));
    running = false;
    audio.join();
    automationA.join();
    automationB.join();
    control.join();

    std::printf ("stress: %ld blocks, %ld control actions, %ld automation moves\n", blocks.load(),
                 controlActions.load(), automationMoves.load());
    // The minimum counts show that the audio and control threads kept making progress during the
    // run.
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (controlActions.load(), 50);
    EXPECT_EQ (badSamples.load(), 0);
}
