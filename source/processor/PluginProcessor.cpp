#include "PluginProcessor.h"

#include "AudioFileDecoder.h"

#include <chrono>
#include <cmath>

namespace
{
    constexpr float kSoftClipKnee = 0.8f;
    constexpr float kSoftClipRange = 0.2f;
    constexpr float kSoftClipDrive = 5.0f;
    constexpr float kGainDeadBand = 0.001f;
    constexpr float kEnvelopeAttack = 0.85f;
    constexpr float kEnvelopeAttackIn = 0.14999998f;
    constexpr float kEnvelopeRelease = 0.998f;
    constexpr float kEnvelopeReleaseIn = 0.0019999743f;
    constexpr float kTwoPi = 6.2831855f;
    constexpr int kLiveSeconds = 4;
    constexpr int kLiveLengthWithoutRate = 176400;
    constexpr int kVoiceChangePollMs = 50;
    constexpr double kBeatsPerDivision[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };

    const char* const kListenedIDs[] = { "positionL",     "positionR",  "spread",    "grainLen",  "grainPitch",
                                         "onOff",         "random",     "link",      "mono",      "voices",
                                         "deltaPos",      "deltaPitch", "deltaLen",  "dryWet",    "windowType",
                                         "reverseChance", "panScatter", "envFollow", "envTarget", "envDepth",
                                         "regionStart",   "regionEnd" };

    template <typename Function>
    void forEachStream (GranulatorVoices& left, GranulatorVoices& right, Function&& function)
    {
        for (auto& g : left.granulators)
            function (g);
        for (auto& g : right.granulators)
            function (g);
    }

    void resizeIfNeeded (juce::AudioBuffer<float>& buffer, int channels, int samples)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        {
            buffer.setSize (channels, samples);
            buffer.clear();
        }
    }

    // Leaves the engine on every way out of processBlock.
    struct InsideEngine
    {
        explicit InsideEngine (std::atomic<bool>& f) : flag (f) { flag.store (true, std::memory_order_seq_cst); }
        ~InsideEngine() { flag.store (false, std::memory_order_seq_cst); }
        std::atomic<bool>& flag;
    };
} // namespace

std::function<juce::AudioProcessorEditor*(GranulatorAudioProcessor&)> GranulatorAudioProcessor::editorFactory;

//==============================================================================
void GranulatorAudioProcessor::PendingValue::post (float v) noexcept
{
    value.store (v, std::memory_order_relaxed);
    dirty.store (true, std::memory_order_release);
}

bool GranulatorAudioProcessor::PendingValue::take (float& v) noexcept
{
    if (! dirty.exchange (false, std::memory_order_acquire))
        return false;
    v = value.load (std::memory_order_relaxed);
    return true;
}

void GranulatorAudioProcessor::PendingRegion::post (float newStart, float newEnd) noexcept
{
    start.store (newStart, std::memory_order_relaxed);
    end.store (newEnd, std::memory_order_relaxed);
    dirty.store (true, std::memory_order_release);
}

bool GranulatorAudioProcessor::PendingRegion::take (float& newStart, float& newEnd) noexcept
{
    if (! dirty.exchange (false, std::memory_order_acquire))
        return false;
    newStart = start.load (std::memory_order_relaxed);
    newEnd = end.load (std::memory_order_relaxed);
    return true;
}

GranulatorAudioProcessor::RebuildScope::RebuildScope (GranulatorAudioProcessor& owner) : processor (owner)
{
    // Sequentially consistent on both sides: either the audio thread sees isLoading and stays out, or
    // this thread sees it inside and waits for it to leave.
    previousLoading = processor.isLoading.exchange (true, std::memory_order_seq_cst);
    while (processor.audioInside.load (std::memory_order_seq_cst))
        std::this_thread::yield();
}

GranulatorAudioProcessor::RebuildScope::~RebuildScope()
{
    processor.sourceMarkedClear.store (processor.sourceBuffer.hasBeenCleared());
    processor.sourceGeneration.fetch_add (1, std::memory_order_release);
    processor.isLoading.store (previousLoading, std::memory_order_seq_cst);
}

