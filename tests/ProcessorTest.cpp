/*
 * Drives the granulator processor as a host would and checks what it reports: which bus layouts it
 * accepts, its fixed answers, its state with an empty preset library, the audio device types the
 * build offers, and how programs map to factory presets across a saved and reopened session. Each
 * fixture test gets a fresh processor, built after the GUI initialiser it depends on.
 */
#include "support/ProcessorInspector.h"
#include "presets/PresetActions.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

namespace
{
    using Set = juce::AudioChannelSet;

    class ProcessorHostTest : public ::testing::Test
    {
    protected:
        // Declared before processor so JUCE is initialised before the processor is built and, as
        // members are destroyed in reverse order, shut down only after it is gone.
        juce::ScopedJuceInitialiser_GUI gui;
        GranulatorAudioProcessor processor;
    };

    // Builds a layout with exactly one input and one output bus; layout (mono, stereo) gives one
    // bus on each side, which the processor must refuse.
    juce::AudioProcessor::BusesLayout layout (const Set& in, const Set& out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }
} // namespace

TEST_F (ProcessorHostTest, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // A layout is accepted only when input and output are the same set and that set is mono or
    // stereo; disabled buses and the three- or four-channel sets are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A default BusesLayout has no buses on either side, and that must be refused as well.
    juce::AudioProcessor::BusesLayout missing;
    EXPECT_FALSE (processor.isBusesLayoutSupported (missing));
}

TEST_F (ProcessorHostTest, GivesFixedAnswers)
{
    EXPECT_EQ (processor.getName(), "MoteKiln2");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    // One program per factory preset, named after it; -1 is out of range and yields the name
    // "Default".
    EXPECT_EQ (processor.getNumPrograms(), builtInFactoryPresetNames().size());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (5), builtInFactoryPresetNames()[5]);
    EXPECT_EQ (processor.getProgramName (-1), "Default");

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
}

TEST_F (ProcessorHostTest, StartsWithDefaultsAndNoPresetWhenLibraryIsEmpty)
{
    EXPECT_EQ (processor.getPresetManager().currentIndex, -1);
    EXPECT_EQ (processor.getStateTree().getType().toString(), "File");
    // No file or preset has been applied yet, so the tree still has its default type and path
    // text.
    EXPECT_EQ (processor.getStateTree()["path"].toString(), "path");
    // Before any file loads, the source is one channel of 44100 samples, ten voices exist and the
    // worker thread is already running.
    EXPECT_EQ (internals (processor).sourceBuffer().getNumChannels(), 1);
    EXPECT_EQ (internals (processor).sourceBuffer().getNumSamples(), 44100);
    EXPECT_EQ (internals (processor).numVoices(), 10u);
    ASSERT_NE (internals (processor).worker(), nullptr);
    EXPECT_TRUE (internals (processor).worker()->isThreadRunning());
    EXPECT_EQ (internals (processor).worker()->getThreadName(), "MoteKiln-Worker");
}

// The Standalone's audio settings offer JACK (and so PipeWire's JACK) beside ALSA: the framework's device
// code is built with it.
TEST (StandaloneAudioTest, OffersJackBesideAlsa)
{
    // The initialiser is declared first so it outlives the device manager and the device types
    // below.
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::AudioDeviceManager devices;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    // Fills the array with every device type this build provides; the OwnedArray deletes them when
    // it goes out of scope.
    devices.createAudioDeviceTypes (types);
    juce::StringArray names;
    for (auto* type : types)
        names.add (type->getTypeName());
    // On failure the joined names show which device types were found.
    EXPECT_TRUE (names.contains ("ALSA")) << names.joinIntoString (", ").toStdString();
    EXPECT_TRUE (names.contains ("JACK")) << names.joinIntoString (", ").toStdString();
}

TEST_F (ProcessorHostTest, AProgramIsAFactoryPresetAndARestoredSessionKeepsItsOwnSound)
{
    // With no library on disk the built-in copy is applied, as the preset bar would apply the file.
    const auto names = builtInFactoryPresetNames();
    // Program 3 must exist for the steps below.
    ASSERT_GT (names.size(), 3);
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.getPresetManager().currentName, names[3]);
    EXPECT_EQ (processor.getPresetManager().currentFolder, "Factory");
    // The grain length of factory preset 3, kept to check that choosing that preset again brings
    // it back.
    const float grainLen = processor.rawValue (Param::grainLen);

    // A session saved with a sound of its own (no factory preset) and reopened: the host puts back the
    // program it last knew, which is the one still current, and nothing changes.
    processor.setRawParameter (Param::grainLen, 1234.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    GranulatorAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Program 3 came back with the state and is still current, so choosing it again leaves the
    // session's own grain length of 1234.
    reopened.setCurrentProgram (reopened.getCurrentProgram());
    EXPECT_FLOAT_EQ (reopened.rawValue (Param::grainLen), 1234.0f);

    // Choosing another program applies it; out-of-range ones are ignored.
    reopened.setCurrentProgram (names.size());
    EXPECT_FLOAT_EQ (reopened.rawValue (Param::grainLen), 1234.0f);
    // Choosing program 0 first makes the move to 3 a real change, so preset 3 is applied again.
    reopened.setCurrentProgram (0);
    reopened.setCurrentProgram (3);
    EXPECT_FLOAT_EQ (reopened.rawValue (Param::grainLen), grainLen);
}
