#pragma once

#include "processor/GrainSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class GranulatorAudioProcessor;

// The waveform panel: draws the grain source (a loaded file or the live capture ring) with the
// playable region, the two banks' positions, grain lengths and read offsets, the capture write head
// and the audition cursor; lets the user drag the two region handles and drop audio files.
//
// Threads: message thread only. It polls the processor every 30 ms and repaints. The banks and the
// source buffer may be rebuilt on other threads (host preparation, voice-count changes) under the
// processor's rebuild lock, so every read of them goes through the processor's source view, which takes
// that lock only if it is free; when it is busy the view keeps what it read last instead of waiting.
class DragWaveform : public juce::Component,
                     public juce::FileDragAndDropTarget,
                     public juce::Timer,
                     public juce::SettableTooltipClient
{
public:
    explicit DragWaveform (GranulatorAudioProcessor&);
    ~DragWaveform() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // Polls the processor: every 30 ms while what the view shows changes, less and less often while it
    // stays still.
    void timerCallback() override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Where the region's handles are, in this view's pixels, and which handle a press at a point of this
    // view grabs: its line (within reach on either side) or either of its triangles. The editor uses these
    // to draw the handles over the source buttons and let a press on a handle win. Being in the view's own
    // pixels, the grab area scales with the editor's zoom.
    enum class Handle
    {
        none,
        start,
        end
    };
    float handleX (bool start) const noexcept;
    Handle handleAt (juce::Point<float> point) const noexcept;
    static void drawHandle (juce::Graphics& g, float x, float direction, float height);

    // A dropped audio file goes here when it is set (the editor switches live input off first, as LOAD
    // does); without it the view loads the file itself.
    std::function<void (const juce::String& path)> onFileDropped;
    // Called after every look at the processor, so that the editor's hints follow it without a timer of
    // their own.
    std::function<void()> onPoll;

    // A line shown over the view while live input is on (the Standalone's muted input says so here).
    void setLiveHint (const juce::String& text);

    // The grain length the left bank's first stream plays now, in milliseconds, as last read; 0 while no
    // source plays.
    float playingGrainLength() const noexcept
    {
        return drawn.ready && (drawn.holdsSound || drawn.live) ? drawn.left.grainLength : 0.0f;
    }

    // How often the timer asked for a repaint; an idle view asks for none.
    int getRepaintRequests() const noexcept { return repaintRequests; }

private:
    // What paint needs of the engine, copied under the rebuild lock so that a frame drawn while
    // another thread rebuilds can show the previous state.
    struct StreamView
    {
        int position = 0;
        int bufferLength = 0;
        float grainLength = 0.0f;
    };

    struct EngineView
    {
        bool ready = false;
        bool holdsSound = false;
        int numSamples = 0;
        double sampleRate = 0.0;
        StreamView left, right;
    };

    // What the column cache was last built from.
    struct ScanState
    {
        bool valid = false;
        uint32_t generation = 0;
        int width = 0;
        int length = 0;
        int64_t written = 0;
        int writePosition = 0;
    };

    bool readEngine();
    void requestRepaint();
    void poll();
    juce::RangedAudioParameter* draggedParameter() const;
    void rebuildColumns (int width, const GrainSource::View& view);
    void scanColumn (int column, int width, const float* samples, int n);
    void rescanSamples (int first, int end, int width, const float* samples, int n);
    void markChangedColumns (const std::vector<float>& previousMin, const std::vector<float>& previousMax);
    void redrawColumns (juce::Range<int> stale, float midY);
    void paintWaveform (juce::Graphics&, float midY, int firstColumn, int lastColumn);
    void paintPlaceholder (juce::Graphics&);
    void paintWriteHead (juce::Graphics&, float x);
    void paintBadge (juce::Graphics&, bool frozen);
    void paintLiveHint (juce::Graphics&);

    std::vector<float> columnMin;
    std::vector<float> columnMax;

public:
    bool waveformDirty = true; // written: this view and the editor after its own loads (message thread)

private:
    float pulsePhase = 0.0f;
    float readOffsetL = 0.0f;
    float readOffsetR = 0.0f;
    float regionStart = 0.0f;
    float regionEnd = 1.0f;
    bool draggingStart = false;
    bool draggingEnd = false;
    juce::String liveHint;
    GranulatorAudioProcessor& audioProcessor;
    EngineView engine;
    ScanState scanned;
    juce::Image waveformLayer; // body and outlines of the current columns
    bool layerValid = false;
    float layerScale = 1.0f;       // layer pixels per view pixel
    juce::Range<int> staleColumns; // columns of the layer to redraw at the next paint

    // What the last frame showed; the timer repaints only when this changes (or while live).
    struct DrawnStream
    {
        int position = 0, readOffset = 0;
        float grainLength = 0.0f;
        bool operator== (const DrawnStream& o) const
        {
            return position == o.position && readOffset == o.readOffset && grainLength == o.grainLength;
        }
    };
    struct Drawn
    {
        bool haveStreams = false, ready = false, holdsSound = false, live = false, frozen = false, auditioning = false,
             mono = false;
        int numSamples = 0, playPosition = 0;
        uint32_t generation = 0;
        float regionStart = 0.0f, regionEnd = 0.0f;
        DrawnStream left, right;
        bool operator== (const Drawn& o) const
        {
            return haveStreams == o.haveStreams && ready == o.ready && holdsSound == o.holdsSound && live == o.live &&
                   frozen == o.frozen && auditioning == o.auditioning && mono == o.mono && numSamples == o.numSamples &&
                   playPosition == o.playPosition && generation == o.generation && regionStart == o.regionStart &&
                   regionEnd == o.regionEnd && left == o.left && right == o.right;
        }
    };
    Drawn drawn;
    bool hasDrawn = false;
    int repaintRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragWaveform)
};
