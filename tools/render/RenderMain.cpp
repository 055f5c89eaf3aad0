// motekiln2-render: runs an audio file through the plug-in's processor, block by block, as a host
// would, and writes the result. Bad input prints one line and exits with status 2, leaving no output.
#include "RenderOptions.h"
#include "io/AudioFileDecoder.h"
#include "processor/PluginProcessor.h"
#include "io/StrictUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr int kBadInput = 2;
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
            info.setTimeInSamples (samplePosition);
            return info;
        }

        double bpm;
        int64_t samplePosition = 0;
    };

    class Progress
    {
    public:
        Progress (int64_t totalSamples, bool show) : total (totalSamples), enabled (show) {}

        // Shown only once a render has taken more than a second, so quick renders stay silent.
        void update (int64_t done)
        {
            if (! enabled || total <= 0 || juce::Time::getMillisecondCounterHiRes() - startMs < 1000.0)
                return;
            const int percent = static_cast<int> (100 * done / total);
            if (percent == last)
                return;
            last = percent;
            const int filled = percent * kWidth / 100;
            std::fprintf (stderr, "\r[%s%s] %3d%%", std::string (static_cast<size_t> (filled), '#').c_str(),
                          std::string (static_cast<size_t> (kWidth - filled), ' ').c_str(), percent);
            if (percent == 100)
                std::fprintf (stderr, "\n");
            std::fflush (stderr);
        }

    private:
        static constexpr int kWidth = 40;
        int64_t total;
        bool enabled;
        double startMs = juce::Time::getMillisecondCounterHiRes();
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
            const auto low = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (x), scale));
            const auto high = _mm_cvtpd_epi32 (_mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (x, x)), scale));
            auto result = _mm_unpacklo_epi64 (low, high);
            const auto above = _mm_castps_si128 (_mm_cmpge_ps (x, plusOne));
            const auto below = _mm_castps_si128 (_mm_cmple_ps (x, minusOne));
            const auto notANumber = _mm_castps_si128 (_mm_cmpunord_ps (x, x));
            result = _mm_or_si128 (_mm_andnot_si128 (above, result), _mm_and_si128 (above, highest));
            result = _mm_or_si128 (_mm_andnot_si128 (below, result), _mm_and_si128 (below, lowest));
            result = _mm_andnot_si128 (notANumber, result);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (destination + i), result);
        }