//==============================================================================
GranulatorAudioProcessor::GranulatorAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, parameterStateType, createParameterLayout()), presetManager (parameters),
      fileTree ("File"), sourceBuffer (1, 44100), voicesL (sourceBuffer, numVoices), voicesR (sourceBuffer, numVoices)
{
    presetManager.startUp();

    auto rawPointer = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    raw = { rawPointer ("positionL"), rawPointer ("positionR"),  rawPointer ("grainLen"),   rawPointer ("grainPitch"),
            rawPointer ("dryWet"),    rawPointer ("outputGain"), rawPointer ("panScatter"), rawPointer ("lfoRate"),
            rawPointer ("lfoDepth"),  rawPointer ("lfoShape"),   rawPointer ("lfoTarget"),  rawPointer ("lfoOn"),
            rawPointer ("bpmSync"),   rawPointer ("bpmDiv"),     rawPointer ("envFollow"),  rawPointer ("envTarget"),
            rawPointer ("envDepth") };

    for (auto* id : kListenedIDs)
        parameters.addParameterListener (id, this);

    fileTree.setProperty ("path", "path", nullptr);
    sourceBuffer.clear();
    modulationRandom.setSeedRandomly();

    worker = std::make_unique<AudioWorkerThread>();
    worker->startThread (juce::Thread::Priority::high);
    startTimer (kVoiceChangePollMs);
}

GranulatorAudioProcessor::~GranulatorAudioProcessor()
{
    worker.reset();
    stopTimer();
    for (auto* id : kListenedIDs)
        parameters.removeParameterListener (id, this);
}

juce::AudioProcessorEditor* GranulatorAudioProcessor::createEditor()
{
    if (editorFactory)
        return editorFactory (*this);
    return new juce::GenericAudioProcessorEditor (*this);
}

bool GranulatorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

float GranulatorAudioProcessor::rawValue (const char* parameterID) const noexcept
{
    if (auto* value = parameters.getRawParameterValue (parameterID))
        return value->load (std::memory_order_relaxed);
    return 0.0f;
}

void GranulatorAudioProcessor::setRawParameter (const juce::String& parameterID, float value)
{
    if (auto* param = parameters.getParameter (parameterID))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

//==============================================================================
void GranulatorAudioProcessor::prepareGranulator()
{
    const float voices = rawValue ("voices");
    const float mono = rawValue ("mono");
    const float link = rawValue ("link");
    const float spreadValue = rawValue ("spread");
    const float positionL = rawValue ("positionL");
    const float positionR = rawValue ("positionR");
    const float grainLen = rawValue ("grainLen");
    const float grainPitch = rawValue ("grainPitch");
    const float onOff = rawValue ("onOff");
    const float random = rawValue ("random");
    const float deltaPos = rawValue ("deltaPos");
    const float deltaLen = rawValue ("deltaLen");
    const float deltaPitch = rawValue ("deltaPitch");

    numVoices = static_cast<size_t> (voices);
    isMono = mono != 0.0f;
    isLinked = link != 0.0f;
    spread = spreadValue / 100.0f;

    const double sr = getSampleRate();

    for (auto* bank : { &voicesL, &voicesR })
        if (bank->granulators.size() != numVoices)
            bank->rebuild (numVoices);

    voicesL.setParameters (sr, grainLen, positionL / 100.0f, grainPitch / 100.0f, random != 0.0f, onOff != 0.0f,
                           deltaPos / 100.0f, deltaLen / 100.0f, deltaPitch / 100.0f);
    voicesR.setParameters (sr, grainLen, positionR / 100.0f, grainPitch / 100.0f, random != 0.0f, onOff != 0.0f,
                           deltaPos / 100.0f, deltaLen / 100.0f, deltaPitch / 100.0f);

    const auto window = static_cast<int32_t> (rawValue ("windowType"));
    const float reverse = rawValue ("reverseChance");
    const float pan = rawValue ("panScatter");
    const float regionStart = rawValue ("regionStart") / 100.0f;
    const float regionEnd = rawValue ("regionEnd") / 100.0f;

    forEachStream (voicesL, voicesR, [&] (Granulator& g) {
        g.windowType = window;
        g.reverseChance = reverse;
        g.panScatter = pan;
        g.regionStart = regionStart;
        g.regionEnd = regionEnd;
    });
}

void GranulatorAudioProcessor::prepareToPlay (double, int samplesPerBlock)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    const int block = std::max (samplesPerBlock, 1);
    for (auto* target : { &voicesLOut, &voicesLOutRight, &voicesROut, &voicesROutRight })
        resizeIfNeeded (*target, 1, block);
    resizeIfNeeded (dryBuffer, 2, block);

    voicesL.rebuild (numVoices);
    voicesR.rebuild (numVoices);
    voicesL.reserveBlock (block);
    voicesR.reserveBlock (block);

    if (sourceBuffer.getNumSamples() > 0)
    {
        prepareGranulator();
    }
    else
    {
        const bool enabled = rawValue ("onOff") > 0.5f;
        forEachStream (voicesL, voicesR, [enabled] (Granulator& g) { g.isEnabled = enabled; });
    }
}

