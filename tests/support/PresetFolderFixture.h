#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

// Shared by the preset library, state and save/delete tests: every test starts from an empty preset root (HOME is
// a temporary folder for the whole test binary, so earlier tests' files would otherwise still be there)
// and makes its own presets and audio files there.
class PresetFolderFixture : public ::testing::Test
{
protected:
    using Values = std::initializer_list<std::pair<const char*, float>>;

    void SetUp() override
    {
        PresetManager::getRootDir().deleteRecursively();
        ASSERT_FALSE (PresetManager::getRootDir().exists());
        scratch = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("scratch");
        scratch.deleteRecursively();
        scratch.createDirectory();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    // Every file below HOME, so a test can see that nothing was written anywhere else.
    static juce::Array<juce::File> allFilesUnderHome()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    }

    static juce::File folder (const juce::String& name) { return PresetManager::getRootDir().getChildFile (name); }

    // A preset file as the plug-in writes it, with the given PARAM values only.
    static juce::File writePreset (const juce::File& file, Values values,
                                   const juce::String& rootTag = "GranulatorParameters",
                                   const juce::String& audioPath = {})
    {
        juce::XmlElement root (rootTag);
        root.setAttribute ("presetName", file.getFileNameWithoutExtension());
        root.setAttribute ("presetFolder", file.getParentDirectory().getFileName());
        root.setAttribute ("audioFilePath", audioPath);
        for (const auto& [id, value] : values)
        {
            auto* param = root.createNewChildElement ("PARAM");
            param->setAttribute ("id", id);
            param->setAttribute ("value", value);
        }
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (root.writeTo (file));
        return file;
    }

    static juce::File writeText (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (text.isEmpty() ? file.deleteFile() && file.create().wasOk() : file.replaceWithText (text));
        return file;
    }

    // A mono 16-bit WAV file holding a constant level.
    juce::File writeWav (const juce::String& name, int numSamples, float level) const
    {
        const auto file = scratch.getChildFile (name);
        file.deleteFile();
        juce::AudioBuffer<float> buffer (1, numSamples);
        buffer.clear();
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, level);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        if (writer != nullptr)
        {
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, numSamples));
        }
        return file;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File scratch;
};
