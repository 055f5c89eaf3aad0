// Runs the built motekiln2-render as a user would.
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace testsupport;

namespace
{
    // One renderer run as a test sees it: the child's exit status and everything it printed on
    // either stream.
    struct Result
    {
        // The tests below read 0 as success, 1 as a batch in which some file failed, and 2 as a
        // command line refused before any rendering.
        int exitCode;
        juce::String output;
    };

    // Launches the built renderer at MOTEKILN2_RENDER_PATH with the given arguments and collects
    // stdout and stderr into one string. readAllProcessOutput returns once the child closes its
    // output, so the wait that follows mostly collects the exit status. The wait is capped at 60
    // s.
    Result runRenderer (const juce::StringArray& args)
    {
        juce::StringArray command{ MOTEKILN2_RENDER_PATH };
        command.addArray (args);
        juce::ChildProcess process;
        // A launch failure becomes exit code -1, which fails every expectation of 0, 1 or 2, and
        // the output "did not start" shows up in the failure message.
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { -1, "did not start" };
        auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return { static_cast<int> (process.getExitCode()), output };
    }

    // Each test gets its own temp folder holding two generated WAV files: an input to render and a
    // source to granulate.
    class RendererTest : public ::testing::Test
    {
    protected:
        // The input is 24000 stereo frames at 48 kHz (0.5 s) and the source is 48000 mono frames
        // (1 s). A test therefore starts with exactly two files in dir, and the bad-input test
        // counts on that.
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

// Every case is a command line the renderer must refuse up front. It must exit 2, print a single
// line prefixed with the program name, and write nothing, neither out.wav nor any other file in
// dir.
TEST_F (RendererTest, BadInputPrintsOneLineExitsTwoAndLeavesNoOutput)
{
    const auto out = dir.getChildFile ("out.wav");
    const juce::String in = input.getFullPathName(), o = out.getFullPathName();
    // The cases are: a missing input, a missing source, an unknown parameter, grainLen above its
    // 10..2000 range, a non-numeric value, a zero block size, a missing preset, a hostile preset
    // from tests/data, an output in a folder that does not exist, an unsupported output extension,
    // no output at all, a malformed --tail, and --variations with a single output file.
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
        { "--tail", "auto:x", in, o },
        { "--variations", "2", in, o },
    };