void GranulatorAudioProcessor::releaseResources() {}

//==============================================================================
void GranulatorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    audioThreadId.store (std::this_thread::get_id(), std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (! buffer.hasBeenCleared())
        for (int ch = numInputs; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, numSamples);

    const float wetGain = raw.dryWet->load (std::memory_order_relaxed) / 100.0f;
    const float dryGain = 1.0f - wetGain;

    if (dryGain > 0.0f)
    {
        // Growth for a block longer than announced is the one allocation allowed here.
        if (dryBuffer.getNumSamples() < numSamples)
            dryBuffer.setSize (numInputs < 2 ? 1 : numInputs, numSamples);

        const int channels = std::min (dryBuffer.getNumChannels(), numInputs);
        for (int ch = 0; ch < channels; ++ch)
            dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }

    if (numInputs > 0)
        updateEnvelope (buffer.getReadPointer (0), numSamples);

    const InsideEngine inside (audioInside);
    if (isLoading.load (std::memory_order_seq_cst))
        return;

    if (numInputs > 0)
        captureLiveInput (buffer.getReadPointer (0), numSamples);

    if (voicesL.granulators.empty() || voicesR.granulators.empty())
        return;

    applyPendingChanges();

    if (! voicesL.granulators[0].isActive.load() || numSamples < 1 || numOutputs < 1)
        return;

    buffer.setNotClear();

    if (isPlayingFile.load())
    {
        playSourceStraight (buffer, numSamples);
        return;
    }
    filePlayPosition.store (0, std::memory_order_relaxed);

    applyModulation (numSamples);

    if (! voicesL.granulators[0].isEnabled.load())
        return;

    renderGranular (buffer, numSamples, dryGain, wetGain);
}

void GranulatorAudioProcessor::ensureRenderTargets (int numSamples)
{
    for (auto* target : { &voicesLOut, &voicesLOutRight, &voicesROut, &voicesROutRight })
        if (target->getNumSamples() < numSamples)
            target->setSize (1, numSamples);
}

void GranulatorAudioProcessor::applyBlend (float* wet, const float* dry, int numSamples, float dryGain,
                                           float wetGain) noexcept
{
    if (dry == nullptr)
        return;

    if (dryGain > 0.0f)
    {
        juce::FloatVectorOperations::multiply (wet, wetGain, numSamples);
        juce::FloatVectorOperations::addWithMultiply (wet, dry, dryGain, numSamples);
    }
    else if (wetGain < 1.0f)
    {
        juce::FloatVectorOperations::multiply (wet, wetGain, numSamples);
    }
}

