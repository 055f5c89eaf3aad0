/*
 * Pixel-level tests for the waveform view: a fixture owns a processor and a 200×100 view, writes
 * samples straight into the processor's internals, paints the view into a software image and
 * compares single pixels with reference colours. Other tests press and drag the region handles
 * with synthetic mouse events, drop files on the view while a state-tree listener records which
 * paths get stored, and check that redrawing only changed columns gives the same picture a fresh
 * view paints from scratch. SetUp must run before any render, since it sets rate, size and region
 * and ticks the view's timer once. Tests that tick again count their ticks, so a fresh view's
 * pulse is at the same phase.
 */
#include "support/ProcessorInspector.h"
#include "processor/PluginProcessor.h"
#include "support/PixelProbe.h"
#include "ui/DragWaveform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Reference colours for pixels::near, which accepts a small per-channel difference. dimmed and
    // body are derived by compositing a translucent colour over the background, so they match a
    // translucent overlay on an otherwise empty pixel.
    const juce::Colour background (0xff0a0a0a);
    const juce::Colour quarterGrid (0xff181818);
    const juce::Colour centreLine (0xff1e1e1e);
    const juce::Colour coral (0xffe05a4a);
    const juce::Colour blue (0xff0a84ff);
    const juce::Colour amber (0xffffd060);
    const juce::Colour dimmed = pixels::over (background, juce::Colour (0x99000000));
    const juce::Colour body = pixels::over (background, juce::Colour (0x594cd964));

    // Composited colours may differ from Colour::overlaidWith by one step of rounding; gradients by a
    // few more, because the renderer interpolates them in 8-bit steps.
    constexpr int kBlend = 1;
    // kGradient is used only where the checked pixel lies inside the waveform body; plain fills
    // and handles use kBlend.
    constexpr int kGradient = 3;

    // A sample value whose outline lands on a pixel centre (y = 28.5 in a 100-pixel view), so that
    // the one-pixel outline fills exactly one row.
    constexpr float kPeak = 21.5f / 44.0f;

    // Records every path the processor stores, that is every file it loaded successfully, in order.
    struct LoadedPaths : juce::ValueTree::Listener
    {
        // Paths are appended in the order the notifications arrive, so a drop of several files can
        // be compared with the expected list in order.
        juce::StringArray paths;
        // Only a change to the "path" property is recorded; the value is read from the tree that
        // reported the change, not from the root.
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == juce::Identifier ("path"))
                paths.add (tree["path"].toString());
        }
    };

    // Each test gets a fresh processor and view, so state written through internals() in one test
    // never reaches another.
    class DragWaveformTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Gives the processor a 48 kHz rate and 512-sample blocks without calling
            // prepareToPlay; tests that run audio call prepareToPlay themselves.
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            // With twoPlateaus' 400 samples, each of the 200 columns covers 2 samples, and row 50
            // is the centre line.
            view.setSize (200, 100);
            // A full 0..100 % region, so no dimming shows unless a test sets one. setRegion ticks
            // the timer: this is the single tick the live-capture test starts its count from.
            setRegion (0.0f, 100.0f);
        }

        // Installs a source and active streams. Both streams sit at x = positionPixel with a grain
        // too short to show a band, and no read offset.
        void installSource (const std::vector<float>& samples, int positionPixel = 100)
        {
            // The source buffer is replaced by one channel of exactly n samples, so the view
            // divides n, not the previous length, over its columns.
            const int n = static_cast<int> (samples.size());
            internals (processor).sourceBuffer().setSize (1, n);
            for (int i = 0; i < n; ++i)
                internals (processor).sourceBuffer().setSample (0, i, samples[static_cast<size_t> (i)]);
            // Written behind the engine's back: mark it as holding sound, as a load or a capture leaves it.
            internals (processor).sourceMarkedClear() = false;
            // The stream edits below come after prepareGranulator, so they are the values the view
            // reads when it draws the markers.
            processor.prepareGranulator();

            // Both banks get the same position, so the two markers overlap unless a test moves the
            // right one afterwards.
            for (auto* bank : { &internals (processor).voicesL(), &internals (processor).voicesR() })
            {
                auto& stream = bank->granulators.front();
                stream.bufferLength = n;
                // Maps a pixel to a sample index by integer arithmetic: 400 samples, pixel 100
                // gives sample 200; 5 samples, pixel 190 gives 950 / 200 = 4.
                stream.position = positionPixel * n / view.getWidth();
                stream.grainLength = 0.01f;
                stream.phase = 0.0f;
            }
            // Tells the view its cached waveform picture is stale, so the next paint rebuilds it
            // from the new samples; a paint clears the flag again.
            view.waveformDirty = true;
        }

        // 2 samples per column: columns 40..80 rise to kPeak on their second sample, columns
        // 120..160 fall to -kPeak on their first; everything else is silent.
        std::vector<float> twoPlateaus() const
        {
            // Sample 2·c + 1 is the second sample of column c. Column 60 holds samples 120 and
            // 121, and 121 is kPeak. Column 140 holds 280 and 281, and 280 is -kPeak.
            std::vector<float> samples (400, 0.0f);
            for (int column = 40; column <= 80; ++column)
                samples[static_cast<size_t> (2 * column + 1)] = kPeak;
            for (int column = 120; column <= 160; ++column)
                samples[static_cast<size_t> (2 * column)] = -kPeak;
            return samples;
        }

        // Parameters are set in percent. The timer tick lets the view take the new values before
        // the next paint; no timer runs in these tests, so each tick is called by hand.
        void setRegion (float startPercent, float endPercent)
        {
            processor.setRawParameter ("regionStart", startPercent);
            processor.setRawParameter ("regionEnd", endPercent);
            view.timerCallback();
        }

        // Returns the parameter in its own units (percent here), which the drag cases compare with
        // their expected percentages.
        float regionParameter (const char* id) const { return processor.rawValue (id); }

        // Paints a new view of the same processor, which builds its whole cache and layer from scratch,
        // and counts the pixels in which it differs from the given picture.
        int pixelsDifferingFromAFreshView (const juce::Image& picture, int ticks)
        {
            // A new view on the same processor has no cache and starts its pulse from scratch, so
            // ticking it the same number of times as the tested view puts both pulses at the same
            // phase.
            DragWaveform fresh (processor);
            fresh.setSize (view.getWidth(), view.getHeight());
            for (int t = 0; t < ticks; ++t)
                fresh.timerCallback();
            // A cleared ARGB software image, so getPixelAt reads exactly what paint wrote, with no
            // platform renderer in between.
            juce::Image full (juce::Image::ARGB, fresh.getWidth(), fresh.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (full);
                fresh.paint (g);
            }

            // Compares exact ARGB values with no tolerance: one pixel off in any channel counts.
            int differing = 0;
            for (int y = 0; y < full.getHeight(); ++y)
                for (int x = 0; x < full.getWidth(); ++x)
                    differing += picture.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
            return differing;
        }

        juce::Image render()
        {
            // Every call paints the whole view into a new cleared image; state such as
            // waveformDirty is whatever the view kept from the previous paint.
            juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            view.paint (g);
            return image;
        }

        // Only x varies; y is fixed at 50, mid-height in a 100-pixel view. The view is both event
        // and originator component, so the position is in the view's own coordinates.
        juce::MouseEvent mouseAt (float x)
        {
            const juce::Point<float> where (x, 50.0f);
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), where, juce::ModifierKeys(),
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                     juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), 1, false);
        }

        // Declared first, so JUCE's GUI support is set up before the processor and view are built
        // and torn down after they are destroyed.
        juce::ScopedJuceInitialiser_GUI gui;
        GranulatorAudioProcessor processor;
        DragWaveform view{ processor };
    };

    // The row in a column range whose pixel is greenest: where an outline runs.
    int greenestRow (const juce::Image& image, int x, int fromY, int toY)
    {
        // bestRow stays -1 if every row in the range has greenness of -1 or less, such as a pure
        // coral or background-only range.
        int bestRow = -1;
        int best = -1;
        for (int y = fromY; y < toY; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            // Green minus red picks out the green waveform outline; background greys score 0 and
            // coral scores strongly negative. With a strict comparison, the first of several equal
            // rows wins.
            const int greenness = c.getGreen() - c.getRed();
            if (greenness > best)
            {
                best = greenness;
                bestRow = y;
            }
        }
        return bestRow;
    }

    // Writes a 16-bit mono sine of numSamples samples at 44.1 kHz in the given format. Any file at
    // the path is deleted first, so the writer starts an empty file.
    juce::File makeAudioFile (const juce::File& file, juce::AudioFormat& format, int numSamples)
    {
        juce::AudioBuffer<float> buffer (1, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * static_cast<float> (i)));
        file.deleteFile();
        // The writer is handed a raw stream released from its unique_ptr. If no writer is created,
        // no samples are written and the path is returned all the same.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (file.createOutputStream().release(), 44100.0, 1, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
        return file;
    }
} // namespace

