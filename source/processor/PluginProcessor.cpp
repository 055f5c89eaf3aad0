#include "PluginProcessor.h"

#include "presets/PresetActions.h"

#include "io/AudioFileDecoder.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    constexpr float kSoftClipKnee = 0.8f;
    constexpr float kSoftClipRange = 0.2f;
    constexpr float kSoftClipDrive = 5.0f;
    constexpr float kGainDeadBand = 0.001f;
    // The audio thread waits for the worker's bank until this share of the block's duration has passed
    // since the block began, leaving the rest of the budget to the host.
    constexpr double kWorkerDeadlineShare = 0.5;
    // A bank that misses its block fades to silence over this many samples, and fades back in as long.
    constexpr int kLateBankFade = 64;
    // The feedback loop: its DC blocker's pole, and the ceiling of what it writes into the ring.
    constexpr float kFeedbackDcPole = 0.995f;
    constexpr float kFeedbackCeiling = 0.98f;
    // The tail of a live ring: a grain at a rate near zero would last for ever; its share of the tail is
    // counted at this rate at least and kept to this length.
    constexpr double kSlowestTailRate = 0.05;
    constexpr double kLongestTailGrainSeconds = 60.0;

    // The parameters whose changes are routed into the engine as they happen; the others are read
    // once per block where they are used.
    constexpr Param kRoutedParameters[] = {
        Param::positionL,     Param::positionR,  Param::spread,        Param::grainLen,  Param::grainPitch,
        Param::onOff,         Param::random,     Param::link,          Param::mono,      Param::voices,
        Param::deltaPos,      Param::deltaPitch, Param::deltaLen,      Param::dryWet,    Param::windowType,
        Param::reverseChance, Param::panScatter, Param::envFollow,     Param::envTarget, Param::envDepth,
        Param::regionStart,   Param::regionEnd,  Param::pitchQuantize, Param::density
    };

    void resizeIfNeeded (juce::AudioBuffer<float>& buffer, int channels, int samples)
    {
        if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
        {
            buffer.setSize (channels, samples);
            buffer.clear();
        }
    }
} // namespace

std::function<juce::AudioProcessorEditor*(GranulatorAudioProcessor&)> GranulatorAudioProcessor::editorFactory;

//==============================================================================
GranulatorAudioProcessor::GranulatorAudioProcessor (Library library)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, parameterStateType, createParameterLayout()), presetManager (parameters, this),
      fileTree ("File"), raw (parameters), source (raw),
      mailbox (
          raw, [this] (Param p, float value) { setRawParameter (p, value); },
          [this] (float voices) { source.changeVoiceCount (voices, getSampleRate()); }),
      modulation (raw)
{
    factoryPrograms = builtInFactoryPresetNames();
    presetManager.onCurrentPresetChanged = [this] { presetBecameCurrent(); };
    if (library == Library::startUp)
        presetManager.startUp();

    for (auto p : kRoutedParameters)
        parameters.addParameterListener (idOf (p), this);

    fileTree.setProperty ("path", "path", nullptr);

    worker = std::make_unique<AudioWorkerThread>();
    worker->start();
    source.attachWorker (worker.get());
    parameters.state.addListener (this);
}

GranulatorAudioProcessor::~GranulatorAudioProcessor()
{
    cancelPendingUpdate();
    presetManager.onCurrentPresetChanged = nullptr;
    source.attachWorker (nullptr);
    worker.reset();
    parameters.state.removeListener (this);
    for (auto p : kRoutedParameters)
        parameters.removeParameterListener (idOf (p), this);
}

//==============================================================================
const juce::String GranulatorAudioProcessor::getProgramName (int index)
{
    return juce::isPositiveAndBelow (index, factoryPrograms.size()) ? factoryPrograms[index] : juce::String ("Default");
}

void GranulatorAudioProcessor::setCurrentProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, factoryPrograms.size()) || index == getCurrentProgram())
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyProgram (index);
        return;
    }
    pendingProgram.store (index);
    triggerAsyncUpdate();
}

void GranulatorAudioProcessor::handleAsyncUpdate()
{
    if (const int index = pendingProgram.exchange (-1); index >= 0)
        applyProgram (index);
}

void GranulatorAudioProcessor::applyProgram (int index)
{
    if (loadFactoryPreset (presetManager, index))
        loadPresetAudioFile();
}