void GranulatorAudioProcessor::softClip (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float magnitude = std::abs (x);
        if (magnitude > kSoftClipKnee)
            samples[i] = std::copysign (
                kSoftClipKnee + kSoftClipRange * std::tanh (kSoftClipDrive * (magnitude - kSoftClipKnee)), x);
    }
}

void GranulatorAudioProcessor::renderParallel (int numSamples)
{
    float* left = voicesLOut.getWritePointer (0);
    float* right = voicesROut.getWritePointer (0);

    // Without a running worker the audio thread renders both banks itself rather than wait for ever.
    if (worker == nullptr || ! worker->isThreadRunning())
    {
        voicesL.processBlock (left, numSamples);
        voicesR.processBlock (right, numSamples);
        return;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const bool handOver = worker->worthPosting();

    if (handOver)
    {
        worker->post (&voicesR, right, numSamples);
        voicesL.processBlock (left, numSamples);
        if (worker->takeBackIfNotStarted() || ! worker->sync())
            voicesR.processBlock (right, numSamples);
    }
    else
    {
        voicesL.processBlock (left, numSamples);
        voicesR.processBlock (right, numSamples);
    }

    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    worker->noteBlock (handOver, elapsed.count() / numSamples);
}

void GranulatorAudioProcessor::renderGranular (juce::AudioBuffer<float>& buffer, int numSamples, float dryGain,
                                               float wetGain)
{
    ensureRenderTargets (numSamples);

    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const float* dry0 = nullptr;
    const float* dry1 = nullptr;
    if (dryBuffer.getNumSamples() >= numSamples && dryBuffer.getNumChannels() > 0)
    {
        dry0 = dryBuffer.getReadPointer (0);
        dry1 = dryBuffer.getNumChannels() >= 2 ? dryBuffer.getReadPointer (1) : dry0;
    }

    const float outputGain = raw.outputGain->load (std::memory_order_relaxed) / 100.0f;
    const bool applyGain = std::abs (outputGain - 1.0f) > kGainDeadBand;

    if (singleOutputChannel.load())
    {
        float* out = buffer.getWritePointer (0);
        voicesL.processBlock (out, numSamples);
        applyBlend (out, dry0, numSamples, dryGain, wetGain);
        if (applyGain)
            juce::FloatVectorOperations::multiply (out, outputGain, numSamples);
        return;
    }

    const float spreadValue = spread.load (std::memory_order_relaxed);
    const float main = (1.0f + spreadValue) / 2.0f;
    const float cross = (1.0f - spreadValue) / 2.0f;
    const float panScatter = raw.panScatter->load (std::memory_order_relaxed);

    auto mix = [numSamples] (float* out, const float* a, float gainA, const float* b, float gainB) {
        juce::FloatVectorOperations::copyWithMultiply (out, a, gainA, numSamples);
        juce::FloatVectorOperations::addWithMultiply (out, b, gainB, numSamples);
    };

    if (isMono.load())
    {
        voicesL.processBlock (voicesLOut.getWritePointer (0), numSamples);
        for (int ch = 0; ch < std::min (numOutputs, 2); ++ch)
        {
            buffer.copyFrom (ch, 0, voicesLOut, 0, 0, numSamples);
            applyBlend (buffer.getWritePointer (ch), dry0, numSamples, dryGain, wetGain);
        }
    }
    else if (panScatter == 0.0f || numOutputs < 2)
    {
        renderParallel (numSamples);
        const float* left = voicesLOut.getReadPointer (0);
        const float* right = voicesROut.getReadPointer (0);

        mix (buffer.getWritePointer (0), left, main, right, cross);
        applyBlend (buffer.getWritePointer (0), dry0, numSamples, dryGain, wetGain);
        if (numOutputs >= 2)
        {
            mix (buffer.getWritePointer (1), right, main, left, cross);
            applyBlend (buffer.getWritePointer (1), dry1, numSamples, dryGain, wetGain);
        }
    }
    else
    {
        voicesL.processBlockStereo (voicesLOut.getWritePointer (0), voicesLOutRight.getWritePointer (0), numSamples);
        voicesR.processBlockStereo (voicesROut.getWritePointer (0), voicesROutRight.getWritePointer (0), numSamples);

        mix (buffer.getWritePointer (0), voicesLOut.getReadPointer (0), main, voicesROut.getReadPointer (0), cross);
        applyBlend (buffer.getWritePointer (0), dry0, numSamples, dryGain, wetGain);
        mix (buffer.getWritePointer (1), voicesROutRight.getReadPointer (0), main, voicesLOutRight.getReadPointer (0),
             cross);
        applyBlend (buffer.getWritePointer (1), dry1, numSamples, dryGain, wetGain);
    }

    if (raw.envFollow->load (std::memory_order_relaxed) > 0.5f &&
        static_cast<int> (raw.envTarget->load (std::memory_order_relaxed)) == 1)
    {
        const float depth = raw.envDepth->load (std::memory_order_relaxed) / 100.0f;
        const float factor = depth * envelopeLevel + (1.0f - depth);
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), factor, numSamples);
    }

    if (applyGain)
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), outputGain, numSamples);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        softClip (buffer.getWritePointer (ch), numSamples);
}

