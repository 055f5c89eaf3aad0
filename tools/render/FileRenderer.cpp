/*
 * Renders one input file through a GranulatorAudioProcessor. setUp builds the processor from the
 * options. render then decodes the input a stretch of whole blocks at a time, pads it with silence
 * for the tail, runs each block through processBlock in place and writes each stretch to a
 * temporary file. PartialOutput moves that file into place only after every stretch has been
 * written. checkSetUp runs the same setUp without an input, so a batch can reject a bad source,
 * preset or endless tail once.
 */
#include "FileRenderer.h"

#include "PartialOutput.h"
#include "SilenceWatch.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr int kBadInput = 2;
    // 2^16 frames, rounded down to whole blocks where the stretch size is worked out.
    constexpr int kFramesPerStretch = 1 << 16;

    // Reports the tempo given on the command line.
    class RenderPlayHead : public juce::AudioPlayHead
    {
    public:
        explicit RenderPlayHead (double tempo) : bpm (tempo) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (true);
            // render sets samplePosition before each block, so the reported host time follows the
            // frames already processed.
            info.setTimeInSamples (samplePosition);
            return info;
        }

        double bpm;
        int64_t samplePosition = 0;
    };

    // A bar on a terminal, shown once a render has taken more than a second so that quick renders stay
    // silent; or, for a batch, the seconds of output done as lines on stdout ("@progress 12.288"), a few a
    // second and the last when the render is complete.
    class Progress
    {
    public:
        enum class Mode
        {
            none,
            bar,
            lines
        };

        Progress (int64_t totalFrames, double sampleRate, Mode shown)
            : total (totalFrames), rate (sampleRate), mode (shown)
        {
        }

        void update (int64_t done)
        {
            framesDone = done;
            if (mode == Mode::lines)
            {
                const double now = juce::Time::getMillisecondCounterHiRes();
                // lastLineMs starts at 0, so the first update prints at once; after that, lines
                // come at least 100 ms apart.
                if (now - lastLineMs >= kLineIntervalMs)
                {
                    lastLineMs = now;
                    printLine();
                }
                return;
            }
            // A total of 0 or less draws nothing, which also keeps the division below defined.
            if (mode != Mode::bar || total <= 0 || juce::Time::getMillisecondCounterHiRes() - startMs < 1000.0)
                return;
            // The percentage is clamped to 100 and redrawn only when it changes: 240000 of 480000
            // frames gives 50, with 20 of 40 cells filled.
            const int percent = static_cast<int> (100 * std::min (done, total) / total);
            if (percent == last)
                return;
            last = percent;
            const int filled = percent * kWidth / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string (static_cast<size_t> (filled), '#').c_str(),
                          std::string (static_cast<size_t> (kWidth - filled), ' ').c_str(), percent);
            // The 100% bar ends its line, so later stderr output starts on a fresh line.
            if (percent == 100)
                std::fprintf (stderr, "\n");
            std::fflush (stderr);
        }

        // The render is complete (it may end before its longest possible length with --tail auto).
        void finish()
        {
            // last stays -1 until the bar has been drawn once, so a quick render still prints
            // nothing. Otherwise the bar is brought to 100% even when --tail auto ended the render
            // short.
            if (mode == Mode::lines)
                printLine();
            else if (last >= 0)
                update (total);
        }

    private:
        void printLine() const
        {
            std::printf ("@progress %.3f\n", static_cast<double> (framesDone) / rate);
            std::fflush (stdout);
        }

        static constexpr int kWidth = 40;
        static constexpr double kLineIntervalMs = 100.0;
        int64_t total;
        double rate;
        Mode mode;
        double startMs = juce::Time::getMillisecondCounterHiRes();
        double lastLineMs = 0.0;
        int64_t framesDone = 0;
        int last = -1;
    };

    // Whole-number samples for a writer of whole numbers, the same as the framework's own conversion gives:
    // -1 and below the lowest int, 1 and above the highest, everything between 2147483647 times the sample
    // rounded to the nearest (ties to even) in double precision, and NaN zero. Four samples at a time
    // where the processor allows.
    void toWholeNumbers (int* destination, const float* source, int numSamples) noexcept
    {
        int i = 0;
#if defined(__SSE2__)
        const auto scale = _mm_set1_pd (2147483647.0);
        const auto plusOne = _mm_set1_ps (1.0f);
        const auto minusOne = _mm_set1_ps (-1.0f);
        const auto highest = _mm_set1_epi32 (std::numeric_limits<int>::max());
        const auto lowest = _mm_set1_epi32 (std::numeric_limits<int>::min());
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm_loadu_ps (source + i);
            // Each pair of floats is widened to double, scaled and converted in the current
            // rounding mode (nearest, ties to even, by default); the two pairs of ints are then
            // joined into one register.
            const auto low = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
            const auto high = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
            auto result = _mm_unpacklo_epi64 (low, high);
            // These masks are all ones where x ≥ 1, x ≤ -1 or x is NaN. Comparisons with NaN are
            // false, so a NaN escapes both clamps and is zeroed last, replacing whatever the
            // conversion gave.
            const auto above = _mm_castps_si128 (_mm_cmpge_ps (x, plusOne));
            const auto below = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
            const auto notANumber = _mm_castps_si128 (_mm_cmpunord_ps (x, x));
            result = _mm_or_si128 (_mm_andnot_si128 (above, result), _mm_and_si128 (above, highest));
            result = _mm_or_si128 (_mm_andnot_si128 (below, result), _mm_and_si128 (below, lowest));
            result = _mm_andnot_si128 (notANumber, result);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), result);
        }