bool GranulatorAudioProcessor::isStoredAudioPath (const juce::String& path)
{
    return (path.startsWithChar ('/') || path.startsWithChar ('~')) && juce::File (path).existsAsFile();
}

bool GranulatorAudioProcessor::loadPresetAudioFile()
{
    const auto path = presetManager.presetAudioPath;
    if (! isStoredAudioPath (path))
        return false;
    loadAudioFile (path);
    return true;
}

void GranulatorAudioProcessor::presetBecameCurrent()
{
    if (presetManager.currentFolder == "Factory")
    {
        const int index = factoryPrograms.indexOf (presetManager.currentName);
        if (index >= 0 && currentProgram.exchange (index) != index)
            updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }
    presetChanges.sendChangeMessage();
}

void GranulatorAudioProcessor::announceStartUpValues()
{
    if (startUpValuesAnnounced)
        return;
    startUpValuesAnnounced = true;
    if (wrapperType != wrapperType_LV2)
        return;
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
        if (auto* parameter = all[i]; parameter->getValue() != parameter->getDefaultValue())
            sendParamChangeMessageToListeners (i, parameter->getValue());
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

//==============================================================================
float GranulatorAudioProcessor::rawValue (Param p) const noexcept
{
    return raw[p];
}

float GranulatorAudioProcessor::rawValue (const juce::String& parameterID) const noexcept
{
    const auto p = findParam (parameterID);
    return p ? raw[*p] : 0.0f;
}

void GranulatorAudioProcessor::setRawParameter (Param p, float value)
{
    if (auto* param = parameters.getParameter (idOf (p)))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void GranulatorAudioProcessor::setRawParameter (const juce::String& parameterID, float value)
{
    if (const auto p = findParam (parameterID))
        setRawParameter (*p, value);
}

void GranulatorAudioProcessor::parameterChanged (const juce::String& id, float value)
{
    if (const auto p = findParam (id))
        mailbox.route (*p, value);
}

void GranulatorAudioProcessor::beginParameterRestore() noexcept
{
    mailbox.beginRestore();
}

void GranulatorAudioProcessor::endParameterRestore() noexcept
{
    mailbox.endRestore();
}

void GranulatorAudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    // The parameter tree copies changed values into its state on the message thread, soon after they
    // happen; a voice count that arrived on another thread is picked up here, with no timer of our own.
    source.pollVoiceChange (getSampleRate());
    updateTail();
}

//==============================================================================
void GranulatorAudioProcessor::prepareGranulator()
{
    mailbox.syncCoupling();
    source.prepareGranulator (getSampleRate());
}

void GranulatorAudioProcessor::prepareToPlay (double, int samplesPerBlock)
{
    const int block = std::max (samplesPerBlock, 1);
    for (auto* target : { &voicesLOut, &voicesLOutRight, &voicesROut, &voicesROutRight })
        resizeIfNeeded (*target, 1, block);
    resizeIfNeeded (dryBuffer, 2, block);
    resizeIfNeeded (feedbackFifo, 1, 2 * block);
    resizeIfNeeded (feedbackMix, 1, block);
    feedbackRead = feedbackCount = 0;
    dcBlockX = dcBlockY = 0.0f;

    mailbox.syncCoupling();
    source.prepare (getSampleRate(), block);
    if (worker != nullptr)
        worker->reserve (block); // the worker let go of the bank in prepare
    lastRightSample = 0.0f;
    rightFadingIn = false;
    tailSeconds = currentTail();
    announceStartUpValues();
}

void GranulatorAudioProcessor::releaseResources() {}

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

    if (decodedOk)
        fileTree.setProperty ("path", path, nullptr);
    source.installSource (decodedOk ? &decoded : nullptr, getSampleRate());
    updateTail();
}

void GranulatorAudioProcessor::switchLiveInputOn()
{
    source.switchLiveInputOn (getSampleRate());
    updateTail();
}

void GranulatorAudioProcessor::switchLiveInputOff()
{
    source.switchLiveInputOff();
    updateTail();
}

void GranulatorAudioProcessor::setFrozen (bool shouldFreeze)
{
    source.setFrozen (shouldFreeze);
    updateTail();
}