//==============================================================================
void GranulatorAudioProcessor::updateEnvelope (const float* input, int numSamples) noexcept
{
    float peak = 0.0f;
    if (numSamples > 0)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (input, numSamples);
        peak = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
    }

    if (peak > envelopeLevel)
        envelopeLevel = kEnvelopeAttack * envelopeLevel + kEnvelopeAttackIn * peak;
    else
        envelopeLevel = kEnvelopeRelease * envelopeLevel + kEnvelopeReleaseIn * peak;
}

void GranulatorAudioProcessor::captureLiveInput (const float* input, int numSamples) noexcept
{
    if (! isLive.load() || isFrozen.load())
        return;

    const int length = sourceBuffer.getNumSamples();
    if (length < 1 || sourceBuffer.getNumChannels() < 1)
        return;

    if (sourceBuffer.hasBeenCleared())
        sourceBuffer.setNotClear();
    sourceMarkedClear.store (false, std::memory_order_relaxed);

    // Written through the read pointer so that the buffer's clear flag is left alone every block.
    auto* ring = const_cast<float*> (sourceBuffer.getReadPointer (0));
    // A shorter source may have replaced the ring since the last block: wrap before writing.
    int position = liveWritePosition.load (std::memory_order_relaxed);
    if (position < 0 || position >= length)
        position = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        ring[position] = input[i];
        if (++position >= length)
            position = 0;
    }

    liveWritePosition.store (position, std::memory_order_relaxed);
    liveSamplesWritten.fetch_add (numSamples, std::memory_order_release);
}

void GranulatorAudioProcessor::playSourceStraight (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int length = sourceBuffer.getNumSamples();
    if (length < 1 || sourceBuffer.getNumChannels() < 1)
        return;

    const float* source = sourceBuffer.getReadPointer (0);
    float* out = buffer.getWritePointer (0);
    int position = filePlayPosition.load (std::memory_order_relaxed);
    if (position < 0 || position >= length)
        position = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        out[i] = source[position];
        if (++position >= length)
            position = 0;
    }
    filePlayPosition.store (position, std::memory_order_relaxed);

    if (std::min (getTotalNumOutputChannels(), buffer.getNumChannels()) >= 2 && ! singleOutputChannel.load())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
}