    for (const auto& args : cases)
    {
        // Each failure is labelled with the command line that caused it, since every case runs
        // through the same expectations.
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 2);
        EXPECT_TRUE (result.output.startsWith ("motekiln2-render: "));
        // Trimming first drops the trailing newline, so a one-line message counts as exactly one
        // line.
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1);
        EXPECT_FALSE (out.exists());
        // Two children means only in.wav and source.wav remain, so a refused run left no partial
        // or temporary file anywhere in dir, not just at the output path.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

// Two renders with the same seed and settings, one to WAV and one to FLAC, must decode to the same
// samples. Then a factory preset render and a live-capture freeze render must each succeed.
TEST_F (RendererTest, SeededRendersRepeatAndLiveFreezeWorks)
{
    const auto a = dir.getChildFile ("a.wav"), b = dir.getChildFile ("b.flac"), c = dir.getChildFile ("c.aiff");
    const juce::StringArray common{
        "--source", source.getFullPathName(), "--set",  "voices=6", "--set",  "deltaPitch=80",
        "--set",    "panScatter=50",          "--seed", "7",        "--tail", "0.25",
        "--quiet",  input.getFullPathName()
    };
    // Both copies share every option and differ only in the output path and format.
    auto argsA = common, argsB = common;
    argsA.add (a.getFullPathName());
    argsB.add (b.getFullPathName());
    ASSERT_EQ (runRenderer (argsA).exitCode, 0);
    ASSERT_EQ (runRenderer (argsB).exitCode, 0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> ra (formats.createReaderFor (a)), rb (formats.createReaderFor (b));
    ASSERT_TRUE (ra && rb);
    // 24000 input frames plus --tail 0.25 at 48 kHz (12000 frames) gives 36000.
    EXPECT_EQ (ra->lengthInSamples, 24000 + 12000);
    juce::AudioBuffer<float> ba (2, 36000), bb (2, 36000);
    ra->read (&ba, 0, 36000, 0, true, true);
    rb->read (&bb, 0, 36000, 0, true, true);
    // This is the largest absolute sample difference over both channels. Staying under 1e-6 means
    // the WAV and the FLAC carry the same audio despite their different containers.
    float difference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 36000; ++i)
            difference = std::max (difference, std::abs (ba.getSample (ch, i) - bb.getSample (ch, i)));
    EXPECT_LT (difference, 1.0e-6f);
    // Two silent files would also pass the comparison, so the WAV must actually contain sound.
    EXPECT_GT (ba.getMagnitude (0, 0, 36000), 0.05f);

    // The preset is given by its path in the source tree, not by name.
    const auto factory = juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("presets/Factory/Reverse Cloud.mkln");
    const auto withPreset = runRenderer ({ "--preset", factory.getFullPathName(), "--source", source.getFullPathName(),
                                           "--quiet", input.getFullPathName(), a.getFullPathName() });
    EXPECT_EQ (withPreset.exitCode, 0) << withPreset.output;

    // With --live and no --source, the renderer granulates its own captured input. It freezes at
    // 0.2 s, runs at tempo 100 with bpmSync on, and only has to succeed and write the AIFF file.
    const auto live = runRenderer ({ "--live", "--freeze-at", "0.2", "--tempo", "100", "--set", "bpmSync=1", "--quiet",
                                     input.getFullPathName(), c.getFullPathName() });
    EXPECT_EQ (live.exitCode, 0) << live.output;
    EXPECT_TRUE (c.existsAsFile());
}

// A render is offline: the same seed gives the same file however busy the machine is (two threads here keep
// both cores busy) and however small the blocks.
TEST_F (RendererTest, SeededRendersRepeatOnABusyMachine)
{
    // Two spinning threads load the machine while the renders run. The volatile keeps the
    // arithmetic from being optimised away, and the relaxed load only needs to notice stop
    // eventually.
    std::atomic<bool> stop{ false };
    std::vector<std::thread> busy;
    for (int t = 0; t < 2; ++t)
        busy.emplace_back ([&stop] {
            volatile double x = 1.0;
            while (! stop.load (std::memory_order_relaxed))
                x = x * 1.0000001 + 1.0e-9;
        });

    // first keeps run 0's bytes, and differing counts each later run whose file is not
    // byte-identical to it.
    juce::MemoryBlock first;
    int differing = 0;
    for (int run = 0; run < 20; ++run)
    {
        // Each run gets its own name and its file is deleted after reading, so no run can pick up
        // an earlier run's output.
        const auto out = dir.getChildFile ("busy-" + juce::String (run) + ".wav");
        // --block 7 forces very small processing blocks, together with the seed and the random
        // position and pitch spread.
        const auto result = runRenderer ({ "--source", source.getFullPathName(), "--set", "voices=10", "--set",
                                           "deltaPitch=80", "--set", "deltaPos=50", "--seed", "9", "--block", "7",
                                           "--quiet", input.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        if (run == 0)
            first = bytes;
        // Run 0 compares equal to itself, so only runs 1 to 19 can add to the count.
        differing += bytes == first ? 0 : 1;
        out.deleteFile();
    }
    // The spinners are stopped and joined before the verdict, so the test ends with no thread left
    // running.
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
    // trimEnd removes the final newline, so no empty last line is counted.
    const auto lines = juce::StringArray::fromLines (table.output.trimEnd());
    // The expected total is one header line plus one line for each of the 33 parameters.
    EXPECT_EQ (lines.size(), 1 + 33) << "a header and a line per parameter";
    EXPECT_TRUE (lines[0].startsWith ("ID"));
    // These strings pin the exact column layout and spacing of the table, not just its content.
    EXPECT_TRUE (table.output.contains ("pitchQuantize  PitchQuantize   choice   0 .. 5"));
    EXPECT_TRUE (table.output.contains ("0 Off, 1 Semitones, 2 Major, 3 Minor, 4 Pentatonic, 5 Fifths"));
    EXPECT_TRUE (table.output.contains ("grainLen       GrainLength     number   10 .. 2000      80       ms"));

    const auto json = runRenderer ({ "--list-parameters", "--json" });
    ASSERT_EQ (json.exitCode, 0);
    // The JSON is an array of one object per parameter, in table order. Indices 14, 5 and 31 are
    // checked as windowType, a toggle, and a parameter with unit %.
    const auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed.isArray());
    ASSERT_EQ (parsed.size(), 33);
    const auto& window = parsed[14];
    EXPECT_EQ (window["id"].toString(), "windowType");
    EXPECT_EQ (window["kind"].toString(), "choice");
    // There are five window choices, so index 4 is the last one.
    EXPECT_EQ (window["choices"].size(), 5);
    EXPECT_EQ (window["choices"][4].toString(), "Rexpodec");
    EXPECT_EQ (parsed[5]["kind"].toString(), "toggle");
    EXPECT_EQ (parsed[31]["unit"].toString(), "%");
}

// Seeded renders of the committed examples, pinned byte for byte: a change of the output of any of
// these parameter sets is a change of the plug-in's sound and must be deliberate.
TEST (RendererOutputTest, SeededRendersMatchRecordedOutput)
{
    // The inputs are committed files in the source tree. phrase.wav is always the rendered input,
    // and texture.wav is the file source for most cases.
    const juce::File examples (MOTEKILN2_SOURCE_DIR "/examples");
    const auto phrase = examples.getChildFile ("phrase.wav").getFullPathName();
    const auto texture = examples.getChildFile ("texture.wav").getFullPathName();
    // Each case has a label for the trace, the options for that case, and the expected FNV-1a hash
    // of the whole output file.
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

    // One folder serves every case, and out.wav is deleted before each run so a stale file from
    // the previous case can never be hashed.
    const auto dir = tempFolder ("pinned");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = dir.getChildFile ("out.wav");
        out.deleteFile();
        auto args = c.args;
        // Every case renders the same input quietly into the same output path; only the options
        // before these differ.
        args.addArray ({ "--quiet", phrase, out.getFullPathName() });
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (out.loadFileAsData (bytes));
        uint64_t hash = 14695981039346656037ull; // FNV-1a, 64 bits
        // Each byte is XORed in and then multiplied by the FNV prime. The hash covers the header
        // as well as the samples, so any byte change in the file changes it.
        for (size_t i = 0; i < bytes.getSize(); ++i)
            hash = (hash ^ static_cast<uint8_t> (bytes[i])) * 1099511628211ull;
        // The actual hash is printed in hex on failure, so a deliberate change of sound can be
        // recorded.
        EXPECT_EQ (hash, c.hash) << juce::String::toHexString (static_cast<juce::int64> (hash));
    }
}

// A render is the same whatever the user's preset library holds, and leaves the library alone.
TEST_F (RendererTest, RendersIgnoreAndLeaveThePresetLibraryAlone)
{
    // This is the per-user preset library folder for this plug-in under the application data
    // directory.
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("Audio/Presets/Velkaro/MoteKiln2");
    // The folder is removed first, so the first render runs against an empty library and can be
    // checked for creating it.
    root.deleteRecursively();
    const juce::StringArray args{ "--source", source.getFullPathName(), "--set", "voices=4", "--seed", "9",
                                  "--quiet",  input.getFullPathName() };
    // Renders to dir/name with the shared arguments, expects exit 0, and returns the file's bytes.
    // A missing file yields an empty block.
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

    // The library is filled with the Factory folder and one preset lying loose at the root, which
    // a render must neither move nor tidy.
    const auto factory = juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("presets/Factory");
    ASSERT_TRUE (factory.copyDirectoryTo (root.getChildFile ("Factory")));
    const auto stray = root.getChildFile ("Stray.mkln");
    ASSERT_TRUE (factory.getChildFile ("Airy Pad.mkln").copyFileTo (stray));
    const auto withLibrary = render ("library.wav");

    // The output must be byte-for-byte identical with and without a library present.
    EXPECT_TRUE (empty == withLibrary) << "the library must not change a render";
    EXPECT_TRUE (stray.existsAsFile()) << "a render moves nothing";
    EXPECT_FALSE (root.getChildFile ("User").exists());

    // A library preset is still read by name, without being changed.
    auto named = args;
    // args ends at the input path, so the preset option follows it and the output path comes last.
    // The preset is given by name, not by path.
    named.addArray ({ "--preset", "Airy Pad", dir.getChildFile ("named.wav").getFullPathName() });
    EXPECT_EQ (runRenderer (named).exitCode, 0);
    // The library folder is removed again after the test.
    root.deleteRecursively();
}

namespace
{
    // Reads a whole audio file into a float buffer. An unreadable or missing file gives an empty
    // buffer, so getNumSamples() returns 0 and the length checks fail instead of crashing.
    juce::AudioBuffer<float> readAudio (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels),
                                         static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    // Missing files give an empty block, so comparisons then fail rather than throw.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Counts lines that contain the text, not occurrences, so one line naming a file twice still
    // counts once.
    int linesContaining (const juce::String& output, const juce::String& text)
    {
        int count = 0;
        for (const auto& line : juce::StringArray::fromLines (output))
            count += line.contains (text) ? 1 : 0;
        return count;
    }