#endif
        // Finishes the 0 to 3 samples the vector loop left, or all of them without SSE2, by the
        // same rules. Example: 0.5 scales to 1073741823.5, which lrint rounds to the even
        // 1073741824.
        for (; i < numSamples; ++i)
        {
            const double sample = source[i];
            if (sample <= -1.0)
                destination[i] = std::numeric_limits<int>::min();
            else if (sample >= 1.0)
                destination[i] = std::numeric_limits<int>::max();
            else if (std::isnan (sample))
                destination[i] = 0;
            else
                destination[i] = static_cast<int> (std::lrint (2147483647.0 * sample));
        }
    }

    // Writes the first numFrames frames of a stretch; whole numbers are converted here, all at once.
    bool writeStretch (juce::AudioFormatWriter& writer, const juce::AudioBuffer<float>& stretch, int numFrames,
                       std::vector<int>& wholeNumbers)
    {
        // Floating-point formats take the float samples as they are; only integer writers need the
        // conversion.
        if (writer.isFloatingPoint())
            return writer.writeFromAudioSampleBuffer (stretch, 0, numFrames);

        const int channels = stretch.getNumChannels();
        // Only the first two channels are converted, and the third pointer stays null, ending the
        // channel list that write() reads.
        const int* channelData[3]{};
        for (int ch = 0; ch < channels && ch < 2; ++ch)
        {
            // Each channel converts into its own slice of wholeNumbers, one stretch long; render
            // sizes the vector as channels × frames per stretch.
            int* converted =
                wholeNumbers.data() + static_cast<size_t> (ch) * static_cast<size_t> (stretch.getNumSamples());
            toWholeNumbers (converted, stretch.getReadPointer (ch), numFrames);
            channelData[ch] = converted;
        }
        return writer.write (channelData, numFrames);
    }

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "motekiln2-render: %s\n", message.toRawUTF8());
        return kBadInput;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    const char* const kEndlessTail = "--tail auto: the tail is endless with a file source, a frozen capture or "
                                     "feedback; give the most seconds to render after the input, --tail auto:SECONDS";
} // namespace

FileRenderer::FileRenderer (const RenderOptions& renderOptions) : options (renderOptions) {}

bool FileRenderer::setUp (GranulatorAudioProcessor& processor, double rate, int channels, juce::String& error)
{
    juce::File sourceFile;
    if (options.source.isNotEmpty())
    {
        sourceFile = fileFromArgument (options.source);
        // Checks that the source can be read, so a bad path fails here with a clear line before
        // the processor loads it by path below.
        if (decoder.openFile (sourceFile) == nullptr)
        {
            error = "cannot read source audio file " + sourceFile.getFullPathName();
            return false;
        }
    }

    // Mono stays mono and anything else gets a stereo layout; render never passes more than 2
    // channels.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (rate, options.blockSize);
    // A render is offline: every block waits for the worker, so the same seed gives the same file on a
    // busy machine too.
    processor.setNonRealtime (true);
    processor.prepareToPlay (rate, options.blockSize);

    if (options.source.isNotEmpty())
        processor.loadAudioFile (sourceFile.getFullPathName());
    else
        processor.switchLiveInputOn();

    if (options.preset.isNotEmpty() && ! applyPreset (processor, error))
        return false;

    // Settings are applied after the preset, so for a parameter both of them set, the setting's
    // value is the one left.
    for (const auto& [id, value] : options.settings)
        processor.setRawParameter (id, value);

    // A batch always passes --seed, so every batch job reseeds here.
    if (options.seed.has_value())
        processor.reseed (*options.seed);
    return true;
}

bool FileRenderer::checkSetUp (juce::String& error)
{
    GranulatorAudioProcessor processor (GranulatorAudioProcessor::Library::leaveAlone);
    // No input file has been read yet, so the check sets up at 48 kHz stereo.
    if (! setUp (processor, 48000.0, 2, error))
        return false;
    if (options.tailAuto && ! options.tailCap && ! std::isfinite (processor.getTailLengthSeconds()))
    {
        error = kEndlessTail;
        return false;
    }
    return true;
}

