#include "DragWaveform.h"

#include "RepaintClock.h"

#include "io/AudioFileDecoder.h"

#include "processor/PluginProcessor.h"

#include <cstring>
#include <mutex>

namespace
{
    const juce::Colour background (0xff0a0a0a);
    const juce::Colour quarterGrid (0xff181818);
    const juce::Colour centreLine (0xff1e1e1e);
    const juce::Colour placeholderFrame (0xff2a2a2a);
    // The first thing a new user has to find: the label grey, 6:1 against the background.
    const juce::Colour placeholderText (0xff8e8e93);
    const juce::Colour coral (0xffe05a4a);
    const juce::Colour blue (0xff0a84ff);
    const juce::Colour green (0xff4cd964);
    const juce::Colour amber (0xffffd060);
    const juce::Colour dimming (0x99000000);
    const juce::Colour regionEdge (0x33ffffff);
    const juce::Colour triangleOutline (0x66000000);
    const juce::Colour auditionCursor (0x80ffffff);

    constexpr int kTimerIntervalMs = 30;
    // A view that shows nothing new backs off, doubling its interval up to this, so that an idle window
    // wakes the machine a few times a second instead of thirty-three; the first change brings it back.
    constexpr int kIdleTimerIntervalMs = 240;
    constexpr float kHandleReach = 9.0f;    // pixels either side of a handle's line that still grab it
    constexpr float kTriangleMargin = 3.0f; // pixels around a handle's triangles that still grab it
    constexpr float kMinimumRegion = 0.02f;
    constexpr float kPulseStep = 0.08f;
    constexpr float kWaveformScale = 0.88f; // full scale stops 12 % short of the top and bottom
    constexpr float kHandleTriangle = 18.0f;
    // How far, in pixels, a waveform outline's stroke can reach sideways from a vertex: half the 3.5-pixel
    // glow plus the longest mitered joint the renderer draws (three times the thickness), rounded up.
    constexpr int kStrokeReach = 13;
    constexpr int kScratchMargin = 8;

    // Alpha byte nearest to a * 255, clamped to 0..255.
    juce::Colour atAlpha (juce::Colour colour, float a)
    {
        if (a <= 0.0f)
            return colour.withAlpha (static_cast<juce::uint8> (0));
        if (a >= 1.0f)
            return colour.withAlpha (static_cast<juce::uint8> (255));
        return colour.withAlpha (static_cast<juce::uint8> (juce::roundToInt (a * 255.0f)));
    }

    juce::Colour withAlphaByte (juce::Colour colour, int alpha)
    {
        return colour.withAlpha (static_cast<juce::uint8> (alpha));
    }

    void fillHorizontalGradient (juce::Graphics& g, juce::Colour from, float x0, juce::Colour to, float x1,
                                 juce::Rectangle<float> area)
    {
        g.setGradientFill (juce::ColourGradient (from, x0, 0.0f, to, x1, 0.0f, false));
        g.fillRect (area);
    }

    void fillAndOutlineTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path triangle;
        triangle.addTriangle (a, b, c);
        g.setColour (amber);
        g.fillPath (triangle);
        g.setColour (triangleOutline);
        g.strokePath (triangle, juce::PathStrokeType (0.8f));
    }

    void drawPositionMarker (juce::Graphics& g, juce::Colour hue, int x, float h)
    {
        const float fx = static_cast<float> (x);
        g.setColour (withAlphaByte (hue, 0x28));
        g.fillRect (juce::Rectangle<float> (fx - 2.0f, 0.0f, 5.0f, h));
        g.setColour (hue);
        g.drawLine (fx, 0.0f, fx, h, 1.5f);
        juce::Path triangle;
        triangle.addTriangle (fx - 5.0f, 0.0f, fx + 5.0f, 0.0f, fx, 7.0f);
        g.fillPath (triangle);
    }

    void drawGrainBand (juce::Graphics& g, juce::Colour hue, int x, int length, int height)
    {
        g.setGradientFill (juce::ColourGradient (withAlphaByte (hue, 0x28), static_cast<float> (x), 0.0f,
                                                 withAlphaByte (hue, 0x08), static_cast<float> (x + length), 0.0f,
                                                 false));
        g.fillRect (x, 0, length, height);
    }

    bool namesAudioFile (const juce::String& path)
    {
        return AudioFileDecoder::hasAudioFileExtension (path);
    }
} // namespace

