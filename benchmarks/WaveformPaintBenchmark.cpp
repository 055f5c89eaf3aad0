// Paint cost of the waveform view at the editor's size (958 x 174) in live mode, where every timer
// tick marks the column cache dirty and the next paint rescans the whole source. Between two paints
// the capture writes one tick's worth (30 ms) of new input at the write head, as the audio thread
// does. Prints milliseconds per paint for a ten-minute source (a file dropped while live input runs)
// and for the usual four-second capture ring, and the cost with a clean cache (a loaded file).

#include "processor/PluginProcessor.h"
#include "support/ProcessorInspector.h"
#include "ui/DragWaveform.h"
#include "ui/EditorFactory.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
    constexpr double kSampleRate = 48000.0;

    // Jagged at this zoom, like real audio: each column's extremes differ from its neighbours'.
    void fillSource (GranulatorAudioProcessor& processor, int numSamples)
    {
        internals (processor).sourceBuffer().setSize (1, numSamples);
        float* samples = internals (processor).sourceBuffer().getWritePointer (0);
        juce::Random random (42);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = 0.7f * std::sin (0.01f * static_cast<float> (i)) + 0.2f * (random.nextFloat() - 0.5f);
        processor.prepareGranulator();
        for (auto* bank : { &internals (processor).voicesL(), &internals (processor).voicesR() })
        {
            auto& stream = bank->granulators.front();
            stream.bufferLength = numSamples;
            stream.position = numSamples / 3;
            stream.grainLength = 120.0f;
            stream.phase = 2000.0f;
        }
        internals (processor).isLive() = true;
        internals (processor).isFrozen() = false;
        internals (processor).liveWritePosition() = numSamples / 2;
    }

    // What the audio thread does between two ticks while capturing.
    void captureOneTick (GranulatorAudioProcessor& processor, juce::Random& random)
    {
        const int length = internals (processor).sourceBuffer().getNumSamples();
        float* ring = internals (processor).sourceBuffer().getWritePointer (0);
        int position = internals (processor).liveWritePosition().load();
        for (int i = 0; i < static_cast<int> (0.03 * kSampleRate); ++i)
        {
            ring[position] = 0.9f * (random.nextFloat() - 0.5f);
            position = (position + 1) % length;
        }
        internals (processor).liveWritePosition() = position;
    }

    double millisecondsPerPaint (GranulatorAudioProcessor& processor, DragWaveform& view, bool live, int paints)
    {
        juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);

        view.timerCallback();
        view.paint (g); // first paint: full cache, layer and glyph cache

        juce::Random random (7);
        std::chrono::duration<double, std::milli> elapsed{};
        for (int i = 0; i < paints; ++i)
        {
            if (live)
                captureOneTick (processor, random);
            const auto start = std::chrono::steady_clock::now();
            if (live)
                view.timerCallback(); // marks the cache dirty, as every 30 ms tick does in live mode
            else
                view.waveformDirty = false;
            view.paint (g);
            elapsed += std::chrono::steady_clock::now() - start;
        }
        return elapsed.count() / paints;
    }
} // namespace

namespace
{
    // The message thread's share of a core while its loop runs for `seconds`, the way a host runs it: asleep
    // in the system until a timer or an event is due (a polling loop would cost more than what it measures).
    double messageThreadShare (double seconds);

    // CPU time of the calling thread, in seconds.
    double threadCpuSeconds()
    {
        timespec t{};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    }

    // The whole editor on screen with a file loaded and no audio running: the message thread's share of a
    // core over a few seconds of its own loop (timers, repaints, painting).
    double idleEditorShare (double seconds)
    {
        installEditorFactory();
        GranulatorAudioProcessor processor;
        processor.prepareToPlay (kSampleRate, 512);
        const auto file = juce::File::createTempFile (".wav");
        {
            juce::WavAudioFormat wav;
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), kSampleRate, 1, 16, {}, 0));
            stream.release();
            juce::AudioBuffer<float> audio (1, 5 * static_cast<int> (kSampleRate));
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (0, i, 0.5f * std::sin (0.01f * static_cast<float> (i)));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }
        processor.loadAudioFile (file.getFullPathName());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        if (std::getenv ("MOTEKILN2_BENCH_NO_EDITOR") == nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000); // the first paints

        const double share = messageThreadShare (seconds);
        if (const char* verbose = std::getenv ("MOTEKILN2_BENCH_VERBOSE"); verbose != nullptr)
            for (auto* child : editor->getChildren())
                if (auto* view = dynamic_cast<DragWaveform*> (child))
                    std::printf ("waveform repaint requests: %d\n", view->getRepaintRequests());
        editor.reset();
        file.deleteFile();
        return share;
    }

    double messageThreadShare (double seconds)
    {
        const double start = threadCpuSeconds();
        juce::Timer::callAfterDelay (static_cast<int> (seconds * 1000.0),
                                     [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        return 100.0 * (threadCpuSeconds() - start) / seconds;
    }

    // The framework's own cost of one window on screen (on Linux its peer runs a v-blank timer at the
    // display's rate), to set the editor's figure against.
    double bareWindowShare (double seconds)
    {
        juce::Component window;
        window.setSize (960, 570);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        return messageThreadShare (seconds);
    }
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    GranulatorAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (kSampleRate, 512);

    DragWaveform view (processor);
    view.setSize (958, 174);

    struct Source
    {
        const char* name;
        int seconds;
    };
    for (const Source source : { Source{ "ten-minute source", 600 }, Source{ "four-second ring", 4 } })
    {
        fillSource (processor, static_cast<int> (source.seconds * kSampleRate));
        const int paints = source.seconds > 60 ? 40 : 400;
        std::printf ("%-18s live, capture running: %7.3f ms per paint\n", source.name,
                     millisecondsPerPaint (processor, view, true, paints));
        std::printf ("%-18s clean cache:           %7.3f ms per paint\n", source.name,
                     millisecondsPerPaint (processor, view, false, paints));
    }

    // Needs a display (xvfb-run); without one it is skipped.
    if (std::getenv ("DISPLAY") != nullptr)
    {
        std::printf ("idle editor with a file loaded: message thread at %.2f %% of a core\n", idleEditorShare (10.0));
        std::printf ("an empty window of the same size:  message thread at %.2f %% of a core\n",
                     bareWindowShare (10.0));
    }
    return 0;
}