int FileRenderer::render()
{
    auto& formats = decoder.getFormats();

    const auto inputFile = fileFromArgument (options.inputs[0]);
    auto reader = decoder.openFile (inputFile);
    if (reader == nullptr)
        return fail ("cannot read input audio file " + inputFile.getFullPathName());

    const auto outputFile = fileFromArgument (options.output);
    const auto extension = outputFile.getFileExtension().toLowerCase();
    auto* outputFormat = formats.findFormatForFileExtension (extension);
    // The extension must be both known to the formats and one of the four listed, so any other
    // format the formats know is still refused.
    if (outputFormat == nullptr || ! juce::StringArray{ ".wav", ".aif", ".aiff", ".flac" }.contains (extension))
        return fail ("output must end in .wav, .aif, .aiff or .flac: " + outputFile.getFullPathName());

    // A batch keeps what is there unless told otherwise; a single render replaces its output, as it always has.
    const bool replaceExisting = ! options.batchJob || options.overwrite;
    // Checked here to fail before any rendering; commit checks again below, because the file may
    // appear while the render runs.
    if (! replaceExisting && outputFile.exists())
        return fail ("output exists, kept (--overwrite replaces it): " + outputFile.getFullPathName());

    // Inputs with three or more channels are rendered in stereo; mono stays mono.
    const int channels = reader->numChannels >= 2 ? 2 : 1;
    const double rate = reader->sampleRate;
    const auto inputLength = static_cast<int> (reader->lengthInSamples);

    // Every render starts from the parameters' defaults and the seed, never from the user's library.
    GranulatorAudioProcessor processor (GranulatorAudioProcessor::Library::leaveAlone);
    juce::String setUpError;
    if (! setUp (processor, rate, channels, setUpError))
        return fail (setUpError);

    // --tail auto: the honest tail means silence from T seconds after the input on, so a silent run of T
    // seconds has come by 2 T at the latest; a cap bounds the endless one.
    const double tailAtStart = processor.getTailLengthSeconds();
    if (options.tailAuto && ! options.tailCap && ! std::isfinite (tailAtStart))
        return fail (kEndlessTail);
    // Example: --tail auto with a processor tail of 3 s allows up to 6 s, a cap gives the cap
    // itself, and without --tail auto all of tailSeconds is rendered.
    const double longestTail = ! options.tailAuto ? options.tailSeconds
                               : options.tailCap  ? *options.tailCap
                                                  : 2.0 * tailAtStart;

    std::unique_ptr<RenderPlayHead> playHead;
    if (options.tempo.has_value())
    {
        playHead = std::make_unique<RenderPlayHead> (*options.tempo);
        processor.setPlayHead (playHead.get());
    }

    PartialOutput partial (outputFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = partial.getTemporaryFile().createOutputStream();
        if (stream == nullptr)
            return fail ("cannot write output file " + outputFile.getFullPathName());
        // 24-bit output. The writer takes over the stream only when it is created, so the stream
        // is released only after success; on failure its unique_ptr deletes it.
        writer.reset (
            outputFormat->createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 24, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + extension + " at " + juce::String (rate) +
                         " Hz: " + outputFile.getFullPathName());
        stream.release();
    }

    // Example: a 10 s input at 48 kHz with a longest tail of 6 s gives 480000 + 288000 = 768000
    // frames, the most the loop can render.
    const auto total = static_cast<int64_t> (inputLength) + static_cast<int64_t> (longestTail * rate);
    // -1 means no freeze; block positions start at 0, so they can never match it.
    const auto freezeAt = options.freezeAtSeconds ? static_cast<int64_t> (*options.freezeAtSeconds * rate) : -1;
    const auto progressMode = options.batchJob                                 ? Progress::Mode::lines
                              : options.quiet || ::isatty (STDERR_FILENO) == 0 ? Progress::Mode::none
                                                                               : Progress::Mode::bar;
    Progress progress (total, rate, progressMode);
    SilenceWatch silence;

    // Decoded, processed and encoded a stretch of many blocks at a time; each block of the stretch goes
    // through the processor in place, as the host's buffer would.
    const int blockSize = options.blockSize;
    // Stretches hold whole blocks: a block size of 512 gives 65536 frames, 1000 gives 65000, and a
    // block larger than 65536 frames makes each stretch one block.
    const int framesPerStretch = std::max (blockSize, kFramesPerStretch / blockSize * blockSize);
    juce::AudioBuffer<float> stretch (channels, framesPerStretch);
    std::vector<int> wholeNumbers (static_cast<size_t> (channels) * static_cast<size_t> (framesPerStretch));
    juce::MidiBuffer midi;
    bool written = true;
    bool decoded = true;
    bool endless = false;
    bool ended = false;
    for (int64_t stretchStart = 0; stretchStart < total && written && decoded && ! ended;
         stretchStart += framesPerStretch)
    {
        int frames = static_cast<int> (std::min<int64_t> (framesPerStretch, total - stretchStart));
        // Frames past the input's end are not read but cleared: a stretch starting at 458752 of a
        // 480000-frame input reads 21248 frames and zeroes the rest.
        const int available = static_cast<int> (std::clamp<int64_t> (inputLength - stretchStart, 0, frames));
        decoded = AudioFileDecoder::readFrames (*reader, stretch, available, stretchStart);
        for (int ch = 0; ch < channels && available < frames; ++ch)
            stretch.clear (ch, available, frames - available);

        for (int offset = 0; offset < frames && decoded; offset += blockSize)
        {
            const int n = std::min (blockSize, frames - offset);
            const int64_t position = stretchStart + offset;
            float* channelData[2] = { stretch.getWritePointer (0, offset),
                                      channels > 1 ? stretch.getWritePointer (1, offset) : nullptr };
            // The block wraps the stretch's own memory, so processBlock's output replaces the
            // input there and is what writeStretch writes.
            juce::AudioBuffer<float> block (channelData, channels, n);

            // Freezing starts with the first block that begins at or after freezeAt: 2 s at 48 kHz
            // is frame 96000, and with 512-frame blocks the freeze begins at 96256.
            if (freezeAt >= 0 && position >= freezeAt && ! processor.isFrozenInput())
                processor.setFrozen (true);
            if (playHead != nullptr)
                playHead->samplePosition = position;

            processor.processBlock (block, midi);
            // position + n is the number of frames rendered once this block is done.
            progress.update (position + n);

            if (options.tailAuto)
            {
                // Every block, the input included, goes into the silence watch, but it is
                // consulted only once the input has passed.
                silence.add (block, n);
                if (position + n >= inputLength)
                {
                    // Asked after every block: a freeze during the tail makes it endless.
                    const double tail = processor.getTailLengthSeconds();
                    endless = ! options.tailCap && ! std::isfinite (tail);
                    // A finite tail ends the render once the silent run reaches it: a 3 s tail at
                    // 48 kHz needs 144000 silent frames. With a cap, an infinite tail never meets
                    // this, and the render runs to total.
                    ended = endless || static_cast<double> (silence.silentFrames()) >= tail * rate;
                }
            }
            if (ended)
            {
                // Only the frames up to this block are written; the rest of the stretch is dropped
                // and the outer loop stops.
                frames = offset + n;
                break;
            }
        }
        // An endless tail stops without writing its last stretch, and the failure below returns
        // before commit.
        written = decoded && ! endless && writeStretch (*writer, stretch, frames, wholeNumbers);
    }

    // The processor is declared before playHead and so outlives it when the function returns; the
    // pointer is cleared here so the processor never holds it after playHead is destroyed.
    processor.setPlayHead (nullptr);
    // Destroying the writer finishes the file and closes its stream before commit moves the file.
    writer.reset();

    if (! decoded)
        return fail ("cannot decode input audio file " + inputFile.getFullPathName());
    if (endless)
        return fail (kEndlessTail);
    if (! written)
        return fail ("cannot write output file " + outputFile.getFullPathName());

    // An existing output is kept in a batch without --overwrite; exists reports a file that
    // appeared after the early check.
    switch (partial.commit (replaceExisting))
    {
    case PartialOutput::Commit::done:
        // The last @progress line or the full bar comes only once the output is in place.
        progress.finish();
        return 0;
    case PartialOutput::Commit::exists:
        return fail ("output exists, kept (--overwrite replaces it): " + outputFile.getFullPathName());
    case PartialOutput::Commit::failed:
        break;
    }
    return fail ("cannot write output file " + outputFile.getFullPathName());
}

bool FileRenderer::applyPreset (GranulatorAudioProcessor& processor, juce::String& error)
{
    const auto& preset = options.preset;
    const auto file = fileFromArgument (preset);
    // A path to an existing file takes precedence over a library preset of the same name.
    if (file.existsAsFile())
    {
        if (processor.getPresetManager().applyPresetFile (file))
            return true;
        error = "not a MoteKiln2 preset: " + file.getFullPathName();
        return false;
    }

    auto& manager = processor.getPresetManager();
    // The library is rescanned before the search, and the first preset whose name matches exactly
    // is used.
    manager.rescan();
    for (int i = 0; i < manager.presets.size(); ++i)
    {
        if (manager.presets[i].name == preset)
        {
            manager.loadPresetByIndex (i);
            // Success is read from currentIndex having moved to i.
            if (manager.currentIndex == i)
                return true;
            error = "preset \"" + preset + "\" cannot be read";
            return false;
        }
    }
    error = "no preset file or library preset named \"" + preset + "\"";
    return false;
}