//==============================================================================
// A handle's triangles point into the region: direction +1 for the start handle, -1 for the end.
void DragWaveform::drawHandle (juce::Graphics& g, float x, float direction, float h)
{
    g.setColour (withAlphaByte (amber, 0x24));
    g.fillRect (juce::Rectangle<float> (x - 5.0f, 0.0f, 10.0f, h));
    g.setColour (withAlphaByte (amber, 0xe6));
    g.drawLine (x, 0.0f, x, h, 2.5f);

    const float tip = x + direction * kHandleTriangle;
    const float half = 0.5f * kHandleTriangle;
    fillAndOutlineTriangle (g, { x, 0.0f }, { x, kHandleTriangle }, { tip, half });
    fillAndOutlineTriangle (g, { x, h }, { x, h - kHandleTriangle }, { tip, h - half });
}

float DragWaveform::handleX (bool start) const noexcept
{
    return (start ? regionStart : regionEnd) * static_cast<float> (getWidth());
}

DragWaveform::Handle DragWaveform::handleAt (juce::Point<float> point) const noexcept
{
    const float h = static_cast<float> (getHeight());
    const auto onLine = [&] (bool start) { return std::abs (point.x - handleX (start)) < kHandleReach; };
    // A triangle's box: from the line to its tip, at the top and at the bottom of the view.
    const auto onTriangle = [&] (bool start) {
        const float x = handleX (start);
        const float tip = start ? x + kHandleTriangle : x - kHandleTriangle;
        const bool across =
            point.x >= juce::jmin (x, tip) - kTriangleMargin && point.x <= juce::jmax (x, tip) + kTriangleMargin;
        const bool level =
            point.y <= kHandleTriangle + kTriangleMargin || point.y >= h - kHandleTriangle - kTriangleMargin;
        return across && level;
    };

    // The start handle wins when both are within reach, so a collapsed region can still be opened; a line
    // wins over the other handle's triangle.
    if (onLine (true))
        return Handle::start;
    if (onLine (false))
        return Handle::end;
    if (onTriangle (true))
        return Handle::start;
    if (onTriangle (false))
        return Handle::end;
    return Handle::none;
}

void DragWaveform::setLiveHint (const juce::String& text)
{
    if (text == liveHint)
        return;
    liveHint = text;
    repaint();
}

//==============================================================================
DragWaveform::DragWaveform (GranulatorAudioProcessor& processor) : audioProcessor (processor)
{
    startTimer (kTimerIntervalMs);
}

DragWaveform::~DragWaveform()
{
    stopTimer();
}

//==============================================================================
void DragWaveform::mouseDown (const juce::MouseEvent& event)
{
    const auto handle = handleAt (event.position);
    draggingStart = handle == Handle::start;
    draggingEnd = handle == Handle::end;

    // One host gesture per drag, so hosts in touch or latch mode record it.
    if (auto* parameter = draggedParameter())
        parameter->beginChangeGesture();
    if (draggingStart || draggingEnd)
        repaint();
}

void DragWaveform::mouseDrag (const juce::MouseEvent& event)
{
    auto* parameter = draggedParameter();
    if (parameter == nullptr)
        return;

    const float p = juce::jlimit (0.0f, 1.0f, static_cast<float> (event.x) / static_cast<float> (getWidth()));
    if (draggingStart)
        regionStart = juce::jmin (regionEnd - kMinimumRegion, p);
    else
        regionEnd = juce::jmax (regionStart + kMinimumRegion, p);

    const float percent = (draggingStart ? regionStart : regionEnd) * 100.0f;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
    repaint();
}