double GranulatorAudioProcessor::currentTail() const noexcept
{
    if (raw[Param::onOff] == 0.0f)
        return 0.0;
    const bool live = source.isLiveInput();
    if (! live)
        return source.holdsSound() ? std::numeric_limits<double>::infinity() : 0.0;
    if (source.isFrozenInput() || raw[Param::feedback] > 0.0f)
        return std::numeric_limits<double>::infinity();

    // The last input stays in the ring for its length; a grain that starts on it just before it is
    // overwritten plays on for its own duration (longest length, slowest rate) and, below full density,
    // the rest after the grain before it.
    const double longestMs = raw[Param::grainLen] * (1.0 + 0.5 * raw.fraction (Param::deltaLen));
    const double slowest = std::max (kSlowestTailRate, std::abs (raw.fraction (Param::grainPitch)) -
                                                           0.5 * raw.fraction (Param::deltaPitch));
    const double density = std::max (0.01, static_cast<double> (raw.fraction (Param::density)));
    const double grainSeconds = std::min (kLongestTailGrainSeconds, longestMs / 1000.0 / slowest / density);
    return source.getLiveSeconds() + grainSeconds;
}

void GranulatorAudioProcessor::updateTail()
{
    const double tail = currentTail();
    if (tailSeconds.exchange (tail) != tail)
        updateHostDisplay();
}

void GranulatorAudioProcessor::setAuditioning (bool shouldPlay)
{
    source.setAuditioning (shouldPlay);
}

bool GranulatorAudioProcessor::isLiveInput() const noexcept
{
    return source.isLiveInput();
}

bool GranulatorAudioProcessor::isFrozenInput() const noexcept
{
    return source.isFrozenInput();
}

bool GranulatorAudioProcessor::isAuditioning() const noexcept
{
    return source.isAuditioning();
}

void GranulatorAudioProcessor::setSingleOutputChannel (bool single) noexcept
{
    singleOutputChannel = single;
}

bool GranulatorAudioProcessor::isSingleOutputChannel() const noexcept
{
    return singleOutputChannel.load();
}

bool GranulatorAudioProcessor::isMonoMode() const noexcept
{
    return mailbox.isMono();
}

bool GranulatorAudioProcessor::readSourceView (const std::function<void (const GrainSource::View&)>& reader)
{
    return source.readView (reader);
}

GrainSource::Status GranulatorAudioProcessor::getSourceStatus() const noexcept
{
    return source.getStatus();
}

void GranulatorAudioProcessor::reseed (int64_t seed)
{
    source.reseedStreams (seed, getSampleRate(), [this, seed] { modulation.reseed (seed); });
}

//==============================================================================
// The block's steps: keep the dry input, follow the envelope, capture, then (unless a rebuild runs or
// the engine is empty) apply pending parameter changes, audition or modulate, render and mix. Whatever
// path the block took, only finite samples leave.
void GranulatorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    blockStartMs = juce::Time::getMillisecondCounterHiRes();
    processSteps (buffer);

    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int ch = 0; ch < numOutputs; ++ch)
        replaceNonFinite (buffer.getWritePointer (ch), buffer.getNumSamples());
}

void GranulatorAudioProcessor::processSteps (juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();
    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (! buffer.hasBeenCleared())
        for (int ch = numInputs; ch < numOutputs; ++ch)
            buffer.clear (ch, 0, numSamples);

    const float wetGain = raw.fraction (Param::dryWet);
    const float dryGain = 1.0f - wetGain;
    copyDryInput (buffer, numInputs, numSamples, dryGain);

    if (numInputs > 0)
        modulation.updateEnvelope (buffer.getReadPointer (0), numSamples);

    const GrainSource::EngineUse engine (source);
    if (! engine.isAvailable())
        return;

    // A worker that missed the last block's deadline may still be rendering the right-hand bank; until it
    // lets go, nothing here touches that bank or the live ring it reads, and parameter changes wait in the
    // mailbox. Only this thread hands the worker a job, so a bank free now stays free for this block.
    // Offline nothing is live, so a block may take as long as it needs: it waits for the worker instead
    // (only a switch from live processing can leave one late), and every block has both banks.
    if (isNonRealtime() && worker != nullptr && worker->isHoldingBank())
        worker->waitUntilReleased(); // the one unbounded wait, allowed only when the host says it is offline
    const bool rightHeld = worker != nullptr && worker->isHoldingBank();

    if (numInputs > 0)
        source.captureLiveInput (mixFeedbackIntoCapture (buffer.getReadPointer (0), numSamples), numSamples, rightHeld);

    if (! source.hasStreams())
        return;

    if (! rightHeld)
        mailbox.applyPending (source.left(), source.right());

    if (! source.isRunning() || numSamples < 1 || numOutputs < 1)
        return;

    buffer.setNotClear();

    if (source.isAuditioning())
    {
        playSourceStraight (buffer, numSamples);
        return;
    }
    source.noteAuditionStopped();

    modulation.apply (getSampleRate(), getPlayHead(), mailbox.isMono(), source.left(),
                      rightHeld ? nullptr : &source.right(), numSamples);

    if (! source.isEnabled())
        return;

    renderGranular (buffer, numSamples, dryGain, wetGain);
}

