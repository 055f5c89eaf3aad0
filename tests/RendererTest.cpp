// Runs the built motekiln2-render as a user would.
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
        { "--preset", MOTEKILN2_SOURCE_DIR "/tests/data/hostile/overlong-utf8-preset-long.mkln", in, o },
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

// A render is offline: the same seed gives the same file however busy the machine is (two threads here keep
// both cores busy) and however small the blocks.
TEST_F (RendererTest, SeededRendersRepeatOnABusyMachine)
{
    std::atomic<bool> stop{ false };
    std::vector<std::thread> busy;
    for (int t = 0; t < 2; ++t)
        busy.emplace_back ([&stop] {
            volatile double x = 1.0;
            while (! stop.load (std::memory_order_relaxed))
                x = x * 1.0000001 + 1.0e-9;
        });

    juce::MemoryBlock first;
    int differing = 0;
    for (int run = 0; run < 20; ++run)
    {
        const auto out = dir.getChildFile ("busy-" + juce::String (run) + ".wav");
        const auto result = runRenderer ({ "--source", source.getFullPathName(), "--set", "voices=10", "--set",
                                           "deltaPitch=80", "--set", "deltaPos=50", "--seed", "9", "--block", "7",
                                           "--quiet", input.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        if (run == 0)
            first = bytes;
        differing += bytes == first ? 0 : 1;
        out.deleteFile();
    }
    stop = true;
    for (auto& t : busy)
        t.join();
    EXPECT_EQ (differing, 0) << "of 20 renders";
}

// --list-parameters prints every parameter of the table, as a table and as JSON for scripts.
TEST (RendererListTest, ListsEveryParameterAsATableAndAsJson)
{
    const auto table = runRenderer ({ "--list-parameters" });
    ASSERT_EQ (table.exitCode, 0);
    const auto lines = juce::StringArray::fromLines (table.output.trimEnd());
    EXPECT_EQ (lines.size(), 1 + 33) << "a header and a line per parameter";
    EXPECT_TRUE (lines[0].startsWith ("ID"));
    EXPECT_TRUE (table.output.contains ("pitchQuantize  PitchQuantize   choice   0 .. 5"));
    EXPECT_TRUE (table.output.contains ("0 Off, 1 Semitones, 2 Major, 3 Minor, 4 Pentatonic, 5 Fifths"));
    EXPECT_TRUE (table.output.contains ("grainLen       GrainLength     number   10 .. 2000      80       ms"));

    const auto json = runRenderer ({ "--list-parameters", "--json" });
    ASSERT_EQ (json.exitCode, 0);
    const auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 33);
    const auto& window = parsed[14];
    EXPECT_EQ (window["id"].toString(), "windowType");
    EXPECT_EQ (window["kind"].toString(), "choice");
    EXPECT_EQ (window["choices"].size(), 5);
    EXPECT_EQ (window["choices"][4].toString(), "Rexpodec");
    EXPECT_EQ (parsed[5]["kind"].toString(), "toggle");
    EXPECT_EQ (parsed[31]["unit"].toString(), "%");
}

// Seeded renders of the committed examples, pinned byte for byte: a change of the output of any of
// these parameter sets is a change of the plug-in's sound and must be deliberate.
TEST (RendererOutputTest, SeededRendersMatchRecordedOutput)
{
    const juce::File examples (MOTEKILN2_SOURCE_DIR "/examples");
    const auto phrase = examples.getChildFile ("phrase.wav").getFullPathName();
    const auto texture = examples.getChildFile ("texture.wav").getFullPathName();
    const struct
    {
        const char* what;
        juce::StringArray args;
        uint64_t hash;
    } cases[] = {
        { "file source, scattered pan, LFO on pitch, envelope on level",
          { "--source", texture,
            "--set",    "voices=8",
            "--set",    "grainLen=120",
            "--set",    "deltaPos=80",
            "--set",    "deltaPitch=100",
            "--set",    "deltaLen=60",
            "--set",    "panScatter=80",
            "--set",    "reverseChance=40",
            "--set",    "windowType=1",
            "--set",    "dryWet=75",
            "--set",    "random=1",
            "--set",    "envFollow=1",
            "--set",    "envTarget=1",
            "--set",    "envDepth=70",
            "--set",    "lfoOn=1",
            "--set",    "lfoTarget=1",
            "--set",    "lfoRate=0.3",
            "--set",    "lfoDepth=40",
            "--seed",   "2",
            "--tail",   "1" },
          1042276101670944697ull }, // since refreshes keep each grain's deviation and draw nothing
        { "live capture frozen, sample-and-hold LFO on position",
          { "--live", "--freeze-at", "1.0", "--set", "voices=4", "--set", "windowType=3", "--set", "lfoOn=1", "--set",
            "lfoShape=2", "--set", "lfoTarget=0", "--set", "lfoRate=4", "--set", "deltaLen=30", "--seed", "3" },
          8607293155533328706ull }, // likewise
        { "mono, ten voices, reversed pitch, 256-sample blocks",
          { "--source", texture, "--set", "mono=1", "--set", "voices=10", "--set", "windowType=4", "--set",
            "grainPitch=-100", "--set", "deltaPitch=50", "--set", "outputGain=180", "--block", "256", "--seed", "4" },
          1552593707523713030ull },
        { "tempo sync, linked positions, a region, triangle LFO on length",
          { "--source", texture,        "--tempo", "120",          "--set", "bpmSync=1",  "--set",  "bpmDiv=2",
            "--set",    "lfoOn=1",      "--set",   "lfoTarget=2",  "--set", "lfoShape=1", "--set",  "positionL=30",
            "--set",    "positionR=60", "--set",   "link=1",       "--set", "spread=20",  "--set",  "regionStart=20",
            "--set",    "regionEnd=70", "--set",   "windowType=2", "--set", "voices=5",   "--seed", "5" },
          4106492542676417907ull },
        { "defaults with three voices in odd blocks",
          { "--source", texture, "--set", "voices=3", "--block", "1000", "--seed", "6" },
          2504495828750894093ull },
    };

    const auto dir = tempFolder ("pinned");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = dir.getChildFile ("out.wav");
        out.deleteFile();
        auto args = c.args;
        args.addArray ({ "--quiet", phrase, out.getFullPathName() });
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        uint64_t hash = 14695981039346656037ull; // FNV-1a, 64 bits
        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ static_cast<uint8_t> (bytes[i])) * 1099511628211ull;
        EXPECT_EQ (hash, c.hash) << juce::String::toHexString (static_cast<juce::int64> (hash));
    }
}