void DragWaveform::mouseUp (const juce::MouseEvent&)
{
    if (auto* parameter = draggedParameter())
        parameter->endChangeGesture();
    draggingStart = false;
    draggingEnd = false;
    repaint();
}

juce::RangedAudioParameter* DragWaveform::draggedParameter() const
{
    if (! draggingStart && ! draggingEnd)
        return nullptr;
    return audioProcessor.getParameterTree().getParameter (
        idOf (draggingStart ? Param::regionStart : Param::regionEnd));
}

//==============================================================================
bool DragWaveform::readEngine()
{
    // Another thread (the host's preparation, a voice-count change) may be rebuilding the banks or
    // the source right now. Never wait for it on the message thread: if a rebuild holds the engine, keep
    // the values of the last successful read and the old column cache, and try again on the next frame.
    return audioProcessor.readSourceView ([this] (const GrainSource::View& view) {
        engine.numSamples = view.numSamples;
        engine.holdsSound = view.holdsSound;
        engine.sampleRate = audioProcessor.getSampleRate();
        engine.ready = view.haveStreams && view.left.active && view.right.active;

        if (view.haveStreams)
        {
            auto copyStream = [] (const GrainSource::StreamState& stream, StreamView& target) {
                target.position = stream.position;
                target.bufferLength = stream.bufferLength;
                target.grainLength = stream.grainLength;
            };
            copyStream (view.left, engine.left);
            copyStream (view.right, engine.right);
        }

        // A view that is not ready draws a placeholder and leaves the cache dirty for the first real frame.
        if (engine.ready && waveformDirty)
            rebuildColumns (getWidth(), view);
    });
}

void DragWaveform::scanColumn (int column, int width, const float* samples, int n)
{
    const float w = static_cast<float> (width);
    const float total = static_cast<float> (n);
    const int s0 = static_cast<int> (static_cast<float> (column) / w * total);
    const int s1 = juce::jmin (static_cast<int> (static_cast<float> (column + 1) / w * total), n);

    float lo = 0.0f, hi = 0.0f;
    if (s1 > s0)
    {
        // The slice's extremes, held against 0 so a silent or one-sided column still touches the centre.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples + s0, s1 - s0);
        lo = juce::jmin (0.0f, range.getStart());
        hi = juce::jmax (0.0f, range.getEnd());
    }
    columnMin[static_cast<size_t> (column)] = lo;
    columnMax[static_cast<size_t> (column)] = hi;
}

void DragWaveform::rescanSamples (int first, int end, int width, const float* samples, int n)
{
    // One column either side covers the rounding of the sample-to-column mapping; every column in the
    // range is scanned whole, exactly as a full scan would.
    const double perSample = static_cast<double> (width) / static_cast<double> (n);
    const int firstColumn = juce::jmax (0, static_cast<int> (first * perSample) - 1);
    const int lastColumn = juce::jmin (width - 1, static_cast<int> (end * perSample) + 1);
    for (int i = firstColumn; i <= lastColumn; ++i)
        scanColumn (i, width, samples, n);
}

void DragWaveform::rebuildColumns (int width, const GrainSource::View& view)
{
    // Kept to compare: a frozen ring or an unchanged file gives the same columns, and the drawn layer stays.
    std::vector<float> previousMin (columnMin);
    std::vector<float> previousMax (columnMax);

    const int n = view.numSamples;
    const auto status = audioProcessor.getSourceStatus();
    const auto generation = status.generation;
    const auto written = status.samplesWritten;
    const int writePosition = status.writePosition;

    // While the same source is captured into, only the part of the ring written since the last scan
    // can have changed, so a long ring costs a few columns per tick instead of a scan of every sample.
    // Anything else that marks the cache dirty (a load, the editor) gets a full scan.
    const bool sameSource = status.live && scanned.valid && scanned.generation == generation &&
                            scanned.width == width && scanned.length == n &&
                            static_cast<int> (columnMin.size()) == width;
    const int64_t fresh = written - scanned.written;

    if (sameSource && width > 0 && n > 0 && fresh >= 0 && fresh < n)
    {
        const float* samples = view.samples;
        const int from = juce::jlimit (0, n - 1, scanned.writePosition);
        const int to = juce::jlimit (0, n, writePosition);
        if (to >= from)
        {
            if (to > from)
                rescanSamples (from, to, width, samples, n);
        }
        else
        {
            rescanSamples (from, n, width, samples, n);
            rescanSamples (0, to, width, samples, n);
        }
    }
    else
    {
        columnMin.clear();
        columnMax.clear();
        if (width > 0 && n > 0)
        {
            columnMin.assign (static_cast<size_t> (width), 0.0f);
            columnMax.assign (static_cast<size_t> (width), 0.0f);
            const float* samples = view.samples;
            for (int i = 0; i < width; ++i)
                scanColumn (i, width, samples, n);
        }
    }

    scanned = { true, generation, width, n, written, writePosition };
    markChangedColumns (previousMin, previousMax);
    waveformDirty = false;
}