TEST_F (DragWaveformTest, PlaceholderShowsGridDashedFrameAndBarIcon)
{
    const auto image = render();
    pixels::save (image, "waveform-placeholder-small");

    // With no source loaded the view shows its placeholder. Rows 25 and 75 are the quarter lines
    // and row 50 the brighter centre line, all checked at x = 3, left of the frame.
    EXPECT_TRUE (pixels::near (image.getPixelAt (3, 40), background));
    EXPECT_TRUE (pixels::near (image.getPixelAt (3, 25), quarterGrid));
    EXPECT_TRUE (pixels::near (image.getPixelAt (3, 50), centreLine)) << "the centre line is the brighter one";
    EXPECT_TRUE (pixels::near (image.getPixelAt (3, 75), quarterGrid));

    // A one-pixel line at y = 8 covers half of rows 7 and 8. Dashes run 8..14, 18..24, ...
    const auto halfFrame = background.interpolatedWith (juce::Colour (0xff2a2a2a), 0.5f);
    // Dashes repeat every 10 pixels from x = 8 and cover phases 0..5. x = 20 has phase 2, a dash;
    // x = 24 has phase 6, a gap.
    for (int x = 20; x < 120; ++x)
    {
        const int phase = (x - 8) % 10;
        if (phase <= 5)
            EXPECT_TRUE (pixels::near (image.getPixelAt (x, 8), halfFrame, 2)) << "dash at " << x;
        else
            EXPECT_TRUE (pixels::near (image.getPixelAt (x, 8), background)) << "gap at " << x;
    }
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 30), halfFrame, 2)) << "left side: dash 28..34";
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 36), background)) << "left side: gap 34..38";

    // Middle bar of the icon: 3 wide, 18 high, centred on (100, 38).
    EXPECT_TRUE (pixels::near (image.getPixelAt (100, 38), juce::Colour (0xff2a2a2a)));
    // The bar spans rows 29..47 around row 38, so row 27 lies just above its top.
    EXPECT_TRUE (pixels::near (image.getPixelAt (100, 27), background));
}