    // A folder of tiny inputs: two good ones (one in a sub-folder), a broken one and a text file, and a
    // source to granulate.
    class BatchRenderTest : public ::testing::Test
    {
    protected:
        // The setup writes a.wav (4800 stereo frames at 48 kHz) and sub/b.flac (4410 mono frames
        // at 44.1 kHz), both 0.1 s long. It also writes a fake WAV and a text file, and puts a 0.5
        // s source outside the input folder.
        void SetUp() override
        {
            dir = tempFolder ("batch");
            in = dir.getChildFile ("in");
            source = dir.getChildFile ("source.wav");
            ASSERT_TRUE (in.getChildFile ("sub").createDirectory());
            ASSERT_TRUE (writeAudioFile (in.getChildFile ("a.wav"), 2, 4800, 48000.0,
                                         [] (int, int i) { return 0.3f * std::sin (0.03f * i); }));
            ASSERT_TRUE (writeAudioFile (in.getChildFile ("sub/b.flac"), 1, 4410, 44100.0,
                                         [] (int, int i) { return 0.3f * std::sin (0.05f * i); }));
            ASSERT_TRUE (in.getChildFile ("broken.wav").replaceWithText ("RIFF, but not a WAV file at all"));
            ASSERT_TRUE (in.getChildFile ("notes.txt").replaceWithText ("not audio"));
            ASSERT_TRUE (
                writeAudioFile (source, 1, 24000, 48000.0, [] (int, int i) { return 0.5f * std::sin (0.011f * i); }));
        }