//==============================================================================
void GranulatorAudioProcessor::applyModulation (int numSamples)
{
    const double sr = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const float rate = raw.lfoRate->load (std::memory_order_relaxed);
    const int shape = static_cast<int> (raw.lfoShape->load (std::memory_order_relaxed));

    lfoPhase += static_cast<double> (rate) * numSamples / sr;
    if (lfoPhase >= 1.0)
    {
        lfoPhase -= std::floor (lfoPhase);
        if (shape == 2)
            sampleAndHoldValue = 2.0f * modulationRandom.nextFloat() - 1.0f;
    }

    const float depthPercent = raw.lfoDepth->load (std::memory_order_relaxed);
    if (raw.lfoOn->load (std::memory_order_relaxed) > 0.5f && depthPercent > 0.0f)
    {
        const float depth = depthPercent / 100.0f;
        const auto phase = static_cast<float> (lfoPhase);
        float value;
        if (shape == 2)
            value = sampleAndHoldValue;
        else if (shape == 1)
            value = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        else
            value = std::sin (kTwoPi * phase);

        switch (static_cast<int> (raw.lfoTarget->load (std::memory_order_relaxed)))
        {
        case 0:
        {
            const float offset = depth * value * 0.5f;
            voicesL.setPosition (juce::jlimit (0.0f, 1.0f, raw.positionL->load() / 100.0f + offset));
            if (! isMono.load())
                voicesR.setPosition (juce::jlimit (0.0f, 1.0f, raw.positionR->load() / 100.0f + offset));
            break;
        }
        case 1:
        {
            const float pitch = raw.grainPitch->load() / 100.0f + depth * value * 0.5f;
            voicesL.setPitch (pitch);
            voicesR.setPitch (pitch);
            break;
        }
        case 2:
        {
            const float base = raw.grainLen->load();
            const float length = juce::jlimit (10.0f, 2000.0f, base + depth * value * base * 0.5f);
            voicesL.setGrainLenght (length);
            voicesR.setGrainLenght (length);
            break;
        }
        default:
            break;
        }
    }

    applyTempoSync();
    applyEnvelopeToPosition();
}

void GranulatorAudioProcessor::applyTempoSync()
{
    if (raw.bpmSync->load (std::memory_order_relaxed) <= 0.5f)
        return;

    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    const auto bpm = position->getBpm();
    if (! bpm.hasValue() || *bpm <= 0.0)
        return;

    const int division = juce::jlimit (0, 7, static_cast<int> (raw.bpmDiv->load (std::memory_order_relaxed)));
    const double lengthMs = juce::jlimit (10.0, 2000.0, kBeatsPerDivision[division] * (60000.0 / *bpm));
    voicesL.setGrainLenght (static_cast<float> (lengthMs));
    voicesR.setGrainLenght (static_cast<float> (lengthMs));
}

void GranulatorAudioProcessor::applyEnvelopeToPosition()
{
    if (raw.envFollow->load (std::memory_order_relaxed) <= 0.5f ||
        static_cast<int> (raw.envTarget->load (std::memory_order_relaxed)) != 0)
        return;

    const float offset = (raw.envDepth->load() / 100.0f) * envelopeLevel * 0.5f;
    voicesL.setPosition (juce::jlimit (0.0f, 1.0f, raw.positionL->load() / 100.0f + offset));
    if (! isMono.load())
        voicesR.setPosition (juce::jlimit (0.0f, 1.0f, raw.positionR->load() / 100.0f + offset));
}

//==============================================================================
void GranulatorAudioProcessor::postPosition (PendingValue& slot, float percent)
{
    slot.post (percent / 100.0f);
}

void GranulatorAudioProcessor::setOtherPosition (const char* parameterID, float value)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        setRawParameter (parameterID, value);
}