void GranulatorAudioProcessor::copyDryInput (const juce::AudioBuffer<float>& buffer, int numInputs, int numSamples,
                                             float dryGain)
{
    if (dryGain <= 0.0f)
        return;

    // Growth for a block longer than announced is the one allocation allowed here.
    if (dryBuffer.getNumSamples() < numSamples)
        dryBuffer.setSize (numInputs < 2 ? 1 : numInputs, numSamples);

    const int channels = std::min (dryBuffer.getNumChannels(), numInputs);
    for (int ch = 0; ch < channels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);
}

void GranulatorAudioProcessor::playSourceStraight (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    source.playSourceStraight (buffer.getWritePointer (0), numSamples);
    if (std::min (getTotalNumOutputChannels(), buffer.getNumChannels()) >= 2 && ! singleOutputChannel.load())
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);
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
        else if (! (magnitude <= kSoftClipKnee))
            samples[i] = 0.0f; // NaN is silence, not a sample to pass on
    }
}

void GranulatorAudioProcessor::replaceNonFinite (float* samples, int numSamples) noexcept
{
    // A sample is finite unless its exponent bits are all set; adding one to the exponent field then
    // carries into the sign bit. The scan looks at four samples at a time where it can.
    uint32_t carried = 0;
    int i = 0;
#if defined(__SSE2__)
    const auto exponent = _mm_set1_epi32 (0x7f800000);
    const auto one = _mm_set1_epi32 (0x00800000);
    auto any = _mm_setzero_si128();
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto bits = _mm_castps_si128 (_mm_loadu_ps (samples + i));
        any = _mm_or_si128 (any, _mm_add_epi32 (_mm_and_si128 (bits, exponent), one));
    }
    carried = _mm_movemask_ps (_mm_castsi128_ps (any)) != 0 ? 0x80000000u : 0u;
#endif
    for (; i < numSamples; ++i)
    {
        uint32_t bits = 0;
        std::memcpy (&bits, samples + i, sizeof (bits));
        carried |= (bits & 0x7f800000u) + 0x00800000u;
    }
    if ((carried & 0x80000000u) == 0)
        return;
    for (int k = 0; k < numSamples; ++k)
        if (! std::isfinite (samples[k]))
            samples[k] = 0.0f;
}

bool GranulatorAudioProcessor::isFeedingBack() const noexcept
{
    // Only a live, running capture takes feedback: a loaded file or a frozen ring is never written.
    return raw[Param::feedback] > 0.0f && source.isLiveInput() && ! source.isFrozenInput();
}

const float* GranulatorAudioProcessor::mixFeedbackIntoCapture (const float* input, int numSamples) noexcept
{
    if (! isFeedingBack() || feedbackFifo.getNumSamples() < 1)
    {
        feedbackCount = 0;
        dcBlockX = dcBlockY = 0.0f;
        return input;
    }

    // Growth for a block longer than announced is the one allocation allowed here.
    if (feedbackMix.getNumSamples() < numSamples)
        feedbackMix.setSize (1, numSamples);

    const float amount = raw.fraction (Param::feedback);
    const float* fifo = feedbackFifo.getReadPointer (0);
    const int capacity = feedbackFifo.getNumSamples();
    float* mixed = feedbackMix.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
    {
        float wet = 0.0f;
        if (feedbackCount > 0)
        {
            wet = fifo[feedbackRead];
            feedbackRead = (feedbackRead + 1) % capacity;
            --feedbackCount;
        }
        // DC blocker: a loop that kept a constant offset would fill the ring with it.
        dcBlockY = wet - dcBlockX + kFeedbackDcPole * dcBlockY;
        dcBlockX = wet;
        const float x = std::isfinite (input[i]) ? input[i] : 0.0f;
        mixed[i] = x + amount * dcBlockY;
    }
    // Kept under full scale inside the loop, whatever the input and the setting.
    softClip (mixed, numSamples);
    juce::FloatVectorOperations::clip (mixed, mixed, -kFeedbackCeiling, kFeedbackCeiling, numSamples);
    return mixed;
}

