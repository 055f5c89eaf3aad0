// Runs the built motekiln2-render as a user would.
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
    struct Result
    {
        int exitCode;
        juce::String output;
    };

    Result runRenderer (const juce::StringArray& args)
    {
        juce::StringArray command{ MOTEKILN2_RENDER_PATH };
        command.addArray (args);
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "did not start" };
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { static_cast<int> (process.getExitCode()), output };
    }

    class RendererTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            dir = tempFolder ("render");
            input = dir.getChildFile ("in.wav");
            source = dir.getChildFile ("source.wav");
            ASSERT_TRUE (
                writeAudioFile (input, 2, 24000, 48000.0, [] (int, int i) { return 0.3f * std::sin (0.03f * i); }));
            ASSERT_TRUE (
                writeAudioFile (source, 1, 48000, 48000.0, [] (int, int i) { return 0.5f * std::sin (0.011f * i); }));
        }

        juce::File dir, input, source;
    };
} // namespace

TEST_F (RendererTest, BadInputPrintsOneLineExitsTwoAndLeavesNoOutput)
{
    const auto out = dir.getChildFile ("out.wav");
    const juce::String in = input.getFullPathName(), o = out.getFullPathName();
    const std::vector<juce::StringArray> cases{
        { dir.getChildFile ("missing.wav").getFullPathName(), o },
        { "--source", dir.getChildFile ("nope.wav").getFullPathName(), in, o },
        { "--set", "noSuchParameter=1", in, o },
        { "--set", "grainLen=5000", in, o },
        { "--set", "grainLen=abc", in, o },
        { "--block", "0", in, o },
        { "--preset", dir.getChildFile ("missing.mkln").getFullPathName(), in, o },
        { in, dir.getChildFile ("no/such/folder/out.wav").getFullPathName() },
        { in, dir.getChildFile ("out.mp3").getFullPathName() },
        { in },
    };

    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.output.startsWith ("motekiln2-render: "));
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1);
        EXPECT_FALSE (out.exists());
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

TEST_F (RendererTest, SeededRendersRepeatAndLiveFreezeWorks)
{
    const auto a = dir.getChildFile ("a.wav"), b = dir.getChildFile ("b.flac"), c = dir.getChildFile ("c.aiff");
    const juce::StringArray common{
        "--source", source.getFullPathName(), "--set",  "voices=6", "--set",  "deltaPitch=80",
        "--set",    "panScatter=50",          "--seed", "7",        "--tail", "0.25",
        "--quiet",  input.getFullPathName()
    };
    auto argsA = common, argsB = common;
    argsA.add (a.getFullPathName());
    argsB.add (b.getFullPathName());
    ASSERT_EQ (runRenderer (argsA).exitCode, 0);
    ASSERT_EQ (runRenderer (argsB).exitCode, 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> ra (formats.createReaderFor (a)), rb (formats.createReaderFor (b));
    ASSERT_TRUE (ra && rb);
    EXPECT_EQ (ra->lengthInSamples, 24000 + 12000);
    juce::AudioBuffer<float> ba (2, 36000), bb (2, 36000);
    ra->read (&ba, 0, 36000, 0, true, true);
    rb->read (&bb, 0, 36000, 0, true, true);
    float difference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 36000; ++i)
            difference = std::max (difference, std::abs (ba.getSample (ch, i) - bb.getSample (ch, i)));
    EXPECT_LT (difference, 1.0e-6f);
    EXPECT_GT (ba.getMagnitude (0, 0, 36000), 0.05f);

    const auto factory = juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("presets/Factory/Reverse Cloud.mkln");
    const auto withPreset = runRenderer ({ "--preset", factory.getFullPathName(), "--source", source.getFullPathName(),
                                           "--quiet", input.getFullPathName(), a.getFullPathName() });
    EXPECT_EQ (withPreset.exitCode, 0) << withPreset.output;

    const auto live = runRenderer ({ "--live", "--freeze-at", "0.2", "--tempo", "100", "--set", "bpmSync=1", "--quiet",
                                     input.getFullPathName(), c.getFullPathName() });
    EXPECT_EQ (live.exitCode, 0) << live.output;
    EXPECT_TRUE (c.existsAsFile());
}