void DragWaveform::markChangedColumns (const std::vector<float>& previousMin, const std::vector<float>& previousMax)
{
    if (columnMin.size() != previousMin.size())
    {
        layerValid = false;
        return;
    }

    int first = -1;
    int last = -1;
    for (size_t i = 0; i < columnMin.size(); ++i)
    {
        if (columnMin[i] != previousMin[i] || columnMax[i] != previousMax[i])
        {
            if (first < 0)
                first = static_cast<int> (i);
            last = static_cast<int> (i);
        }
    }
    if (first < 0)
        return;

    // Moving one vertex changes the two segments beside it, and their strokes' mitered joints reach
    // up to kStrokeReach pixels further.
    const int width = static_cast<int> (columnMin.size());
    const auto changed =
        juce::Range<int> (juce::jmax (0, first - 1 - kStrokeReach), juce::jmin (width, last + 2 + kStrokeReach));
    staleColumns = staleColumns.isEmpty() ? changed : staleColumns.getUnionWith (changed);
}

//==============================================================================
void DragWaveform::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const float w = static_cast<float> (W);
    const float h = static_cast<float> (H);
    const float midY = 0.5f * h;

    g.fillAll (background);

    if (W > 0)
    {
        g.setColour (quarterGrid);
        for (const float fraction : { 0.25f, 0.5f, 0.75f })
            g.fillRect (juce::Rectangle<float> (0.0f, static_cast<float> (static_cast<int> (fraction * h)), w, 1.0f));
        g.setColour (centreLine);
        g.fillRect (juce::Rectangle<float> (0.0f, static_cast<float> (static_cast<int> (0.5f * h)), w, 1.0f));
    }

    readEngine();
    const auto status = audioProcessor.getSourceStatus();
    const bool live = status.live;
    const bool frozen = status.frozen;

    // Streams running over nothing (no file, a ring that captured nothing) are no source to show: the
    // prompt says how to get one. A live ring is shown from its first block on.
    if (! engine.ready || (! engine.holdsSound && ! live))
    {
        paintPlaceholder (g);
        return;
    }

    const int n = engine.numSamples;
    const bool mono = audioProcessor.isMonoMode();

    // Grain-length bands.
    const bool hasLeft = engine.left.bufferLength != 0;
    const bool hasRight = engine.right.bufferLength != 0;
    auto pixelOf = [w] (const StreamView& s) {
        return static_cast<int> (static_cast<float> (s.position) / static_cast<float> (s.bufferLength) * w);
    };
    auto lengthOf = [&] (const StreamView& s) {
        if (n <= 0)
            return 0;
        return static_cast<int> (static_cast<double> (s.grainLength) * engine.sampleRate / 1000.0 /
                                 static_cast<double> (n) * static_cast<double> (w));
    };

    const int xL = hasLeft ? pixelOf (engine.left) : 0;
    const int xR = mono ? xL : (hasRight ? pixelOf (engine.right) : 0);
    const bool showLeft = hasLeft && n > 0;
    const bool showRight = hasRight && (hasLeft || ! mono) && n > 0;
    const int lenL = lengthOf (engine.left);
    const int lenR = lengthOf (engine.right);

    if (showLeft)
        drawGrainBand (g, coral, xL, lenL, H);
    if (showRight)
        drawGrainBand (g, blue, xR, lenR, H);

    // Waveform.
    if (! columnMax.empty())
    {
        // The waveform's paths are costly to rasterise when the outline is jagged (a short source: every
        // column jumps), so they are drawn once into a layer and reused until the columns change. The
        // layer is composited in one step, which may round a channel 1 or 2 steps differently from
        // drawing the paths straight onto the view.
        // The layer has the resolution of the screen pixels it lands on (a zoomed editor, a scaled
        // desktop), so it is never drawn stretched.
        const int columns = static_cast<int> (columnMax.size());
        const float scale = juce::jlimit (1.0f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int layerWidth = juce::roundToInt (w * scale);
        const int layerHeight = juce::roundToInt (h * scale);
        if (! layerValid || layerScale != scale || waveformLayer.getWidth() != layerWidth ||
            waveformLayer.getHeight() != layerHeight)
        {
            layerScale = scale;
            waveformLayer = juce::Image (juce::Image::ARGB, layerWidth, layerHeight, true, juce::SoftwareImageType());
            juce::Graphics layer (waveformLayer);
            layer.addTransform (juce::AffineTransform::scale (scale));
            paintWaveform (layer, midY, 0, columns - 1);
            layerValid = true;
        }
        else if (! staleColumns.isEmpty())
        {
            redrawColumns (staleColumns, midY);
        }
        staleColumns = {};
        if (layerScale == 1.0f)
            g.drawImageAt (waveformLayer, 0, 0);
        else
            g.drawImageTransformed (waveformLayer, juce::AffineTransform::scale (1.0f / layerScale));

        if (live && ! frozen && n > 0)
            paintWriteHead (g, static_cast<float> (status.writePosition) / static_cast<float> (n) * w);
    }

    // Region.
    const float S = regionStart * w;
    const float E = regionEnd * w;
    g.setColour (dimming);
    if (S > 0.0f)
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, S, h));
    if (w > E)
        g.fillRect (juce::Rectangle<float> (E, 0.0f, w - E, h));
    g.setColour (regionEdge);
    g.fillRect (juce::Rectangle<float> (S, 0.0f, 1.0f, h));
    g.fillRect (juce::Rectangle<float> (E - 1.0f, 0.0f, 1.0f, h));
    drawHandle (g, S, 1.0f, h);
    drawHandle (g, E, -1.0f, h);
    if (draggingStart || draggingEnd)
    {
        const float P = draggingStart ? S : E;
        g.setColour (withAlphaByte (amber, 0x38));
        g.fillRect (juce::Rectangle<float> (P - 8.0f, 0.0f, 16.0f, h));
    }

    // Position markers and read offsets.
    if (showLeft)
        drawPositionMarker (g, coral, xL, h);
    if (showRight && ! mono)
        drawPositionMarker (g, blue, xR, h);

    if (showLeft)
    {
        const float x = static_cast<float> (xL) + readOffsetL;
        g.setColour (withAlphaByte (coral, 0x50));
        g.drawLine (x, 0.0f, x, h, 1.0f);
    }
    if (showRight)
    {
        const float x = mono ? static_cast<float> (xL) + readOffsetL : static_cast<float> (xR) + readOffsetR;
        g.setColour (withAlphaByte (blue, 0x50));
        g.drawLine (x, 0.0f, x, h, 1.0f);
    }

    if (n > 0 && status.auditioning)
    {
        const float x = static_cast<float> (status.playPosition) / static_cast<float> (n) * w;
        g.setColour (auditionCursor);
        g.drawLine (x, 0.0f, x, h, 1.0f);
    }

    if (live)
    {
        paintBadge (g, frozen);
        paintLiveHint (g);
    }
}