void GranulatorAudioProcessor::parameterChanged (const juce::String& id, float v)
{
    if (id == "positionL" || id == "positionR")
    {
        const bool left = id == "positionL";
        postPosition (left ? mailbox.positionL : mailbox.positionR, v);

        if ((isMono.load() || isLinked.load()) && ! linkGuard.exchange (true))
        {
            const float offset = linkOffset.load();
            const float u = isMono.load() ? v : (left ? v - offset : v + offset);
            (left ? mailbox.positionR : mailbox.positionL).post (juce::jlimit (0.0f, 1.0f, u / 100.0f));
            setOtherPosition (left ? "positionR" : "positionL", u);
            linkGuard.store (false);
        }
    }
    else if (id == "spread")
        spread = v / 100.0f;
    else if (id == "grainLen")
        mailbox.grainLen.post (v);
    else if (id == "grainPitch")
        mailbox.grainPitch.post (v / 100.0f);
    else if (id == "onOff")
        mailbox.onOff.post (v != 0.0f ? 1.0f : 0.0f);
    else if (id == "random")
        mailbox.random.post (v != 0.0f ? 1.0f : 0.0f);
    else if (id == "mono")
    {
        linkOffset = 0.0f;
        isMono = v > 0.5f;
        if (v > 0.5f)
        {
            const float p = rawValue ("positionL");
            mailbox.positionR.post (p / 100.0f);
            setOtherPosition ("positionR", p);
        }
    }
    else if (id == "link")
    {
        isLinked = v > 0.5f;
        linkOffset = rawValue ("positionL") - rawValue ("positionR");
    }
    else if (id == "voices")
        changeVoiceCount (v);
    else if (id == "deltaPos")
        mailbox.deltaPos.post (v / 100.0f);
    else if (id == "deltaPitch")
        mailbox.deltaPitch.post (v / 100.0f);
    else if (id == "deltaLen")
        mailbox.deltaLen.post (v / 100.0f);
    else if (id == "windowType")
        mailbox.windowType.post (std::trunc (v));
    else if (id == "reverseChance")
        mailbox.reverseChance.post (v);
    else if (id == "panScatter")
        mailbox.panScatter.post (v);
    else if (id == "regionStart" || id == "regionEnd")
    {
        mailbox.region.post (rawValue ("regionStart") / 100.0f, rawValue ("regionEnd") / 100.0f);
    }
}

// Runs on the audio thread at the start of a block, inside the engine, in the order the handlers
// are registered: the streams see the same values the handlers would have written directly.
void GranulatorAudioProcessor::applyPendingChanges()
{
    float v = 0.0f;
    if (mailbox.positionL.take (v))
        voicesL.setPosition (v);
    if (mailbox.positionR.take (v))
        voicesR.setPosition (v);
    if (mailbox.grainLen.take (v))
    {
        voicesL.setGrainLenght (v);
        voicesR.setGrainLenght (v);
    }
    if (mailbox.grainPitch.take (v))
    {
        voicesL.setPitch (v);
        voicesR.setPitch (v);
    }
    if (mailbox.onOff.take (v))
        forEachStream (voicesL, voicesR, [v] (Granulator& g) { g.isEnabled = v != 0.0f; });
    if (mailbox.random.take (v))
        forEachStream (voicesL, voicesR, [v] (Granulator& g) { g.randomPosition = v != 0.0f; });

    auto applyVariation = [this] (PendingValue& slot, float Granulator::*field, bool restart) {
        float value = 0.0f;
        if (! slot.take (value))
            return;
        for (auto* bank : { &voicesL, &voicesR })
        {
            for (size_t i = 0; i < bank->granulators.size(); ++i)
            {
                auto& g = bank->granulators[i];
                g.*field = i == 0 ? 0.0f : value;
                if (restart)
                    g.makeGrain();
            }
        }
    };
    applyVariation (mailbox.deltaPos, &Granulator::positionVariation, true);
    applyVariation (mailbox.deltaPitch, &Granulator::pitchVariation, false);
    applyVariation (mailbox.deltaLen, &Granulator::lengthVariation, false);

    if (mailbox.windowType.take (v))
        forEachStream (voicesL, voicesR, [v] (Granulator& g) { g.windowType = static_cast<int32_t> (v); });
    if (mailbox.reverseChance.take (v))
        forEachStream (voicesL, voicesR, [v] (Granulator& g) { g.reverseChance = v; });
    if (mailbox.panScatter.take (v))
        forEachStream (voicesL, voicesR, [v] (Granulator& g) { g.panScatter = v; });

    float start = 0.0f, end = 0.0f;
    if (mailbox.region.take (start, end))
    {
        forEachStream (voicesL, voicesR, [start, end] (Granulator& g) {
            g.regionStart = start;
            g.regionEnd = end;
        });
    }
}