        // Prepends the same file source and granulation settings to every batch render, so tests
        // differ only in their own options.
        Result render (const juce::StringArray& args)
        {
            juce::StringArray all{
                "--source", source.getFullPathName(), "--set", "voices=4", "--set", "deltaPitch=60"
            };
            all.addArray (args);
            return runRenderer (all);
        }

        juce::File dir, in, source;
    };
} // namespace

// A broken file among good ones: the good ones are rendered, the broken one is one line, the exit status says
// something failed, and nothing half-written or temporary is left.
TEST_F (BatchRenderTest, ABrokenFileIsOneLineAndTheOthersAreRendered)
{
    const auto out = dir.getChildFile ("out");
    const auto result = render ({ "--seed", "5", in.getFullPathName(), "-o", out.getFullPathName() });
    // Exit 1, not 2: the batch ran, but at least one file failed.
    EXPECT_EQ (result.exitCode, 1) << result.output;

    // Outputs mirror the input tree with the same names and formats. With no --tail, each output
    // is as long as its input.
    EXPECT_EQ (readAudio (out.getChildFile ("a.wav")).getNumSamples(), 4800);
    EXPECT_EQ (readAudio (out.getChildFile ("sub/b.flac")).getNumSamples(), 4410);
    // Exactly the two good outputs exist. The text file yields no output, and the broken one
    // leaves nothing behind.
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, true).size(), 2) << "no output, partial or temporary "
                                                                              "file for the broken input";
    EXPECT_EQ (linesContaining (result.output, "broken.wav"), 1) << result.output;
    // The summary on the last line counts the broken WAV as failed and does not count notes.txt at
    // all.
    EXPECT_TRUE (
        juce::StringArray::fromLines (result.output.trim()).strings.getLast().contains ("2 rendered, 1 failed"))
        << result.output;
}