void DragWaveform::redrawColumns (juce::Range<int> stale, float midY)
{
    // Only the columns that changed (a capture ring moves a few per tick) are redrawn. The paths are
    // built from more than kStrokeReach columns beyond the stale strip on both sides, so inside the
    // strip every edge and joint, and the winding entering it from the left, is the same as in a
    // full redraw. The renderer folds edges beyond the right end of its clip into the last pixels,
    // so the strip is drawn into a wider scratch picture and only the strip is copied back.
    // Columns are the view's own pixels; the layer may have more pixels per column (layerScale).
    const int width = waveformLayer.getWidth();
    const int height = waveformLayer.getHeight();
    const int columns = static_cast<int> (columnMax.size());
    const auto toLayer = [this] (int column) { return static_cast<int> (std::floor (column * layerScale)); };
    const int first = juce::jlimit (0, width, toLayer (stale.getStart()));
    const int last = juce::jlimit (0, width, static_cast<int> (std::ceil (stale.getEnd() * layerScale)));
    const int from = juce::jmax (0, toLayer (stale.getStart() - kScratchMargin));
    const int to = juce::jmin (width, static_cast<int> (std::ceil ((stale.getEnd() + kScratchMargin) * layerScale)));
    if (last <= first || to <= from)
        return;

    juce::Image scratch (juce::Image::ARGB, to - from, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (scratch);
        g.setOrigin (-from, 0);
        g.addTransform (juce::AffineTransform::scale (layerScale));
        paintWaveform (g, midY, juce::jmax (0, stale.getStart() - kStrokeReach - 1),
                       juce::jmin (columns - 1, stale.getEnd() + kStrokeReach));
    }

    const juce::Image::BitmapData source (scratch, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (waveformLayer, juce::Image::BitmapData::writeOnly);
    const auto bytes = static_cast<size_t> ((last - first) * target.pixelStride);
    for (int y = 0; y < height; ++y)
        std::memcpy (target.getPixelPointer (first, y), source.getPixelPointer (first - from, y), bytes);
}

void DragWaveform::paintWaveform (juce::Graphics& g, float midY, int first, int last)
{
    const int columns = last - first + 1;
    auto yOf = [midY] (float v) { return midY - v * midY * kWaveformScale; };

    juce::Path body;
    juce::Path upper;
    juce::Path lower;
    body.preallocateSpace (3 * (2 * columns + 4));
    upper.preallocateSpace (3 * columns + 2);
    lower.preallocateSpace (3 * columns + 2);

    body.startNewSubPath (static_cast<float> (first), midY);
    for (int x = first; x <= last; ++x)
    {
        const auto point = juce::Point<float> (static_cast<float> (x), yOf (columnMax[static_cast<size_t> (x)]));
        body.lineTo (point);
        if (x == first)
            upper.startNewSubPath (point);
        else
            upper.lineTo (point);
    }
    body.lineTo (static_cast<float> (last), midY);
    for (int x = last; x >= first; --x)
        body.lineTo (static_cast<float> (x), yOf (columnMin[static_cast<size_t> (x)]));
    body.closeSubPath();

    for (int x = first; x <= last; ++x)
    {
        const auto point = juce::Point<float> (static_cast<float> (x), yOf (columnMin[static_cast<size_t> (x)]));
        if (x == first)
            lower.startNewSubPath (point);
        else
            lower.lineTo (point);
    }

    juce::ColourGradient fade (withAlphaByte (green, 0x59), 0.0f, midY, withAlphaByte (green, 0x0f), 0.0f, 0.0f, false);
    fade.addColour (0.5, withAlphaByte (green, 0x59));
    g.setGradientFill (fade);
    g.fillPath (body);

    const juce::PathStrokeType glow (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    const juce::PathStrokeType line (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setColour (withAlphaByte (green, 0x2e));
    g.strokePath (upper, glow);
    g.strokePath (lower, glow);
    g.setColour (withAlphaByte (green, 0xbf));
    g.strokePath (upper, line);
    g.strokePath (lower, line);
}

void DragWaveform::paintPlaceholder (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const float w = static_cast<float> (W);
    const float h = static_cast<float> (H);

    if (audioProcessor.isLiveInput())
    {
        g.setColour (atAlpha (coral, 0.4f + 0.3f * (0.5f + 0.5f * std::sin (pulsePhase))));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawFittedText (juce::String (juce::CharPointer_UTF8 ("LIVE INPUT  \xe2\x80\x94  waiting...")),
                          { 0, H / 2 - 10, W, 20 }, juce::Justification::centred, 1);
        paintLiveHint (g);
        return;
    }

    g.setColour (placeholderFrame);

    constexpr float inset = 8.0f;
    const float right = w - inset;
    const float bottom = h - inset;
    if (right > inset)
    {
        for (const float y : { inset, bottom })
            for (float x = inset; x < right; x += 10.0f)
                g.drawLine (x, y, juce::jmin (x + 6.0f, right), y, 1.0f);
    }
    if (bottom > inset)
    {
        for (const float x : { inset, right })
            for (float y = inset; y < bottom; y += 10.0f)
                g.drawLine (x, y, x, juce::jmin (y + 6.0f, bottom), 1.0f);
    }

    const float cx = 0.5f * w;
    const float cy = 0.5f * h - 12.0f;
    const float heights[] = { 6.0f, 6.0f, 12.0f, 18.0f, 12.0f, 6.0f, 6.0f };
    for (int i = 0; i < 7; ++i)
    {
        const float barX = cx + static_cast<float> (6 * (i - 3));
        g.fillRoundedRectangle (barX - 1.5f, cy - 0.5f * heights[i], 3.0f, heights[i], 1.5f);
    }

    g.setColour (placeholderText);
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText ("DRAG & DROP  or  LOAD", { 0, static_cast<int> (0.5f * h) + 8, W, 16 },
                      juce::Justification::centred, 1);
}

void DragWaveform::paintWriteHead (juce::Graphics& g, float X)
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());

    const float T = juce::jmax (0.0f, X - 0.12f * w);
    fillHorizontalGradient (g, withAlphaByte (coral, 0x00), T, withAlphaByte (coral, 0x22), X, { T, 0.0f, X - T, h });
    fillHorizontalGradient (g, withAlphaByte (coral, 0x00), X - 18.0f, withAlphaByte (coral, 0x38), X,
                            { juce::jmax (0.0f, X - 18.0f), 0.0f, 18.0f, h });
    fillHorizontalGradient (g, withAlphaByte (coral, 0x38), X, withAlphaByte (coral, 0x00), X + 18.0f,
                            { X, 0.0f, juce::jmin (w - X, 18.0f), h });

    g.setColour (atAlpha (coral, 0.75f + 0.25f * std::sin (pulsePhase)));
    g.drawLine (X, 0.0f, X, h, 1.5f);
    juce::Path head;
    head.addTriangle (X - 4.0f, 0.0f, X + 4.0f, 0.0f, X, 6.0f);
    g.fillPath (head);
}

void DragWaveform::paintBadge (juce::Graphics& g, bool frozen)
{
    const auto hue = frozen ? blue : coral;
    const float p = frozen ? 0.9f : 0.75f + 0.25f * std::sin (1.5f * pulsePhase);
    // Clear of the start handle's triangle at the region's default start.
    const juce::Rectangle<float> badge (kHandleTriangle + 6.0f, 5.0f, 62.0f, 17.0f);

    g.setColour (withAlphaByte (hue, 0x26));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (atAlpha (hue, 0.55f * p));
    g.drawRoundedRectangle (badge, 4.0f, 1.0f);
    g.setColour (atAlpha (hue, p));
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawFittedText (frozen ? "FROZEN" : "LIVE", badge.reduced (2.0f, 1.0f).toNearestInt(),
                      juce::Justification::centred, 1);
}

void DragWaveform::paintLiveHint (juce::Graphics& g)
{
    if (liveHint.isEmpty())
        return;

    // A plate across the top, clear of the badge on the left and the logo on the right.
    const juce::Font font (11.0f, juce::Font::bold);
    const float width =
        juce::jmin (static_cast<float> (getWidth()) - 2.0f * 100.0f, font.getStringWidthFloat (liveHint) + 24.0f);
    if (width <= 0.0f)
        return;
    const juce::Rectangle<float> plate (0.5f * (static_cast<float> (getWidth()) - width), 5.0f, width, 18.0f);
    g.setColour (withAlphaByte (juce::Colours::black, 0xd0));
    g.fillRoundedRectangle (plate, 4.0f);
    g.setColour (withAlphaByte (coral, 0xb0));
    g.drawRoundedRectangle (plate, 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (font);
    g.drawFittedText (liveHint, plate.reduced (8.0f, 1.0f).toNearestInt(), juce::Justification::centred, 1);
}

//==============================================================================
void DragWaveform::timerCallback()
{
    const auto requestsBefore = repaintRequests;
    poll();
    if (onPoll)
        onPoll();
    const bool changed = repaintRequests != requestsBefore;
    // An animated frame is painted at once, whatever the rate of the clock that paints the rest.
    if (changed && RepaintClock::replacesFrameworkTimers())
        RepaintClock::paintNow();
    const int interval = changed ? kTimerIntervalMs : std::min (kIdleTimerIntervalMs, 2 * getTimerInterval());
    if (interval != getTimerInterval())
        startTimer (interval);
}

void DragWaveform::poll()
{
    // See readEngine: a busy lock means a rebuild elsewhere; this tick is skipped, the next one reads.
    Drawn now;
    if (! audioProcessor.readSourceView ([this, &now] (const GrainSource::View& view) {
            now.haveStreams = view.haveStreams;
            now.ready = view.haveStreams && view.left.active && view.right.active;
            now.holdsSound = view.holdsSound;
            now.numSamples = view.numSamples;
            if (view.haveStreams && view.numSamples > 0)
            {
                const float w = static_cast<float> (getWidth());
                readOffsetL = view.left.phase / static_cast<float> (view.numSamples) * w;
                readOffsetR = view.right.phase / static_cast<float> (view.numSamples) * w;
                now.left = { view.left.position, juce::roundToInt (readOffsetL), view.left.grainLength };
                now.right = { view.right.position, juce::roundToInt (readOffsetR), view.right.grainLength };
            }
        }))
        return;

    const auto status = audioProcessor.getSourceStatus();
    now.generation = status.generation;
    now.live = status.live;
    now.frozen = status.frozen;
    now.auditioning = status.auditioning;
    now.playPosition = status.auditioning ? status.playPosition : 0;
    now.mono = audioProcessor.isMonoMode();
    now.regionStart = audioProcessor.rawValue (Param::regionStart);
    now.regionEnd = audioProcessor.rawValue (Param::regionEnd);

    if (! now.haveStreams)
    {
        // Nothing to read yet; the placeholder only changes with the live flag.
        if (now.live != drawn.live || ! hasDrawn)
            requestRepaint();
        drawn = now;
        hasDrawn = true;
        return;
    }

    if (now.live)
        waveformDirty = true;

    regionStart = now.regionStart / 100.0f;
    regionEnd = now.regionEnd / 100.0f;

    // The live badge and write head pulse, so a live view keeps moving; anything else is drawn again
    // only when what it shows has changed.
    pulsePhase += kPulseStep;
    if (pulsePhase > juce::MathConstants<float>::twoPi)
        pulsePhase -= juce::MathConstants<float>::twoPi;
    if (now.live || ! hasDrawn || ! (now == drawn))
        requestRepaint();
    drawn = now;
    hasDrawn = true;
}

void DragWaveform::requestRepaint()
{
    ++repaintRequests;
    repaint();
}

//==============================================================================
bool DragWaveform::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (namesAudioFile (path))
            return true;
    return false;
}

void DragWaveform::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        if (! isInterestedInFileDrag (juce::StringArray (path)))
            continue;
        if (onFileDropped)
        {
            onFileDropped (path);
        }
        else
        {
            audioProcessor.loadAudioFile (path);
        }
        waveformDirty = true;
    }
}
