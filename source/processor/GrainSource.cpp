#include "GrainSource.h"

#include "AudioWorkerThread.h"

#include <cmath>

namespace
{
    constexpr int kLiveSeconds = 4;
    constexpr int kLiveLengthWithoutRate = 176400;

} // namespace

GrainSource::GrainSource (const RawParameters& parameters)
    : raw (parameters), sourceBuffer (1, 44100), voicesL (sourceBuffer, numVoices), voicesR (sourceBuffer, numVoices)
{
    sourceBuffer.clear();
}

//==============================================================================
GrainSource::RebuildScope::RebuildScope (GrainSource& owner) : source (owner)
{
    // Sequentially consistent on both sides: either the audio thread sees isLoading and stays out, or
    // this thread sees it inside and waits for it to leave.
    previousLoading = source.isLoading.exchange (true, std::memory_order_seq_cst);
    while (source.audioInside.load (std::memory_order_seq_cst))
        std::this_thread::yield();
    // A worker that missed a block's deadline may still be rendering the right-hand bank; wait
    // (asleep) until it lets go.
    if (auto* worker = source.worker.load())
        worker->waitUntilReleased();
}

GrainSource::RebuildScope::~RebuildScope()
{
    source.sourceMarkedClear.store (source.sourceBuffer.hasBeenCleared());
    source.streamsPresent.store (source.hasStreams());
    source.sourceGeneration.fetch_add (1, std::memory_order_release);
    source.isLoading.store (previousLoading, std::memory_order_seq_cst);
}

GrainSource::EngineUse::EngineUse (GrainSource& owner) noexcept : source (owner)
{
    source.audioInside.store (true, std::memory_order_seq_cst);
    available = ! source.isLoading.load (std::memory_order_seq_cst);
}

GrainSource::EngineUse::~EngineUse()
{
    source.audioInside.store (false, std::memory_order_seq_cst);
}

//==============================================================================
void GrainSource::prepareGranulator (double sampleRate)
{
    numVoices = static_cast<size_t> (raw[Param::voices]);
    for (auto* bank : { &voicesL, &voicesR })
        if (bank->granulators.size() != numVoices)
            bank->rebuild (numVoices);
    setUpStreams (sampleRate, 0);
}

void GrainSource::setUpStreams (double sampleRate, size_t firstStream)
{
    const float positionL = raw[Param::positionL];
    const float positionR = raw[Param::positionR];
    const float grainLen = raw[Param::grainLen];
    const float grainPitch = raw[Param::grainPitch];
    const bool random = raw[Param::random] != 0.0f;
    const bool onOff = raw[Param::onOff] != 0.0f;
    const float deltaPos = raw[Param::deltaPos];
    const float deltaLen = raw[Param::deltaLen];
    const float deltaPitch = raw[Param::deltaPitch];
    const auto window = static_cast<int32_t> (raw.choice<WindowType>());
    const float reverse = raw[Param::reverseChance];
    const float pan = raw[Param::panScatter];
    const auto scale = static_cast<int32_t> (raw.choice<PitchQuantize>());
    const float density = juce::jlimit (0.01f, 1.0f, raw.fraction (Param::density));
    const float regionStart = raw.fraction (Param::regionStart);
    const float regionEnd = raw.fraction (Param::regionEnd);

    auto forEachNewStream = [&] (auto&& function) {
        for (auto* bank : { &voicesL, &voicesR })
            for (size_t i = firstStream; i < bank->granulators.size(); ++i)
                function (bank->granulators[i]);
    };

    // The region first: positions are mapped into the region the parameters hold now; the scale and the
    // density too, so that the grains the set-up starts already follow them.
    forEachNewStream ([&] (Granulator& g) {
        g.regionStart = regionStart;
        g.regionEnd = regionEnd;
        g.pitchScale = scale;
        g.density = density;
        g.restSamples = 0;
    });

    voicesL.setParameters (sampleRate, grainLen, positionL / 100.0f, grainPitch / 100.0f, random, onOff,
                           deltaPos / 100.0f, deltaLen / 100.0f, deltaPitch / 100.0f, firstStream);
    voicesR.setParameters (sampleRate, grainLen, positionR / 100.0f, grainPitch / 100.0f, random, onOff,
                           deltaPos / 100.0f, deltaLen / 100.0f, deltaPitch / 100.0f, firstStream);

    forEachNewStream ([&] (Granulator& g) {
        g.windowType = window;
        g.reverseChance = reverse;
        g.panScatter = pan;
    });
}

