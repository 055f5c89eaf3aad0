#pragma once

#include "DragWaveform.h"
#include "GrainLookAndFeel.h"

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
class GranulatorAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::ChangeListener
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

    GrainLookAndFeel lookAndFeel;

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GranulatorAudioProcessorEditor)
};