void GranulatorAudioProcessor::keepWetForFeedback (const float* first, const float* second, int numSamples) noexcept
{
    if (! isFeedingBack())
        return;

    // Growth for a block longer than announced is the one allocation allowed here.
    if (feedbackFifo.getNumSamples() < 2 * numSamples)
    {
        feedbackFifo.setSize (1, 2 * numSamples);
        feedbackFifo.clear();
        feedbackRead = feedbackCount = 0;
    }
    float* fifo = feedbackFifo.getWritePointer (0);
    const int capacity = feedbackFifo.getNumSamples();
    for (int i = 0; i < numSamples; ++i)
    {
        const float wet = second != nullptr ? 0.5f * (first[i] + second[i]) : first[i];
        if (feedbackCount == capacity) // the capture fell behind: drop the oldest
        {
            feedbackRead = (feedbackRead + 1) % capacity;
            --feedbackCount;
        }
        fifo[(feedbackRead + feedbackCount) % capacity] = std::isfinite (wet) ? wet : 0.0f;
        ++feedbackCount;
    }
}

void GranulatorAudioProcessor::fadeOutLateBank (float* right, int numSamples) noexcept
{
    // The bank's block never arrived: fade from its last sample to silence.
    const int fade = std::min (numSamples, kLateBankFade);
    for (int i = 0; i < numSamples; ++i)
        right[i] = i < fade ? lastRightSample * (1.0f - static_cast<float> (i + 1) / static_cast<float> (fade)) : 0.0f;
    lastRightSample = 0.0f;
    rightFadingIn = true;
}

void GranulatorAudioProcessor::noteRightBlock (float* right, int numSamples) noexcept
{
    if (rightFadingIn)
    {
        const int fade = std::min (numSamples, kLateBankFade);
        for (int i = 0; i < fade; ++i)
            right[i] *= static_cast<float> (i + 1) / static_cast<float> (fade);
        rightFadingIn = false;
    }
    lastRightSample = right[numSamples - 1];
}