void GrainSource::prepare (double sampleRate, int maximumBlockSize)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    voicesL.rebuild (numVoices);
    voicesR.rebuild (numVoices);
    voicesL.reserveBlock (maximumBlockSize);
    voicesR.reserveBlock (maximumBlockSize);
    heldInput.assign (static_cast<size_t> (std::max (maximumBlockSize, 1)) * kHeldBlocks, 0.0f);
    heldSamples = 0;

    if (sourceBuffer.getNumSamples() > 0)
    {
        prepareGranulator (sampleRate);
    }
    else
    {
        const bool enabled = raw.isOn (Param::onOff);
        forEachStream (voicesL, voicesR, [enabled] (Granulator& g) { g.isEnabled = enabled; });
    }
}

//==============================================================================
void GrainSource::stopAndEmptyBanks()
{
    forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isEnabled = false; });
    forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isActive = false; });
    voicesL.granulators.clear();
    voicesR.granulators.clear();
}

void GrainSource::installSource (juce::AudioBuffer<float>* decoded, double sampleRate)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    if (hasStreams())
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

    if (decoded == nullptr)
    {
        forEachStream (voicesL, voicesR, [] (Granulator& g) { g.isActive = false; });
        return;
    }

    std::swap (sourceBuffer, *decoded);
    prepareGranulator (sampleRate);
}

void GrainSource::switchLiveInputOn (double sampleRate)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);

    const int length = sampleRate > 0.0 ? kLiveSeconds * static_cast<int> (sampleRate) : kLiveLengthWithoutRate;
    stopAndEmptyBanks();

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
    prepareGranulator (sampleRate);
}

double GrainSource::getLiveSeconds() const noexcept
{
    return static_cast<double> (kLiveSeconds);
}

void GrainSource::switchLiveInputOff()
{
    isLive = false;
    isFrozen = false;
}

void GrainSource::setFrozen (bool shouldFreeze)
{
    isFrozen = shouldFreeze;
}

void GrainSource::reseedStreams (int64_t seed, double sampleRate, const std::function<void()>& alsoReseed)
{
    const std::lock_guard<std::mutex> lock (rebuildMutex);
    const RebuildScope scope (*this);
    if (alsoReseed)
        alsoReseed();

    // Streams that a rebuild would add later would be seeded randomly: bring the banks to their final
    // size first, so that every stream that plays gets its seed.
    const auto voices = static_cast<size_t> (raw[Param::voices]);
    if (! voicesL.granulators.empty() && voicesL.granulators.size() != voices)
    {
        numVoices = voices;
        voicesL.rebuild (numVoices);
        voicesR.rebuild (numVoices);
    }

    int64_t streamSeed = seed;
    forEachStream (voicesL, voicesR, [&streamSeed] (Granulator& g) { g.setSeed (++streamSeed * 7919); });
    if (! voicesL.granulators.empty())
        prepareGranulator (sampleRate);
}

//==============================================================================
void GrainSource::changeVoiceCount (float value, double sampleRate)
{
    // A rebuild allocates and waits for the audio thread to leave the engine, so it runs only on the
    // message thread. A change that arrives on any other thread (host automation on an audio thread,
    // whichever one of a pool) sets a flag that the message thread's timer polls: no lock, no message.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        voicesChangePending = true;
        return;
    }

    resizeBanks (value, sampleRate);
}

void GrainSource::pollVoiceChange (double sampleRate)
{
    if (voicesChangePending.exchange (false))
        resizeBanks (raw[Param::voices], sampleRate);
}

