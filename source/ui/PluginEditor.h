#pragma once

#include "ControlHelpers.h"
#include "DragWaveform.h"
#include "GrainLookAndFeel.h"
#include "RepaintClock.h"

#include <juce_audio_processors/juce_audio_processors.h>

class GranulatorAudioProcessor;

// The plug-in window: the header with the preset bar, the waveform panel with the source buttons and
// the five control sections. Owns its controls, their parameter attachments, the waveform view and
// the look-and-feel; holds the processor by reference and outlives none of it.
//
// Threads: message thread only. Parameter changes from other threads reach the controls through the
// attachments; paint() reads parameter values (atomics) and the preset bookkeeping (written only on
// the message thread) without locks. Dialog, menu and file-chooser callbacks run later on the message
// thread and check that the editor still exists.
class GranulatorAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::ChangeListener,
                                       private juce::Value::Listener
{
public:
    explicit GranulatorAudioProcessorEditor (GranulatorAudioProcessor&);
    ~GranulatorAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    // Refills the preset box from the preset list and selects the current preset.
    void refreshPresetComboBox();

    // The actions behind the preset bar and the source buttons.
    void presetChosen();
    void previousPreset();
    void nextPreset();
    void reloadPreset();
    void openSaveDialog();
    void openDeleteDialog();
    void showHelpMenu();
    void openLoadDialog();

    // What happens once a dialog or menu closes; the asynchronous callbacks end up here.
    void saveDialogFinished (int result, const juce::String& typedName);
    void deleteDialogFinished (int result);
    void helpMenuFinished (int itemID);
    void loadDialogFinished (const juce::String& chosenPath);

    // Opens the first user manual found among `locations` in the browser, or says where the manual is (or
    // where it should be) when no browser can be started or none is found.
    void openManual (const juce::Array<juce::File>& locations);
    // Where an installed or built manual may be, in the order they are looked at: the user's own install, the
    // build's install prefix, the usual system prefixes, the source tree this was built from.
    static juce::Array<juce::File> manualLocations();

    // In the Standalone, finds the framework's "mute audio input" switch (null anywhere else). The Standalone
    // target installs it; the editor shows on LIVE when the input is muted and how to unmute it.
    static std::function<juce::Value*()> findStandaloneInputMute;

    juce::PopupMenu createHelpMenu();

    // The window's size as a zoom of its 960 x 570 layout, before any desktop scale the editor makes up
    // for itself (see DesktopScale.h). Setting it clamps to kZoomSteps' range, resizes the window and
    // stores the zoom in the session; zoomChosen also makes it the user's default for new windows.
    float getZoom() const noexcept;
    void setZoom (float zoom);
    void zoomChosen (float zoom);

    static constexpr int kBaseWidth = 960;
    static constexpr int kBaseHeight = 570;
    static constexpr float kZoomSteps[] = { 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f };

    static const juce::String websiteHost;
    static const juce::String websiteURL;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    friend struct EditorInspector; // lets the editor's tests reach the controls

    void initMainUI();
    void initPositionSection();
    void initGrainSection();
    void initScatterSection();
    void initLfoSection();
    void initOutputSection();
    void initSourceButtons();
    void initPresetBar();
    void initTooltips();
    void applySingleOutputChannelRule();
    void initZoom();
    // Another preset became current without the preset bar (the host's program menu, a restored state).
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void initAccessibility();
    // The zoom the window opens at: the session's, or the user's default, or the largest step that fits
    // the screen when that is too large.
    float openingZoom() const;
    // Window pixels per layout pixel.
    float layoutScale() const noexcept;
    // Keeps track of the dialog this editor has just opened, so that it is closed with the editor.
    void rememberOpenDialog();

    void setUpToggle (juce::TextButton& button, std::unique_ptr<ButtonAttachment>& attachment, const juce::String& text,
                      juce::uint32 onColour, Param parameter);
    void setUpCombo (juce::ComboBox& box, juce::Label* label, std::unique_ptr<ComboBoxAttachment>& attachment,
                     const juce::String& caption, int defaultID, Param parameter);
    std::unique_ptr<SliderAttachment> attachSlider (juce::Slider& slider, Param parameter);
    void addKnob (juce::Slider& slider, juce::Label& label);

    void styleEnvDepthKnob (int columnWidth);
    void updateVoiceVariationEnablement();
    void updateModifiedPresetMarker();
    void loadPresetAndRefresh (int index);
    void loadPresetAudio();
    void loadAudioAndRefreshWaveform (const juce::String& path);
    void setLiveSwitchedOff();
    // A file chosen with LOAD or dropped on the waveform: live input goes off (quietly, as the LIVE and
    // FREEZE buttons follow), then the file loads.
    void loadChosenFile (const juce::String& path);

    // The loaded file's path as the processor's state holds it.
    juce::String loadedAudioPath() const;
    // Remembers the file loaded when a preset becomes current; loading another one marks a preset that keeps a
    // file as modified.
    void notePresetSource();
    bool presetDiffersFromSnapshot() const;

    // The hints that follow the processor (BPM without a tempo, the Standalone's muted input), refreshed
    // whenever the waveform view looks at the processor.
    void updateHints();
    void updateBpmHint();
    void updateLiveHint();
    void connectStandaloneInputMute();
    void valueChanged (juce::Value&) override;
    void parentHierarchyChanged() override;

    GrainLookAndFeel lookAndFeel;

    // Paints the process's windows in place of the framework's per-window timers (see RepaintClock.h).
    juce::SharedResourcePointer<RepaintClock> repaintClock;
    RepaintClock::Feed clockFeed{ *repaintClock };

    // Every control sits in here at the layout's own size; the editor scales it by the zoom, so that
    // controls, text and hit areas grow together and everything is drawn at the window's resolution.
    juce::Component content;
    // The desktop's scale that the framework leaves to the editor (1 almost everywhere).
    double desktopFactor = 1.0;

    juce::Slider positionLSlider;
    std::unique_ptr<SliderAttachment> positionLAttachment;
    juce::Label positionLLabel;
    juce::Slider positionRSlider;
    std::unique_ptr<SliderAttachment> positionRAttachment;
    juce::Label positionRLabel;
    juce::Slider spreadSlider;
    std::unique_ptr<SliderAttachment> spreadAttachment;
    juce::Label spreadLabel;
    juce::Slider grainLenSlider;
    std::unique_ptr<SliderAttachment> grainLenAttachment;
    juce::Label grainLenLabel;
    juce::Slider grainPitchSlider;
    std::unique_ptr<SliderAttachment> grainPitchAttachment;
    juce::Label grainPitchLabel;

    juce::TextButton onOffButton;
    std::unique_ptr<ButtonAttachment> onOffAttachment;
    juce::TextButton randomButton;
    std::unique_ptr<ButtonAttachment> randomAttachment;
    juce::TextButton monoButton;
    std::unique_ptr<ButtonAttachment> monoAttachment;
    juce::TextButton linkButton;
    std::unique_ptr<ButtonAttachment> linkAttachment;

    juce::Slider voicesSlider;
    std::unique_ptr<SliderAttachment> voicesAttachment;
    juce::Label voicesLabel;
    juce::Slider deltaPosSlider;
    std::unique_ptr<SliderAttachment> deltaPosAttachment;
    juce::Label deltaPosLabel;
    juce::Slider deltaLenSlider;
    std::unique_ptr<SliderAttachment> deltaLenAttachment;
    juce::Label deltaLenLabel;
    juce::Slider deltaPitchSlider;
    std::unique_ptr<SliderAttachment> deltaPitchAttachment;
    juce::Label deltaPitchLabel;

    juce::TextButton playFileButton{ "Play file" };

    // A source button that lets presses within reach of a region handle through to the waveform below.
    struct SourceButton : juce::TextButton
    {
        std::function<bool (juce::Point<int>)> passThrough;
        bool hitTest (int x, int y) override
        {
            return ! (passThrough && passThrough (getBounds().getPosition() + juce::Point<int> (x, y)));
        }
    };

    std::vector<juce::Component::SafePointer<juce::Component>> openDialogs;

    SourceButton loadButton;
    std::unique_ptr<juce::FileChooser> fileChooser;

    SourceButton liveButton;
    SourceButton freezeButton;

    juce::Slider dryWetSlider;
    std::unique_ptr<SliderAttachment> dryWetAttachment;
    juce::Label dryWetLabel;

    juce::ComboBox windowTypeBox;
    std::unique_ptr<ComboBoxAttachment> windowTypeAttachment;
    juce::Label windowTypeLabel;

    juce::ComboBox pitchQuantizeBox;
    std::unique_ptr<ComboBoxAttachment> pitchQuantizeAttachment;
    juce::Label pitchQuantizeLabel;
    juce::Slider densitySlider;
    std::unique_ptr<SliderAttachment> densityAttachment;
    juce::Label densityLabel;
    juce::Slider feedbackSlider;
    std::unique_ptr<SliderAttachment> feedbackAttachment;
    juce::Label feedbackLabel;

    juce::Slider reverseChanceSlider;
    std::unique_ptr<SliderAttachment> reverseChanceAttachment;
    juce::Label reverseChanceLabel;
    juce::Slider outputGainSlider;
    std::unique_ptr<SliderAttachment> outputGainAttachment;
    juce::Label outputGainLabel;
    juce::Slider lfoRateSlider;
    std::unique_ptr<SliderAttachment> lfoRateAttachment;
    juce::Label lfoRateLabel;
    juce::Slider lfoDepthSlider;
    std::unique_ptr<SliderAttachment> lfoDepthAttachment;
    juce::Label lfoDepthLabel;

    juce::ComboBox lfoTargetBox;
    std::unique_ptr<ComboBoxAttachment> lfoTargetAttachment;
    juce::Label lfoTargetLabel;
    juce::ComboBox lfoShapeBox;
    std::unique_ptr<ComboBoxAttachment> lfoShapeAttachment;
    juce::Label lfoShapeLabel;

    juce::TextButton lfoOnButton;
    std::unique_ptr<ButtonAttachment> lfoOnAttachment;
    juce::TextButton bpmSyncButton;
    std::unique_ptr<ButtonAttachment> bpmSyncAttachment;
    // Under LENGTH while BPM is on: the tempo followed and the length that plays, or that none has come.
    HintText bpmHint;

    juce::ComboBox bpmDivBox;
    std::unique_ptr<ComboBoxAttachment> bpmDivAttachment;
    juce::Label bpmDivLabel;

    juce::Slider panScatterSlider;
    std::unique_ptr<SliderAttachment> panScatterAttachment;
    juce::Label panScatterLabel;

    juce::TextButton envFollowButton;
    std::unique_ptr<ButtonAttachment> envFollowAttachment;

    juce::Slider envDepthSlider;
    std::unique_ptr<SliderAttachment> envDepthAttachment;

    juce::ComboBox envTargetBox;
    std::unique_ptr<ComboBoxAttachment> envTargetAttachment;

    // Made while the pointer is over the editor and dropped when it leaves: a tooltip window polls the
    // mouse on two timers, which an idle window should not pay for.
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    juce::TextButton menuButton;

    juce::TextButton prevPresetButton{ "<" };
    juce::TextButton nextPresetButton{ ">" };
    juce::TextButton savePresetButton{ "Save" };
    juce::TextButton deletePresetButton{ "Del" };
    juce::TextButton reloadPresetButton{ "Reset" };

    juce::ComboBox presetCombo;

    GranulatorAudioProcessor& audioProcessor;

    DragWaveform waveform;
    juce::ImageComponent logo;
    juce::HyperlinkButton footerLink;

    // The file that was loaded when the current preset became current.
    juce::String presetSource;
    // The Standalone's input mute switch, when this editor runs there.
    juce::Value standaloneInputMuted;
    bool standaloneInputMuteConnected = false;
    // Starts the browser on the manual; false when none can be started. Tests put their own in.
    std::function<bool (const juce::URL&)> launchBrowser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranulatorAudioProcessorEditor)
};
