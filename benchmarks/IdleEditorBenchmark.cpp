// What an idle editor costs a host: the built VST3 loaded through JUCE's plug-in hosting, its editor open
// in a window on the display, a file loaded and no audio running, for MOTEKILN2_IDLE_SECONDS (default 20)
// after two seconds to settle. Prints the whole process's CPU time per thread (from the kernel's
// scheduler statistics: nanoseconds actually run) and their voluntary wake-ups per second. Runs under a
// display (./run bench uses xvfb-run); the bundle and the audio file default to the build's VST3 and the
// example texture.
#include "support/TestDisplay.h"
#include "DisplayRefresh.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
    struct ThreadTimes
    {
        std::string name;
        double runNs = 0.0;
        long wakes = 0;
    };

    std::map<std::string, ThreadTimes> sampleThreads()
    {
        std::map<std::string, ThreadTimes> threads;
        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        {
            ThreadTimes t;
            t.name = task.getChildFile ("comm").loadFileAsString().trim().toStdString();
            t.runNs = task.getChildFile ("schedstat")
                          .loadFileAsString()
                          .upToFirstOccurrenceOf (" ", false, false)
                          .getDoubleValue();
            for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
                if (line.startsWith ("voluntary_ctxt_switches:"))
                    t.wakes = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            threads[task.getFileName().toStdString()] = t;
        }
        return threads;
    }

    class Window : public juce::DocumentWindow
    {
    public:
        Window() : juce::DocumentWindow ("host", juce::Colours::black, 0) {}
        void closeButtonPressed() override {}
    };
} // namespace

int main (int argc, char** argv)
{
    const juce::String bundle = argc > 1 ? argv[1] : MOTEKILN2_VST3_PATH;
    const juce::String audio = argc > 2 ? argv[2] : MOTEKILN2_SOURCE_DIR "/examples/texture.wav";
    const double seconds = std::getenv ("MOTEKILN2_IDLE_SECONDS") != nullptr
                               ? std::max (2.0, std::atof (std::getenv ("MOTEKILN2_IDLE_SECONDS")))
                               : 20.0;
    // The framework reads window properties with atoms a bare virtual display does not have yet.
    testsupport::createWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI gui;

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "no VST3 plug-in in %s\n", bundle.toRawUTF8());
        return 1;
    }
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }
    plugin->enableAllBuses();
    plugin->prepareToPlay (48000.0, 512);

    // A host on a real screen repaints at the display's rate; a virtual display reports none, and the
    // framework's fallback for that (100 Hz) would be the host's cost, not the plug-in's. The host takes
    // the same 60 Hz the plug-in assumes.
    assumeCommonRefreshRateWhereUnknown();
    Window window;
    auto* editor = plugin->createEditorIfNeeded();
    window.setContentNonOwned (editor, true);
    window.setVisible (true);

    // A file loaded as a user would: dropped on the waveform view.
    juce::StringArray files{ juce::File (audio).getFullPathName() };
    std::function<void (juce::Component&)> drop = [&] (juce::Component& c) {
        if (auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (&c);
            target != nullptr && target->isInterestedInFileDrag (files))
            target->filesDropped (files, 10, 10);
        for (auto* child : c.getChildren())
            drop (*child);
    };
    drop (*editor);

    // The message loop as a host runs it (waiting for events, not polling): sampled after two seconds to
    // settle and again `seconds` later, then stopped.
    std::map<std::string, ThreadTimes> before, after;
    juce::Timer::callAfterDelay (2000, [&] { before = sampleThreads(); });
    juce::Timer::callAfterDelay (2000 + static_cast<int> (1000.0 * seconds), [&] {
        after = sampleThreads();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    std::printf ("VST3 editor open in JUCE's plug-in hosting, a file loaded, no audio, %.0f s (whole process)\n",
                 seconds);
    double total = 0.0;
    for (const auto& [id, t] : after)
    {
        const auto it = before.find (id);
        if (it == before.end())
            continue;
        const double percent = (t.runNs - it->second.runNs) / (seconds * 1.0e7);
        total += percent;
        std::printf ("  %-22s %6.3f %% of a core  %7.1f wake-ups/s\n", t.name.c_str(), percent,
                     static_cast<double> (t.wakes - it->second.wakes) / seconds);
    }
    std::printf ("  %-22s %6.3f %% of a core\n", "whole process", total);

    window.clearContentComponent();
    delete editor;
    plugin->releaseResources();
    return 0;
}