void GranulatorAudioProcessor::renderParallel (int numSamples)
{
    auto& voicesL = source.left();
    auto& voicesR = source.right();
    float* left = voicesLOut.getWritePointer (0);
    float* right = voicesROut.getWritePointer (0);

    // Without a running worker the audio thread renders both banks itself rather than wait for ever.
    if (worker == nullptr || ! worker->isThreadRunning())
    {
        voicesL.processBlock (left, numSamples);
        voicesR.processBlock (right, numSamples);
        noteRightBlock (right, numSamples);
        return;
    }

    // Still finishing a block it was late with: this block goes without the right-hand bank.
    if (worker->isHoldingBank())
    {
        voicesL.processBlock (left, numSamples);
        fadeOutLateBank (right, numSamples);
        return;
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const bool handOver = worker->worthPosting();
    bool late = false;

    if (handOver)
    {
        // Live, the worker has until half the block's time has passed; offline it has as long as it needs,
        // so that the output never depends on the machine's load.
        const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        const double deadline = isNonRealtime()
                                    ? std::numeric_limits<double>::infinity()
                                    : blockStartMs + kWorkerDeadlineShare * 1000.0 * numSamples / sampleRate;

        worker->post (&voicesR, numSamples);
        voicesL.processBlock (left, numSamples);
        if (worker->takeBackIfNotStarted())
        {
            voicesR.processBlock (right, numSamples);
        }
        else
        {
            switch (worker->sync (right, deadline))
            {
            case AudioWorkerThread::Result::rendered:
                break;
            case AudioWorkerThread::Result::late:
                late = true;
                break;
            case AudioWorkerThread::Result::stopped:
                voicesR.processBlock (right, numSamples);
                break;
            }
        }
    }
    else
    {
        voicesL.processBlock (left, numSamples);
        voicesR.processBlock (right, numSamples);
    }

    if (late)
    {
        fadeOutLateBank (right, numSamples);
        return;
    }
    noteRightBlock (right, numSamples);

    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    worker->noteBlock (handOver, elapsed.count() / numSamples, numSamples);
}

void GranulatorAudioProcessor::renderGranular (juce::AudioBuffer<float>& buffer, int numSamples, float dryGain,
                                               float wetGain)
{
    auto& voicesL = source.left();
    auto& voicesR = source.right();
    ensureRenderTargets (numSamples);

    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());
    const float* dry0 = nullptr;
    const float* dry1 = nullptr;
    if (dryBuffer.getNumSamples() >= numSamples && dryBuffer.getNumChannels() > 0)
    {
        dry0 = dryBuffer.getReadPointer (0);
        dry1 = dryBuffer.getNumChannels() >= 2 ? dryBuffer.getReadPointer (1) : dry0;
    }

    const float outputGain = raw.fraction (Param::outputGain);
    const bool applyGain = std::abs (outputGain - 1.0f) > kGainDeadBand;

    if (singleOutputChannel.load())
    {
        float* out = buffer.getWritePointer (0);
        voicesL.processBlock (out, numSamples);
        keepWetForFeedback (out, nullptr, numSamples);
        applyBlend (out, dry0, numSamples, dryGain, wetGain);
        if (applyGain)
            juce::FloatVectorOperations::multiply (out, outputGain, numSamples);
        return;
    }

    const float spreadValue = mailbox.getSpread();
    const float main = (1.0f + spreadValue) / 2.0f;
    const float cross = (1.0f - spreadValue) / 2.0f;
    const float panScatter = raw[Param::panScatter];

    auto mix = [numSamples] (float* out, const float* a, float gainA, const float* b, float gainB) {
        juce::FloatVectorOperations::copyWithMultiply (out, a, gainA, numSamples);
        juce::FloatVectorOperations::addWithMultiply (out, b, gainB, numSamples);
    };

    if (mailbox.isMono())
    {
        voicesL.processBlock (voicesLOut.getWritePointer (0), numSamples);
        keepWetForFeedback (voicesLOut.getReadPointer (0), nullptr, numSamples);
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
        if (numOutputs >= 2)
            mix (buffer.getWritePointer (1), right, main, left, cross);
        keepWetForFeedback (buffer.getReadPointer (0), numOutputs >= 2 ? buffer.getReadPointer (1) : nullptr,
                            numSamples);
        applyBlend (buffer.getWritePointer (0), dry0, numSamples, dryGain, wetGain);
        if (numOutputs >= 2)
            applyBlend (buffer.getWritePointer (1), dry1, numSamples, dryGain, wetGain);
    }
    else
    {
        voicesL.processBlockStereo (voicesLOut.getWritePointer (0), voicesLOutRight.getWritePointer (0), numSamples);
        if (worker != nullptr && worker->isHoldingBank())
        {
            // The right-hand bank is still the worker's (a late block of the parallel mode).
            voicesROut.clear (0, 0, numSamples);
            voicesROutRight.clear (0, 0, numSamples);
        }
        else
        {
            voicesR.processBlockStereo (voicesROut.getWritePointer (0), voicesROutRight.getWritePointer (0),
                                        numSamples);
        }

        mix (buffer.getWritePointer (0), voicesLOut.getReadPointer (0), main, voicesROut.getReadPointer (0), cross);
        mix (buffer.getWritePointer (1), voicesROutRight.getReadPointer (0), main, voicesLOutRight.getReadPointer (0),
             cross);
        keepWetForFeedback (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples);
        applyBlend (buffer.getWritePointer (0), dry0, numSamples, dryGain, wetGain);
        applyBlend (buffer.getWritePointer (1), dry1, numSamples, dryGain, wetGain);
    }

    if (modulation.targetsLevel())
    {
        const float factor = modulation.levelGain();
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), factor, numSamples);
    }

    if (applyGain)
        for (int ch = 0; ch < numOutputs; ++ch)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), outputGain, numSamples);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        softClip (buffer.getWritePointer (ch), numSamples);
}