// Each variation's seed is printed and gives the same file again: in another batch, with more jobs, and as
// a single render with that seed (what one job of GNU parallel runs).
TEST_F (BatchRenderTest, VariationsRepeatAndParallelJobsWriteTheSameBytes)
{
    const auto one = dir.getChildFile ("one"), two = dir.getChildFile ("two");
    const juce::StringArray inputs{ in.getChildFile ("a.wav").getFullPathName(),
                                    in.getChildFile ("sub").getFullPathName() };
    // Builds the same batch with base seed 11 and three variations, differing only in the job
    // count and the output folder.
    auto args = [&] (const char* jobs, const juce::File& out) {
        juce::StringArray a{ "--variations", "3", "--seed", "11", "--jobs", jobs };
        a.addArray (inputs);
        a.addArray ({ "-o", out.getFullPathName() });
        return a;
    };
    const auto first = render (args ("1", one));
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto second = render (args ("2", two));
    ASSERT_EQ (second.exitCode, 0) << second.output;
    // Variation 2 of base seed 11 reports seed 12, and that printed seed is checked below.
    EXPECT_TRUE (first.output.contains ("a.v2.wav  seed 12")) << first.output;

    // The variation number goes before the extension, and b keeps its FLAC format. b's outputs sit
    // directly in the output folder even though b came from the sub folder, and the recursive
    // count of six allows no other file.
    const juce::StringArray names{ "a.v1.wav", "a.v2.wav", "a.v3.wav", "b.v1.flac", "b.v2.flac", "b.v3.flac" };
    EXPECT_EQ (one.findChildFiles (juce::File::findFiles, true).size(), names.size());
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        const auto bytes = bytesOf (one.getChildFile (name));
        // Each output must have real content, and the 1-job and 2-job runs must write identical
        // bytes.
        EXPECT_GT (bytes.getSize(), 1000u);
        EXPECT_TRUE (bytes == bytesOf (two.getChildFile (name)));
    }
    EXPECT_FALSE (bytesOf (one.getChildFile ("a.v1.wav")) == bytesOf (one.getChildFile ("a.v2.wav")))
        << "each variation has a seed of its own";

    const auto single = dir.getChildFile ("single.wav");
    // A single render with the printed seed 12 must reproduce the batch's second variation
    // exactly.
    ASSERT_EQ (render ({ "--seed", "12", inputs[0], single.getFullPathName() }).exitCode, 0);
    EXPECT_TRUE (bytesOf (single) == bytesOf (one.getChildFile ("a.v2.wav")));
}