#endif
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
        if (writer.isFloatingPoint())
            return writer.writeFromAudioSampleBuffer (stretch, 0, numFrames);

        const int channels = stretch.getNumChannels();
        const int* channelData[3]{};
        for (int ch = 0; ch < channels && ch < 2; ++ch)
        {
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

    bool applyPreset (GranulatorAudioProcessor& processor, const juce::String& preset, juce::String& error);

    int render (const RenderOptions& options)
    {
        AudioFileDecoder decoder;
        auto& formats = decoder.getFormats();

        const auto inputFile = fileFromArgument (options.input);
        auto reader = decoder.openFile (inputFile);
        if (reader == nullptr)
            return fail ("cannot read input audio file " + inputFile.getFullPathName());

        const auto outputFile = fileFromArgument (options.output);
        const auto extension = outputFile.getFileExtension().toLowerCase();
        auto* outputFormat = formats.findFormatForFileExtension (extension);
        if (outputFormat == nullptr || ! juce::StringArray{ ".wav", ".aif", ".aiff", ".flac" }.contains (extension))
            return fail ("output must end in .wav, .aif, .aiff or .flac: " + outputFile.getFullPathName());

        juce::File sourceFile;
        if (options.source.isNotEmpty())
        {
            sourceFile = fileFromArgument (options.source);
            if (decoder.openFile (sourceFile) == nullptr)
                return fail ("cannot read source audio file " + sourceFile.getFullPathName());
        }

        const int channels = reader->numChannels >= 2 ? 2 : 1;
        const double rate = reader->sampleRate;
        const auto inputLength = static_cast<int> (reader->lengthInSamples);

        // Every render starts from the parameters' defaults and the seed, never from the user's library.
        GranulatorAudioProcessor processor (GranulatorAudioProcessor::Library::leaveAlone);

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

        juce::String presetError;
        if (options.preset.isNotEmpty() && ! applyPreset (processor, options.preset, presetError))
            return fail (presetError);

        for (const auto& [id, value] : options.settings)
            processor.setRawParameter (id, value);

        if (options.seed.has_value())
            processor.reseed (*options.seed);

        std::unique_ptr<RenderPlayHead> playHead;
        if (options.tempo.has_value())
        {
            playHead = std::make_unique<RenderPlayHead> (*options.tempo);
            processor.setPlayHead (playHead.get());
        }

        // Written next to the output under a temporary name and moved into place only when complete.
        const auto temp = outputFile.getSiblingFile ("." + outputFile.getFileName() + ".partial");
        temp.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer;
        {
            auto stream = temp.createOutputStream();
            if (stream == nullptr)
                return fail ("cannot write output file " + outputFile.getFullPathName());
            writer.reset (
                outputFormat->createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 24, {}, 0));
            if (writer == nullptr)
            {
                stream.reset();
                temp.deleteFile();
                return fail ("cannot write " + extension + " at " + juce::String (rate) +
                             " Hz: " + outputFile.getFullPathName());
            }
            stream.release();
        }

        const auto total = static_cast<int64_t> (inputLength) + static_cast<int64_t> (options.tailSeconds * rate);
        const auto freezeAt = options.freezeAtSeconds ? static_cast<int64_t> (*options.freezeAtSeconds * rate) : -1;
        Progress progress (total, ! options.quiet);

        // Decoded, processed and encoded a stretch of many blocks at a time; each block of the stretch goes
        // through the processor in place, as the host's buffer would.
        const int blockSize = options.blockSize;
        const int framesPerStretch = std::max (blockSize, kFramesPerStretch / blockSize * blockSize);
        juce::AudioBuffer<float> stretch (channels, framesPerStretch);
        std::vector<int> wholeNumbers (static_cast<size_t> (channels) * static_cast<size_t> (framesPerStretch));
        juce::MidiBuffer midi;
        bool written = true;
        bool decoded = true;
        for (int64_t stretchStart = 0; stretchStart < total && written && decoded; stretchStart += framesPerStretch)
        {
            const int frames = static_cast<int> (std::min<int64_t> (framesPerStretch, total - stretchStart));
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
                juce::AudioBuffer<float> block (channelData, channels, n);

                if (freezeAt >= 0 && position >= freezeAt && ! processor.isFrozenInput())
                    processor.setFrozen (true);
                if (playHead != nullptr)
                    playHead->samplePosition = position;

                processor.processBlock (block, midi);
                progress.update (position + n);
            }
            written = decoded && writeStretch (*writer, stretch, frames, wholeNumbers);
        }

        processor.setPlayHead (nullptr);
        writer.reset();

        if (! decoded)
        {
            temp.deleteFile();
            return fail ("cannot decode input audio file " + inputFile.getFullPathName());
        }
        if (! written || ! temp.moveFileTo (outputFile))
        {
            temp.deleteFile();
            return fail ("cannot write output file " + outputFile.getFullPathName());
        }
        return 0;
    }

    bool applyPreset (GranulatorAudioProcessor& processor, const juce::String& preset, juce::String& error)
    {
        const auto file = fileFromArgument (preset);
        if (file.existsAsFile())
        {
            if (processor.getPresetManager().applyPresetFile (file))
                return true;
            error = "not a MoteKiln2 preset: " + file.getFullPathName();
            return false;
        }

        auto& manager = processor.getPresetManager();
        manager.rescan();
        for (int i = 0; i < manager.presets.size(); ++i)
        {
            if (manager.presets[i].name == preset)
            {
                manager.loadPresetByIndex (i);
                if (manager.currentIndex == i)
                    return true;
                error = "preset \"" + preset + "\" cannot be read";
                return false;
            }
        }
        error = "no preset file or library preset named \"" + preset + "\"";
        return false;
    }
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        // Options become framework strings only once they are known to be well-formed text.
        if (! isStrictUtf8 (argv[i]))
        {
            std::fprintf (stderr, "motekiln2-render: argument %d is not valid UTF-8\n", i);
            return kBadInput;
        }
        args.add (juce::String::fromUTF8 (argv[i]));
    }

    if (args.contains ("--list-parameters"))
    {
        std::fputs (describeParameters (args.contains ("--json")).toRawUTF8(), stdout);
        return 0;
    }
    if (args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        std::fputs (renderUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kBadInput : 0;
    }

    juce::String error;
    const auto options = parseRenderOptions (args, error);
    if (! options)
        return fail (error);

    const juce::ScopedJuceInitialiser_GUI juce;
    return render (*options);
}