void GranulatorAudioProcessor::changeVoiceCount (float value)
{
    // Host automation delivered on the audio thread must not rebuild the banks there: the rebuild
    // allocates and waits for the audio thread to leave the engine. A flag hands it to the message
    // thread, whose timer polls it, so the audio thread neither locks nor posts a message.
    if (audioThreadId.load (std::memory_order_relaxed) == std::this_thread::get_id())
    {
        voicesChangePending = true;
        return;
    }

    resizeBanks (value);
}

void GranulatorAudioProcessor::resizeBanks (float value)
{
    if (isLoading.load())
        return;

    const std::lock_guard<std::mutex> lock (rebuildMutex);
    if (isLoading.load() || sourceMarkedClear.load())
        return;

    const RebuildScope scope (*this);
    const auto count = static_cast<size_t> (std::max (0.0f, value));
    voicesL.resize (count);
    voicesR.resize (count);
    numVoices = count;
    prepareGranulator();
}

void GranulatorAudioProcessor::timerCallback()
{
    if (voicesChangePending.exchange (false))
        resizeBanks (rawValue ("voices"));
}

//==============================================================================
void GranulatorAudioProcessor::loadAudioFile (const juce::String& path)
{
    // Decode first, while the old source keeps playing; the engine stops only for the swap.
    juce::AudioBuffer<float> decoded;
    bool decodedOk = false;
    {
        AudioFileDecoder decoder;
        if (auto reader = decoder.openFile (juce::File (path)))
            decodedOk = AudioFileDecoder::readAll (*reader, 1, decoded);
    }

    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    if (! voicesL.granulators.empty() && ! voicesR.granulators.empty())
    {
        for (auto* bank : { &voicesL, &voicesR })
            for (auto& g : bank->granulators)
            {
                g.isEnabled = false;
                g.isActive = false;
            }
        if (! sourceBuffer.hasBeenCleared())
            sourceBuffer.clear();
        voicesL.granulators.clear();
        voicesR.granulators.clear();
    }

    if (! decodedOk)
    {
        forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isActive = false; });
        return;
    }

    std::swap (sourceBuffer, decoded);
    fileTree.setProperty ("path", path, nullptr);
    prepareGranulator();
}

//==============================================================================
void GranulatorAudioProcessor::switchLiveInputOn()
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    const double rate = getSampleRate();
    const int length = rate > 0.0 ? kLiveSeconds * static_cast<int> (rate) : kLiveLengthWithoutRate;

    forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isEnabled = false; });
    forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isActive = false; });
    voicesL.granulators.clear();
    voicesR.granulators.clear();

    if (sourceBuffer.getNumChannels() != 1 || sourceBuffer.getNumSamples() != length)
    {
        try
        {
            sourceBuffer.setSize (1, length);
            sourceBuffer.clear();
        }
        catch (const std::bad_alloc&)
        {
            // Too little memory for the ring: the engine stays empty and passes audio through.
            return;
        }
    }

    liveWritePosition = 0;
    isLive = true;
    isFrozen = false;
    prepareGranulator();
}

void GranulatorAudioProcessor::reseed (int64_t seed)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    // Streams that a rebuild would add later would be seeded randomly: bring the banks to their final
    // size first, so that every stream that plays gets its seed.
    const auto voices = static_cast<size_t> (rawValue ("voices"));
    if (! voicesL.granulators.empty() && voicesL.granulators.size() != voices)
    {
        numVoices = voices;
        voicesL.rebuild (numVoices);
        voicesR.rebuild (numVoices);
    }

    modulationRandom.setSeed (seed);
    int64_t streamSeed = seed;
    forEachStream (voicesL, voicesR, [&streamSeed] (Granulator& g) { g.setSeed (++streamSeed * 7919); });
    if (! voicesL.granulators.empty())
        prepareGranulator();
}

void GranulatorAudioProcessor::switchLiveInputOff()
{
    isLive = false;
    isFrozen = false;
}

void GranulatorAudioProcessor::setFrozen (bool shouldFreeze)
{
    isFrozen = shouldFreeze;
}