TEST_F (BatchRenderTest, AnExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    const auto out = dir.getChildFile ("out");
    const auto existing = out.getChildFile ("a.wav");
    ASSERT_TRUE (out.createDirectory());
    // A text file sits where the output would go, so overwriting it is easy to detect.
    ASSERT_TRUE (existing.replaceWithText ("keep me"));
    const juce::StringArray args{ "--seed", "5", in.getChildFile ("a.wav").getFullPathName(), "-o",
                                  out.getFullPathName() };

    const auto kept = render (args);
    // Without --overwrite the file is refused, with exit 1 and one line that names the option, and
    // the old content is kept.
    EXPECT_EQ (kept.exitCode, 1) << kept.output;
    EXPECT_EQ (linesContaining (kept.output, "--overwrite"), 1) << kept.output;
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    auto replacing = args;
    replacing.add ("--overwrite");
    const auto replaced = render (replacing);
    EXPECT_EQ (replaced.exitCode, 0) << replaced.output;
    // With --overwrite the text is replaced by real audio, and no temporary file is left beside
    // it.
    EXPECT_EQ (readAudio (existing).getNumSamples(), 4800);
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, true).size(), 1);
}

// --tail auto: a live capture sounds on for about the ring's length after the input and the render ends once
// the output has been silent for the tail; a file source sounds for ever, so it needs a cap, and without one
// the render (single or batch) is refused in one line.
TEST_F (BatchRenderTest, TailAutoEndsALiveRenderAfterSilenceAndNeedsACapWhenEndless)
{
    constexpr int rate = 48000, inputFrames = 4800;
    const auto input = in.getChildFile ("a.wav");
    const auto live = dir.getChildFile ("live.wav");
    // No --source means live capture, where --tail auto may run without a cap.
    const auto liveResult =
        runRenderer ({ "--tail", "auto", "--seed", "1", input.getFullPathName(), live.getFullPathName() });
    ASSERT_EQ (liveResult.exitCode, 0) << liveResult.output;
    const auto audio = readAudio (live);
    const int frames = audio.getNumSamples();
    // The test takes the capture ring to be 4 s, which is 192000 frames.
    const int ring = 4 * rate;
    // The output must be longer than 4800 + 192000 = 196800 frames.
    EXPECT_GT (frames, inputFrames + ring) << "the capture sounds on, then stays silent for the tail";
    // It must also be shorter than 4800 + 2 × (192000 + 48000) = 484800 frames.
    EXPECT_LT (frames, inputFrames + 2 * (ring + rate)) << "the render ends once silent for the tail";
    float tailPeak = 0.0f, lastPeak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        // tailPeak spans from the end of the input to the start of the final 4 s, and lastPeak
        // spans the final 4 s.
        tailPeak = std::max (tailPeak, audio.getMagnitude (ch, inputFrames, frames - ring - inputFrames));
        lastPeak = std::max (lastPeak, audio.getMagnitude (ch, frames - ring, ring));
    }
    EXPECT_GT (tailPeak, 0.01f) << "grains from the ring after the input";
    // 3.2e-5 is about 20·log10(3.2e-5) ≈ -90 dBFS.
    EXPECT_LT (lastPeak, 3.2e-5f) << "below -90 dBFS at the end";

    const auto endless = dir.getChildFile ("endless.wav");
    // render() adds a file source, so each of these is endless: once as a single render and once
    // as a batch with -o.
    for (const auto& args :
         { juce::StringArray{ input.getFullPathName(), endless.getFullPathName() },
           juce::StringArray{ input.getFullPathName(), "-o", dir.getChildFile ("out").getFullPathName() } })
    {
        juce::StringArray withTail{ "--tail", "auto" };
        withTail.addArray (args);
        const auto refused = render (withTail);
        EXPECT_EQ (refused.exitCode, 2);
        EXPECT_EQ (juce::StringArray::fromLines (refused.output.trim()).size(), 1) << refused.output;
        // The refusal names the capped form, and neither output may appear.
        EXPECT_TRUE (refused.output.contains ("--tail auto:SECONDS"));
    }
    EXPECT_FALSE (endless.exists());
    EXPECT_FALSE (dir.getChildFile ("out").exists());

    const auto capped = render ({ "--tail", "auto:0.5", input.getFullPathName(), endless.getFullPathName() });
    ASSERT_EQ (capped.exitCode, 0) << capped.output;
    // Capped at 0.5 s, the endless render runs to exactly 4800 + 24000 = 28800 frames.
    EXPECT_EQ (readAudio (endless).getNumSamples(), inputFrames + rate / 2);
}