TEST_F (DragWaveformTest, NarrowOrFlatViewsLeaveOutTheDashesThatDoNotFit)
{
    // At 16 pixels wide no whole horizontal dash fits, but the vertical sides keep theirs. At 16
    // high the reverse holds.
    view.setSize (16, 100);
    auto image = render();
    EXPECT_TRUE (pixels::near (image.getPixelAt (12, 8), background)) << "no horizontal dash";
    EXPECT_FALSE (pixels::near (image.getPixelAt (8, 10), background, 4)) << "vertical dashes stay";

    view.setSize (100, 16);
    image = render();
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 13), background)) << "no vertical dash";
    EXPECT_FALSE (pixels::near (image.getPixelAt (10, 8), background, 4)) << "horizontal dashes stay";
}

TEST_F (DragWaveformTest, LivePlaceholderShowsOnlyThePulsingPrompt)
{
    // Live with an empty source: the frame and bar icon give way to the prompt alone.
    internals (processor).isLive() = true;
    const auto image = render();
    EXPECT_TRUE (pixels::near (image.getPixelAt (20, 8), background)) << "no frame";
    EXPECT_TRUE (pixels::near (image.getPixelAt (100, 38), background)) << "no bar icon";

    // At phase 0 the prompt is coral at alpha 0.55 over the background.
    int reddest = 0;
    // Red minus blue measures how much coral a pixel carries; the maximum over the middle rows
    // finds the prompt wherever it is drawn.
    for (int y = 40; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            reddest = std::max (reddest, image.getPixelAt (x, y).getRed() - image.getPixelAt (x, y).getBlue());
    // 140 is 0.55 of 255, rounded; the tolerance of 6 allows for antialiasing at the prompt's
    // edges.
    const auto full = pixels::over (background, coral.withAlpha ((juce::uint8)140));
    EXPECT_NEAR (reddest, full.getRed() - full.getBlue(), 6);
}

TEST_F (DragWaveformTest, WaveformShowsEachColumnsExtremes)
{
    installSource (twoPlateaus());
    const auto image = render();
    pixels::save (image, "waveform-plateaus");

    // kPeak puts the upper outline at y = 28.5, so row 28 is the greenest. Mirrored below the
    // centre, the minimum's outline is at 71.5, so row 71.
    EXPECT_EQ (greenestRow (image, 60, 0, 50), 28) << "upper outline at the slice's maximum";
    EXPECT_EQ (greenestRow (image, 140, 51, 100), 71) << "lower outline at the slice's minimum";
    // Above the outline, column 60 stays background; between the outline and the centre it shows
    // the body colour.
    EXPECT_TRUE (pixels::near (image.getPixelAt (60, 20), background));
    EXPECT_TRUE (pixels::near (image.getPixelAt (60, 40), body, kGradient));
    EXPECT_TRUE (pixels::near (image.getPixelAt (140, 60), body, kGradient)) << "the body is uniform below the centre";
    EXPECT_TRUE (pixels::near (image.getPixelAt (140, 80), background));
    EXPECT_TRUE (pixels::near (image.getPixelAt (20, 40), background)) << "silent columns stay at the centre";

    // Default region: nothing dimmed next to either handle.
    EXPECT_TRUE (pixels::near (image.getPixelAt (8, 40), background));
    EXPECT_TRUE (pixels::near (image.getPixelAt (192, 40), background));
    // Painting rebuilt the cache from the new samples and cleared the stale flag.
    EXPECT_FALSE (view.waveformDirty);
}

TEST_F (DragWaveformTest, FewerSamplesThanColumnsLeavesEmptyColumnsOnTheCentre)
{
    // 5 samples over 200 columns: only columns 39, 79, 119, 159 and 199 get a sample each.
    installSource ({ 0.0f, -kPeak, kPeak, 0.0f, 0.0f }, 190);
    const auto image = render();
    EXPECT_TRUE (pixels::near (image.getPixelAt (60, 60), background)) << "empty slice: flat";
    EXPECT_TRUE (pixels::near (image.getPixelAt (100, 40), background)) << "empty slice: flat";
    EXPECT_FALSE (pixels::near (image.getPixelAt (79, 66), background, 8)) << "sample 1 reaches down in column 79";
    EXPECT_FALSE (pixels::near (image.getPixelAt (119, 34), background, 8)) << "sample 2 reaches up in column 119";
}

TEST_F (DragWaveformTest, RegionDimsOutsideAndDrawsAmberHandles)
{
    installSource (twoPlateaus());
    // 30 % and 70 % of 200 pixels put the start handle at x = 60 and the end handle at x = 140.
    setRegion (30.0f, 70.0f); // S = 60, E = 140
    const auto image = render();
    pixels::save (image, "waveform-region-small");

    EXPECT_TRUE (pixels::near (image.getPixelAt (20, 90), dimmed, kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (180, 90), dimmed, kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (110, 90), background));
    // x = 63 lies just inside the start handle; x = 136 just inside the end, since both triangles
    // point into the region.
    EXPECT_TRUE (pixels::near (image.getPixelAt (63, 9), amber, kBlend)) << "start handle, top triangle";
    EXPECT_TRUE (pixels::near (image.getPixelAt (63, 90), amber, kBlend)) << "start handle, bottom triangle";
    EXPECT_TRUE (pixels::near (image.getPixelAt (136, 9), amber, kBlend)) << "end handle points into the region";
    EXPECT_TRUE (pixels::near (image.getPixelAt (136, 90), amber, kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (45, 9), dimmed, kBlend)) << "no triangle outside the region";
    // x = 56 is 4 pixels left of the start handle: the handle's faint amber band still covers it,
    // composited over the dimmed fill.
    EXPECT_TRUE (
        pixels::near (image.getPixelAt (56, 90), pixels::over (dimmed, amber.withAlpha ((juce::uint8)0x24)), kBlend))
        << "the handle's band reaches 5 pixels outside";
}

TEST_F (DragWaveformTest, MarkersFollowTheStreamsAndMonoHidesTheRightOne)
{
    installSource (twoPlateaus());
    // 240 of 400 samples puts the right marker at x = 120, clear of the left one at 100.
    internals (processor).voicesR().granulators.front().position = 240; // x = 120
    auto image = render();
    // Marker triangles are 10 wide at the top; x + 2 stays clear of the read-offset line at x.
    EXPECT_TRUE (pixels::near (image.getPixelAt (102, 2), coral, kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (122, 2), blue, kBlend));

    // Mono is set straight on the processor's internals, not through the parameter; the view still
    // drops the right marker.
    internals (processor).isMono() = true;
    image = render();
    EXPECT_TRUE (pixels::near (image.getPixelAt (102, 2), coral, kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (122, 2), background)) << "no blue marker in mono";
}

TEST_F (DragWaveformTest, LiveBadgeAndWriteHead)
{
    installSource (twoPlateaus());
    internals (processor).isLive() = true;
    // 300 of 400 samples puts the write head at x = 150.
    internals (processor).liveWritePosition() = 300; // x = 150

    auto image = render();
    // The live badge is tinted coral while capturing and blue once frozen, both at alpha 0x26 over
    // the background.
    EXPECT_TRUE (pixels::near (image.getPixelAt (60, 8), pixels::over (background, coral.withAlpha ((juce::uint8)0x26)),
                               kBlend));
    EXPECT_GT (image.getPixelAt (150, 40).getRed(), image.getPixelAt (150, 40).getGreen() + 40) << "write head";

    internals (processor).isFrozen() = true;
    image = render();
    EXPECT_TRUE (
        pixels::near (image.getPixelAt (60, 8), pixels::over (background, blue.withAlpha ((juce::uint8)0x26)), kBlend));
    EXPECT_TRUE (pixels::near (image.getPixelAt (150, 40), background)) << "no write head while frozen";

    // Clears the flag by hand to show that a tick alone sets it again while live.
    view.waveformDirty = false;
    view.timerCallback();
    EXPECT_TRUE (view.waveformDirty) << "the picture follows the ring every tick, frozen or not";
}

TEST_F (DragWaveformTest, HandlesDragWithinReachGapAndEdges)
{
    // Percent values are raw parameter values; pixel values are positions in the 200-pixel view,
    // where 1 % is 2 pixels.
    struct Case
    {
        const char* name;
        float start, end;  // percent
        float press, drag; // pixels in a 200-pixel view
        float expectedStart, expectedEnd;
    };
    // First case: start at x = 80 and end at x = 90; a press at 85 is 5 pixels from both and the
    // start handle takes it. Dragging to 150 would put it at 75 %, but it stops 2 % short of the
    // end, at 43 %. In "just out of reach", a press 9 pixels from the start handle moves nothing.
    const Case cases[] = {
        { "both in reach: the start wins", 40.0f, 45.0f, 85.0f, 150.0f, 43.0f, 45.0f },
        { "start stops 0.02 before the end", 20.0f, 80.0f, 45.0f, 199.0f, 78.0f, 80.0f },
        { "end stops 0.02 after the start", 20.0f, 80.0f, 155.0f, 10.0f, 20.0f, 22.0f },
        { "start holds at the left edge", 20.0f, 80.0f, 40.0f, -50.0f, 0.0f, 80.0f },
        { "end holds at the right edge", 20.0f, 80.0f, 160.0f, 400.0f, 20.0f, 100.0f },
        { "just out of reach", 20.0f, 80.0f, 49.0f, 100.0f, 20.0f, 80.0f },
        { "a press between the handles moves nothing", 20.0f, 80.0f, 100.0f, 150.0f, 20.0f, 80.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRegion (c.start, c.end);
        view.mouseDown (mouseAt (c.press));
        view.mouseDrag (mouseAt (c.drag));
        EXPECT_NEAR (regionParameter ("regionStart"), c.expectedStart, 1.0e-3f);
        EXPECT_NEAR (regionParameter ("regionEnd"), c.expectedEnd, 1.0e-3f);
        view.mouseUp (mouseAt (c.drag));

        // After mouseUp no handle is held, so a drag to the midpoint of the earlier press and drag
        // must leave both values as they were.
        view.mouseDrag (mouseAt (0.5f * (c.press + c.drag)));
        EXPECT_NEAR (regionParameter ("regionStart"), c.expectedStart, 1.0e-3f) << "released: drags do nothing";
        EXPECT_NEAR (regionParameter ("regionEnd"), c.expectedEnd, 1.0e-3f);
    }
}

TEST_F (DragWaveformTest, DropsLoadEveryAcceptedFileInOrder)
{
    // Files are written to a "drops" folder in the user's home directory and remain there after
    // the test.
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("drops");
    folder.createDirectory();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const auto a = makeAudioFile (folder.getChildFile ("a.wav"), wav, 1000);
    const auto kick = makeAudioFile (folder.getChildFile ("kick.WAV"), wav, 1000);
    const auto pad = makeAudioFile (folder.getChildFile ("pad.aiff"), aiff, 1500);
    const auto text = folder.getChildFile ("b.txt");
    text.replaceWithText ("not audio");
    const auto mp3 = folder.getChildFile ("c.mp3");
    // The mp3 is copied from the test data folder the build defines; without it the test stops
    // here.
    ASSERT_TRUE (juce::File (MOTEKILN2_TEST_DATA).getChildFile ("tone.mp3").copyFileTo (mp3));

    struct Case
    {
        const char* name;
        juce::StringArray files;
        bool interested;
        juce::StringArray loaded;
    };
    const Case cases[] = {
        { "upper-case extension, as a recorder names its takes",
          { kick.getFullPathName() },
          true,
          { kick.getFullPathName() } },
        { ".aiff matches through .aif", { pad.getFullPathName() }, true, { pad.getFullPathName() } },
        { "mixed drop skips the text file",
          { a.getFullPathName(), text.getFullPathName(), mp3.getFullPathName() },
          true,
          { a.getFullPathName(), mp3.getFullPathName() } },
        { "nothing audio", { text.getFullPathName() }, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (view.isInterestedInFileDrag (c.files), c.interested);

        // The listener is attached only around filesDropped, so it sees the loads of this case's
        // drop and none of the others.
        LoadedPaths listener;
        internals (processor).stateTree().addListener (&listener);
        view.waveformDirty = false;
        view.filesDropped (c.files, 10, 10);
        internals (processor).stateTree().removeListener (&listener);

        EXPECT_EQ (listener.paths, c.loaded);
        // The view marks its picture stale exactly when at least one file of the drop loaded.
        EXPECT_EQ (view.waveformDirty, ! c.loaded.isEmpty());
    }

    // The case that loads nothing leaves the state as the mixed drop left it, with the mp3 loaded
    // last.
    EXPECT_EQ (processor.getStateTree()["path"].toString(), mp3.getFullPathName()) << "the last accepted file stays";
    // a.wav holds 1000 samples, so a longer buffer shows that the later file in the mixed drop
    // replaced it.
    EXPECT_GT (internals (processor).sourceBuffer().getNumSamples(), 1000) << "the mp3, not a.wav";
}

// Full-size pictures of the three states a user sees, saved for a person to look at.
TEST_F (DragWaveformTest, GalleryOfTheMainStates)
{
    // Full-size view; the pictures are saved for a person to look at, and only one pixel is
    // checked per state.
    view.setSize (958, 174);
    pixels::save (render(), "waveform-placeholder");

    // Three seconds at 48 kHz: a 220 Hz tone whose envelope decays and restarts every 0.75 s, with
    // a slow swell on top.
    std::vector<float> samples (48000 * 3);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const float t = static_cast<float> (i) / 48000.0f;
        const float envelope = std::exp (-3.0f * std::fmod (t, 0.75f));
        samples[i] = 0.8f * envelope * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * t) *
                     (0.6f + 0.4f * std::sin (7.0f * t));
    }
    installSource (samples, 300);
    // A long grain and non-zero phases, so each marker draws a visible grain band.
    internals (processor).voicesL().granulators.front().grainLength = 250.0f;
    internals (processor).voicesR().granulators.front().position = static_cast<int> (samples.size() * 3 / 5);
    internals (processor).voicesR().granulators.front().grainLength = 250.0f;
    internals (processor).voicesL().granulators.front().phase = 4000.0f;
    internals (processor).voicesR().granulators.front().phase = 9000.0f;
    setRegion (18.0f, 82.0f);
    const auto loaded = render();
    pixels::save (loaded, "waveform-file-region");
    // 18 % of 958 pixels puts the start handle near x = 172, so x = 50 lies in the dimmed part.
    EXPECT_TRUE (pixels::near (loaded.getPixelAt (50, 3), dimmed, kBlend)) << "left of the region";

    internals (processor).isLive() = true;
    internals (processor).liveWritePosition() = static_cast<int> (samples.size() * 2 / 5);
    view.timerCallback();
    const auto live = render();
    pixels::save (live, "waveform-live");
    EXPECT_TRUE (pixels::near (live.getPixelAt (60, 8), pixels::over (dimmed, coral.withAlpha ((juce::uint8)0x26)), 2))
        << "badge over the dimmed left edge";
}

// While capturing, only the columns around the write head are redrawn between frames; the picture
// must be the one a fresh view draws from scratch, pixel for pixel.
TEST_F (DragWaveformTest, RedrawingChangedColumnsMatchesAFullRedraw)
{
    view.setSize (300, 120);
    // A fixed seed keeps the samples, and so the compared pictures, the same on every run.
    juce::Random random (5);
    std::vector<float> samples (6000);
    for (auto& s : samples)
        s = 1.6f * (random.nextFloat() - 0.5f); // jagged on purpose: steep outlines, long mitered joints
    installSource (samples);
    // The first render builds the whole cache; the renders in the loop only redraw the columns
    // their change touches.
    render();

    struct Change
    {
        int from, count;
    };
    // Changes in the middle, at the very start, up to the last sample (5980 + 20 = 6000), over a
    // wide span, and on a single sample.
    const Change changes[] = { { 3000, 60 }, { 0, 25 }, { 5980, 20 }, { 1200, 700 }, { 4410, 1 } };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.from);
        for (int i = c.from; i < c.from + c.count; ++i)
            internals (processor).sourceBuffer().setSample (0, i, 1.6f * (random.nextFloat() - 0.5f));
        view.waveformDirty = true;
        const auto updated = render();

        // One tick matches the fixture's single tick in SetUp, so both pulses are at the same
        // phase.
        EXPECT_EQ (pixelsDifferingFromAFreshView (updated, 1), 0);
    }
}