void GrainSource::resizeBanks (float value, double sampleRate)
{
    if (isLoading.load())
        return;

    const std::lock_guard<std::mutex> lock (rebuildMutex);
    if (isLoading.load() || sourceMarkedClear.load())
        return;

    const RebuildScope scope (*this);
    // The streams that stay keep playing their grains; only new ones are set up and start.
    const auto count = static_cast<size_t> (std::max (0.0f, value));
    const auto survivors = std::min (count, voicesL.granulators.size());
    voicesL.resize (count);
    voicesR.resize (count);
    numVoices = count;
    setUpStreams (sampleRate, survivors);
}

//==============================================================================
bool GrainSource::isRunning() const noexcept
{
    return ! voicesL.granulators.empty() && voicesL.granulators[0].isActive.load();
}

bool GrainSource::isEnabled() const noexcept
{
    return ! voicesL.granulators.empty() && voicesL.granulators[0].isEnabled.load();
}

void GrainSource::captureLiveInput (const float* input, int numSamples, bool ringInUse) noexcept
{
    if (! isLive.load() || isFrozen.load())
    {
        heldSamples = 0;
        return;
    }

    if (ringInUse)
    {
        holdInput (input, numSamples);
        return;
    }

    if (heldSamples > 0)
        writeRing (heldInput.data(), heldSamples);
    heldSamples = 0;
    writeRing (input, numSamples);
}

void GrainSource::holdInput (const float* input, int numSamples) noexcept
{
    // Keeps the newest input when the worker holds the ring for longer than the buffer lasts; the
    // capture then skips what it dropped.
    const int capacity = static_cast<int> (heldInput.size());
    const int kept = std::min (numSamples, capacity);
    const int excess = heldSamples + kept - capacity;
    if (excess > 0)
    {
        std::copy (heldInput.begin() + excess, heldInput.begin() + heldSamples, heldInput.begin());
        heldSamples -= excess;
    }
    std::copy (input + numSamples - kept, input + numSamples, heldInput.begin() + heldSamples);
    heldSamples += kept;
}

void GrainSource::writeRing (const float* input, int numSamples) noexcept
{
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

    // A non-finite input sample would sit in the ring for seconds; it is captured as silence.
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = input[i];
        ring[position] = std::isfinite (x) ? x : 0.0f;
        if (++position >= length)
            position = 0;
    }

    liveWritePosition.store (position, std::memory_order_relaxed);
    liveSamplesWritten.fetch_add (numSamples, std::memory_order_release);
}

void GrainSource::playSourceStraight (float* out, int numSamples) noexcept
{
    const int length = sourceBuffer.getNumSamples();
    if (length < 1 || sourceBuffer.getNumChannels() < 1)
        return;

    const float* source = sourceBuffer.getReadPointer (0);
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
}

//==============================================================================
bool GrainSource::readView (const std::function<void (const View&)>& reader)
{
    // Another thread may be rebuilding the banks or the source right now. Never wait for it on the
    // message thread: the caller keeps what it read last and tries again later.
    std::unique_lock<std::mutex> lock (rebuildMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    View view;
    view.numSamples = sourceBuffer.getNumChannels() > 0 ? sourceBuffer.getNumSamples() : 0;
    view.samples = view.numSamples > 0 ? sourceBuffer.getReadPointer (0) : nullptr;
    view.holdsSound = view.numSamples > 0 && ! sourceMarkedClear.load();
    view.haveStreams = hasStreams();
    if (view.haveStreams)
    {
        auto copyStream = [] (const Granulator& stream, StreamState& state) {
            state.position = stream.position.load();
            state.bufferLength = stream.bufferLength.load();
            state.grainLength = stream.grainLength.load();
            state.phase = stream.phase.load();
            state.active = stream.isActive.load();
        };
        copyStream (voicesL.granulators.front(), view.left);
        copyStream (voicesR.granulators.front(), view.right);
    }
    reader (view);
    return true;
}

GrainSource::Status GrainSource::getStatus() const noexcept
{
    Status status;
    status.live = isLive.load();
    status.frozen = isFrozen.load();
    status.auditioning = isPlayingFile.load();
    status.writePosition = liveWritePosition.load (std::memory_order_relaxed);
    status.samplesWritten = liveSamplesWritten.load (std::memory_order_acquire);
    status.playPosition = filePlayPosition.load (std::memory_order_relaxed);
    status.generation = sourceGeneration.load (std::memory_order_acquire);
    return status;
}