// A render is the same whatever the user's preset library holds, and leaves the library alone.
TEST_F (RendererTest, RendersIgnoreAndLeaveThePresetLibraryAlone)
{
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Audio/Presets/Velkaro/MoteKiln2");
    root.deleteRecursively();
    const juce::StringArray args{ "--source", source.getFullPathName(), "--set", "voices=4", "--seed", "9",
                                  "--quiet",  input.getFullPathName() };
    auto render = [&] (const char* name) {
        auto a = args;
        a.add (dir.getChildFile (name).getFullPathName());
        EXPECT_EQ (runRenderer (a).exitCode, 0);
        juce::MemoryBlock bytes;
        dir.getChildFile (name).loadFileAsData (bytes);
        return bytes;
    };

    const auto empty = render ("empty.wav");
    EXPECT_FALSE (root.exists()) << "a render creates no preset folders";

    const auto factory = juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("presets/Factory");
    ASSERT_TRUE (factory.copyDirectoryTo (root.getChildFile ("Factory")));
    const auto stray = root.getChildFile ("Stray.mkln");
    ASSERT_TRUE (factory.getChildFile ("Airy Pad.mkln").copyFileTo (stray));
    const auto withLibrary = render ("library.wav");

    EXPECT_TRUE (empty == withLibrary) << "the library must not change a render";
    EXPECT_TRUE (stray.existsAsFile()) << "a render moves nothing";
    EXPECT_FALSE (root.getChildFile ("User").exists());

    // A library preset is still read by name, without being changed.
    auto named = args;
    named.addArray ({ "--preset", "Airy Pad", dir.getChildFile ("named.wav").getFullPathName() });
    EXPECT_EQ (runRenderer (named).exitCode, 0);
    root.deleteRecursively();
}