TEST_F (DragWaveformTest, LiveCaptureRescansOnlyNewSamplesYetMatchesAFullScan)
{
    view.setSize (300, 120);
    // Live capture needs a prepared processor, so prepareToPlay runs before live input is switched
    // on.
    processor.prepareToPlay (48000.0, 512);
    processor.switchLiveInputOn();
    juce::Random random (9);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input (2, 512);

    // Only channel 0 is filled, with fresh random values for every block, so each block brings new
    // samples to the ring.
    auto capture = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 512; ++i)
                input.setSample (0, i, 1.6f * (random.nextFloat() - 0.5f));
            processor.processBlock (input, midi);
        }
    };

    // Blocks that stay inside the ring, one that wraps round its end, and none at all.
    int ticks = 1; // the fixture's set-up ticked once
    // 360 blocks are enough to carry the write position round the ring's end; 0 blocks ticks with
    // nothing new captured.
    for (int blocks : { 3, 40, 360, 10, 0 })
    {
        SCOPED_TRACE (blocks);
        capture (blocks);
        view.timerCallback();
        ++ticks;
        const auto updated = render();

        // The same number of ticks puts the new view's pulse at the same phase.
        EXPECT_EQ (pixelsDifferingFromAFreshView (updated, ticks), 0);
    }
}
