/*
 * Builds and runs the granulator's plug-in window: a fixed 960-wide layout of a preset bar, a
 * waveform view and five coloured sections of knobs, toggles and combo boxes, each attached to a
 * processor parameter, drawn inside `content` and scaled as a whole by one transform. The
 * constructor builds the controls first, then focus order and titles (which read the captions set
 * up before), then zoom, whose size change runs `resized`. Preset work goes through the
 * processor's preset manager, which broadcasts changes back to `changeListenerCallback`. Each
 * paint refreshes the enabled state of the voice variations and the preset's modified marker.
 * Dialogs and menus answer through SafePointer callbacks, and the destructor closes the ones still
 * open before its look-and-feel goes.
 */
#include "PluginEditor.h"

#include "ControlHelpers.h"
#include "DesktopScale.h"
#include "RepaintClock.h"
#include "io/AudioFileDecoder.h"
#include "presets/PresetActions.h"
#include "presets/UserSettings.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

namespace
{
    // The layout's own size: everything below is placed and drawn in these units and then scaled
    // by the content transform.
    constexpr int kEditorWidth = GranulatorAudioProcessorEditor::kBaseWidth;
    constexpr int kEditorHeight = GranulatorAudioProcessorEditor::kBaseHeight;
    // Menu item IDs of the zoom steps: this plus the percentage.
    constexpr int kZoomMenuBase = 1000;
    // `setZoom` clamps to the first and last steps and `openingZoom` picks among the steps, so the
    // two ends must match the limits the settings clamp to, or a stored zoom could fall outside
    // the menu.
    static_assert (
        GranulatorAudioProcessorEditor::kZoomSteps[0] == UserSettings::kMinimumZoom &&
            GranulatorAudioProcessorEditor::kZoomSteps[std::size (GranulatorAudioProcessorEditor::kZoomSteps) - 1] ==
                UserSettings::kMaximumZoom,
        "the menu's steps span the zoom a session or the settings may hold");
    // Header and waveform bands in layout pixels: the header rule is drawn at y = 30, the waveform
    // box starts one pixel below it, and the sections start at 210, below the waveform's bottom at
    // 205.
    constexpr int kHeaderHeight = 30;
    constexpr int kWaveformTop = 31;
    constexpr int kWaveformHeight = 174;
    constexpr int kSectionTop = 210;
    constexpr float kSectionCorner = 6.0f;

    // Value boxes take their whole cell, so a value and its unit fit at every value of the range
    // ("2000.00 ms", "200.00 %"): a knob column is (960 - 30) / 5 / 2 - 6 wide, a variation column a third
    // of the section less its gaps.
    constexpr int kKnobValueWidth = 87;
    // For a 960-wide layout the SCATTER section is 186 wide, so a variation column pitch is (186 -
    // 8) / 3 = 59 and its cell 59 - 2 = 57 wide, which is this box width.
    constexpr int kVariationValueWidth = 57;
    constexpr int kDensityValueWidth = 74;
    constexpr int kTooltipDelayMs = 600;

    // A normalised value further than this from the preset's snapshot marks the preset as modified.
    constexpr float kModifiedTolerance = 1.0e-6f;

    // The window's palette; each section has one of the five strong colours, and its controls use
    // it or a translucent form of it.
    const juce::Colour kWindowBackground{ 0xff0d0d0d };
    const juce::Colour kHeaderBackground{ 0xff1a1a1a };
    const juce::Colour kRule{ 0xff2a2a2a };
    const juce::Colour kSectionFill{ 0xff141414 };
    const juce::Colour kCoral{ 0xffe05a4a };
    const juce::Colour kAmber{ 0xfff5a623 };
    const juce::Colour kGreen{ 0xff4cd964 };
    const juce::Colour kPurple{ 0xffbf5af2 };
    const juce::Colour kBlue{ 0xff0a84ff };
    const juce::Colour kTitleSecondWord{ 0xe0ffffff };
    const juce::Colour kPanelCaption{ 0xff48484a };
    const juce::Colour kFooterText{ 0xff636366 };
    const juce::Colour kSidechainText{ 0xa6bf5af2 };
    const juce::Colour kLfoTint{ 0x0abf5af2 };
    const juce::Colour kLiveOn{ 0xff8b1a1a };
    const juce::Colour kFreezeOn{ 0xff1a3d5c };

    // One section panel as `paint` draws it: its caption and its accent colour.
    struct Section
    {
        const char* title;
        juce::Colour colour;
    };

    // Drawn left to right in this order; `paint` indexes these five entries by the section number.
    const Section kSections[] = {
        { "POSITION", kCoral }, { "GRAIN", kAmber }, { "SCATTER", kGreen }, { "LFO", kPurple }, { "OUTPUT", kBlue }
    };

    // Shown as the preset's name when the preset manager has no current name: in the modified
    // marker, the save dialog's field and the delete question.
    const juce::String kUnsavedName{ "-- unsaved --" };

    // The BPM button's tooltip when sync is off; `updateBpmHint` extends it or swaps it for the
    // waiting text when sync is on.
    const char* const kBpmTooltip = "BPM - sync grain length to host tempo";
    const char* const kBpmWaitingTooltip =
        "BPM - waiting for a tempo from the host: until one arrives, LENGTH sets the grain length (a "
        "Standalone has no tempo to give)";
    const char* const kLiveTooltip = "LIVE - capture live audio input as the grain source";
    // The Standalone's muted input: its window shows a bar with a "Settings..." button above the editor.
    const char* const kUnmuteSteps =
        "click Settings... on the bar above (or Options > Audio/MIDI Settings...) and untick \"Mute audio input\"";

    // The user manual below a data folder ("share"), as the installs lay it out.
    const char* const kManualBelowData = "doc/motekiln2/manual/index.html";

    // A tempo as a musician writes it: 120, 92.5.
    juce::String tempoText (double bpm)
    {
        // Rounds to one decimal first, so 92.46 becomes 92.5 and is shown as "92.5", while 119.97
        // becomes 120.0, equals its floor and is shown as "120" with no decimals.
        const auto rounded = std::round (bpm * 10.0) / 10.0;
        return rounded == std::floor (rounded) ? juce::String (static_cast<int> (rounded)) : juce::String (rounded, 1);
    }

    // What the save dialog says under the name field about the name the preset will be stored under: nothing
    // when it is the typed name, the cleaned (or shortened) name, or why nothing would be saved.
    juce::String storedNamePreview (const juce::String& typed)
    {
        // The trimmed name is what an unchanged cleaned name is compared with, so leading or
        // trailing spaces alone give no preview text.
        const auto trimmed = typed.trim();
        const auto stored = cleanPresetName (typed);
        // An empty cleaned name disables Save too (see `updatePreview`); the message tells an
        // empty field from one whose characters were all dropped.
        if (stored.isEmpty())
            return trimmed.isEmpty() ? "Type a name to save the preset under."
                                     : "This name has nothing a file name can keep: type another.";
        if (stored == trimmed)
            return {};

        // Cleaning swaps characters one for one and drops dots and spaces at the ends; anything shorter was cut.
        const bool shortened =
            stored.length() < trimmed.trimCharactersAtStart (". ").trimCharactersAtEnd (". ").length();
        const juce::String ellipsis = juce::String::charToString (0x2026);
        // A shortened name longer than this is shown as the ellipsis plus its last 40 characters,
        // so the preview keeps to its two lines.
        constexpr int kShownTail = 40;
        return juce::String (shortened ? "Too long for a file name; saved as:" : "Saved as:") + "\n" +
               (shortened && stored.length() > kShownTail ? ellipsis + stored.getLastCharacters (kShownTail) : stored);
    }

    // The save dialog: the name field with, under it, how the name will be stored.
    class SavePresetDialog : public juce::AlertWindow
    {
    public:
        // Result 1 is Save (also on Return) and 0 is Cancel; `saveDialogFinished` acts only on 1.
        explicit SavePresetDialog (const juce::String& name)
            : AlertWindow ("Save Preset", "Enter preset name:", juce::MessageBoxIconType::NoIcon)
        {
            addTextEditor ("name", name, "Name:", false);
            // The preview is a member added as a custom component, sized here before the window
            // lays itself out; `resized` widens it to 80 % of the window.
            preview.setStyle (juce::Font (12.0f), juce::Colour (0xfff5a623), juce::Justification::centredLeft);
            preview.setSize (280, 32);
            addCustomComponent (&preview);
            addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
            addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

            // The look-and-feel draws title and message itself; the window's own accessibility label would
            // otherwise show the same text a second time, as the message boxes' windows do not.
            for (auto* child : getChildren())
                if (dynamic_cast<juce::Label*> (child) != nullptr)
                    child->setVisible (false);

            // The preview and the Save button's state are computed once here so that the offered
            // name is judged before any typing.
            if (auto* field = getTextEditor ("name"))
            {
                // First in the Tab order, before the buttons.
                field->setExplicitFocusOrder (1);
                field->onTextChange = [this] { updatePreview(); };
            }
            updatePreview();
        }

        // The preview is a member, destroyed before the AlertWindow base: taking it out of the
        // window first leaves the base without a child that no longer exists.
        ~SavePresetDialog() override { removeChildComponent (&preview); }

        // Puts the cursor in the name field with the whole name selected, so that typing replaces it.
        void focusName()
        {
            // Called after `enterModalState`, which is when the field can take the keyboard focus.
            if (auto* field = getTextEditor ("name"))
            {
                field->grabKeyboardFocus();
                field->selectAll();
            }
        }

        // The base lays out the window first; then only the preview's width follows the window,
        // its height kept at 32.
        void resized() override
        {
            AlertWindow::resized();
            preview.setSize (proportionOfWidth (0.8f), preview.getHeight());
        }

    private:
        // Runs on every keystroke: the preview text and the Save button both follow the cleaned
        // form of what is typed, so Save stays greyed while nothing storable is in the field.
        void updatePreview()
        {
            const auto typed = getTextEditorContents ("name");
            preview.setText (storedNamePreview (typed));
            for (auto* child : getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child);
                    button != nullptr && button->getButtonText() == "Save")
                    button->setEnabled (cleanPresetName (typed).isNotEmpty());
        }

        HintText preview;
    };

    // Whether a program that opens web pages can be started. The framework hands a page to xdg-open (or one
    // of a few browsers) through a shell and cannot tell whether any of them ran, so look for one first.
    bool canOpenWebPages()
    {
#if JUCE_LINUX || JUCE_BSD
        // When PATH is unset the usual system folders are searched instead.
        const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
        // Each program is tried in every PATH folder; empty and relative folder entries are
        // skipped, so only absolute locations count as found.
        for (const auto* program : { "xdg-open", "x-www-browser", "firefox", "google-chrome", "chromium-browser",
                                     "chromium", "konqueror", "opera" })
            for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
                if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder) &&
                    juce::File (folder).getChildFile (program).existsAsFile())
                    return true;
        // Reached when no listed program is on the path; the Debian-style alternatives entry for
        // the browser still counts.
        return juce::File ("/etc/alternatives/x-www-browser").existsAsFile();
#else
        // On other platforms the framework's launch call is left to say whether it worked.
        return true;
#endif
    }

    // Width of the glyphs' bounding box when the text is laid out on one line.
    int glyphWidth (const juce::Font& font, const juce::String& text)
    {
        // The width of the laid-out glyphs, which `paint` uses to set "KILN" right after "MOTE"
        // and the "2" after both.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return (int)glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    // A caption above its control, both in one column.
    void placeCaptioned (juce::Label& caption, juce::Component& control, int x, int captionY, int width, int controlY,
                         int controlHeight)
    {
        // Captions are always 14 high; the control's top is passed separately, normally 14 below
        // the caption.
        caption.setBounds (x, captionY, width, 14);
        control.setBounds (x, controlY, width, controlHeight);
    }
} // namespace

// The host name is the text of the help menu's website item and ends the About box; the full URL
// backs the footer link and that menu item.
const juce::String GranulatorAudioProcessorEditor::websiteHost{ "velkaro.example.org" };
const juce::String GranulatorAudioProcessorEditor::websiteURL{ "https://velkaro.example.org" };
// Empty unless assigned from outside the editor; `connectStandaloneInputMute` checks it before
// calling and does nothing while it is empty or returns null.
std::function<juce::Value*()> GranulatorAudioProcessorEditor::findStandaloneInputMute;

GranulatorAudioProcessorEditor::GranulatorAudioProcessorEditor (GranulatorAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p), waveform (p),
      footerLink ("MoteKiln2 by Brannoch / Velkaro", juce::URL (websiteURL))
{
    // Set before any child is built, so every control takes this look from its parent.
    setLookAndFeel (&lookAndFeel);
    // Windows without a parent (message boxes, dialogs) take their look from the default.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // All controls live in `content`, which holds the unscaled layout; the editor itself only
    // fills the background and carries the transform.
    addAndMakeVisible (content);
    initMainUI();
    // Must follow `initMainUI`: the accessible titles are read from the captions the section
    // set-ups have just written.
    initAccessibility();
    // Last of the set-up steps because sizing the window runs `resized`, which places every
    // control built above.
    initZoom();
    // Preset saves, loads and deletions made through the manager reach `changeListenerCallback`;
    // removed again in the destructor.
    audioProcessor.getPresetChanges().addChangeListener (this);
    // The pointer's work over the editor and parameter changes keep the repaint clock at the display's rate.
    addMouseListener (&clockFeed, true);
    audioProcessor.addListener (&clockFeed);
    // Stored as a function member so `openManual` can be driven with another launcher; on Linux
    // and BSD it fails at once when no browser program is found.
    launchBrowser = [] (const juce::URL& page) { return canOpenWebPages() && page.launchInDefaultBrowser(); };
    // The loaded file at opening is the baseline the modified marker compares against.
    notePresetSource();
    // The Standalone's window may not exist yet; `parentHierarchyChanged` tries again.
    connectStandaloneInputMute();
    // Gives the BPM hint and the preset marker their state before the first poll of the waveform.
    updateHints();
    // Every child's pointer movements reach mouseEnter and mouseExit here too.
    addMouseListener (this, true);
}

// The tooltip window is made only while the pointer is over the editor and dropped when it leaves,
// with the 600 ms delay before a tip shows.
void GranulatorAudioProcessorEditor::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, kTooltipDelayMs);
}

void GranulatorAudioProcessorEditor::mouseExit (const juce::MouseEvent& event)
{
    // Leaving one control for another is not leaving the editor.
    if (! getLocalBounds().contains (event.getEventRelativeTo (this).getPosition()))
        tooltipWindow.reset();
}

// Order matters: listeners go first so no callback reaches a half-destroyed editor, then open
// menus and dialogs, and only then the look-and-feel they draw with.
GranulatorAudioProcessorEditor::~GranulatorAudioProcessorEditor()
{
    audioProcessor.getPresetChanges().removeChangeListener (this);
    audioProcessor.removeListener (&clockFeed);
    removeMouseListener (&clockFeed);
    // Menus and dialogs this editor opened draw with its look-and-feel: close them before it goes.
    juce::PopupMenu::dismissAllActiveMenus();
    // The SafePointers are null for dialogs that have already closed themselves, and deleting null
    // does nothing.
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();

    // Another instance's editor may have made its own look-and-feel the default since; leave that one.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Cleared last, after every window that may still refer to it.
    setLookAndFeel (nullptr);
}

// Records whichever modal component is on top when called, so it must come straight after a dialog
// or message box has been shown; entries for dialogs already closed are pruned first, so the list
// does not grow with every dialog.
void GranulatorAudioProcessorEditor::rememberOpenDialog()
{
    openDialogs.erase (
        std::remove_if (openDialogs.begin(), openDialogs.end(),
                        [] (const juce::Component::SafePointer<juce::Component>& d) { return d == nullptr; }),
        openDialogs.end());
    if (auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0))
        openDialogs.emplace_back (dialog);
}

//==============================================================================
void GranulatorAudioProcessorEditor::initMainUI()
{
    // A logo that cannot be decoded leaves the image component empty but still placed.
    auto image = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
    if (image.isValid())
        logo.setImage (image, juce::RectanglePlacement::stretchToFit);
    content.addAndMakeVisible (logo);

    footerLink.setColour (juce::HyperlinkButton::textColourId, kFooterText);
    // Right-aligned in its box, so it ends at the window's right margin whatever the text width.
    footerLink.setFont (juce::Font (9.0f), false, juce::Justification::centredRight);
    content.addAndMakeVisible (footerLink);

    content.addAndMakeVisible (waveform);

    // Each section set-up gives its controls a style, caption, attachment and place in `content`;
    // the layout itself comes later, in `resized`.
    initPositionSection();
    initGrainSection();
    initScatterSection();
    initLfoSection();
    initOutputSection();

    initSourceButtons();
    initPresetBar();
    // Fills the preset list before anything asks for the selected preset.
    refreshPresetComboBox();
    initTooltips();
    // Last, because it forces the Mono, Link and Spread parameters and disables their controls,
    // which the position section has just set up.
    applySingleOutputChannelRule();
}

std::unique_ptr<GranulatorAudioProcessorEditor::SliderAttachment>
GranulatorAudioProcessorEditor::attachSlider (juce::Slider& slider, Param parameter)
{
    // The attachment makes the knob follow the parameter both ways; it is returned for the caller
    // to keep, and the knob stays attached only while that pointer lives.
    auto attachment = std::make_unique<SliderAttachment> (audioProcessor.getParameterTree(), idOf (parameter), slider);
    // Typed text is read with its unit ("1 s", "2 kHz", "50 %"); text that is no value leaves the knob alone.
    const auto& row = spec (parameter);
    // Replaces the slider's own parser with the parameter's: an entry that `parseText` cannot read
    // falls back to the knob's current value, so the knob does not move.
    slider.valueFromTextFunction = [&slider, &row] (const juce::String& text) {
        return static_cast<double> (row.parseText (text).value_or (static_cast<float> (slider.getValue())));
    };
    return attachment;
}

// Slider and caption both go into `content`, where the scale transform applies to them.
void GranulatorAudioProcessorEditor::addKnob (juce::Slider& slider, juce::Label& label)
{
    content.addAndMakeVisible (slider);
    content.addAndMakeVisible (label);
}

void GranulatorAudioProcessorEditor::setUpToggle (juce::TextButton& button,
                                                  std::unique_ptr<ButtonAttachment>& attachment,
                                                  const juce::String& text, juce::uint32 onColour, Param parameter)
{
    // Every toggle flips its own state on click; the parameter attachment then keeps that state
    // and the parameter in step.
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
    attachment = std::make_unique<ButtonAttachment> (audioProcessor.getParameterTree(), idOf (parameter), button);
    content.addAndMakeVisible (button);
}

void GranulatorAudioProcessorEditor::setUpCombo (juce::ComboBox& box, juce::Label* label,
                                                 std::unique_ptr<ComboBoxAttachment>& attachment,
                                                 const juce::String& caption, int defaultID, Param parameter)
{
    // A null label means a box without a caption, as the envelope target box is styled.
    if (label != nullptr)
        styleCombo (box, *label, caption);
    else
        styleComboBox (box);

    // Item IDs start at 1 in the order of the parameter's choices, so ID n is choice n - 1.
    box.addItemList (spec (parameter).choiceLabels(), 1);
    // The default is shown until the attachment, made next, selects the parameter's current
    // choice.
    box.setSelectedId (defaultID, juce::dontSendNotification);
    attachment = std::make_unique<ComboBoxAttachment> (audioProcessor.getParameterTree(), idOf (parameter), box);
    content.addAndMakeVisible (box);

    if (label != nullptr)
        content.addAndMakeVisible (label);
}

void GranulatorAudioProcessorEditor::initPositionSection()
{
    // Every knob follows the same three steps: style and range from the parameter's spec, the
    // attachment, then adding it to the layout.
    setupRotary (positionLSlider, positionLLabel, "POS L", spec (Param::positionL), kCoral, kKnobValueWidth);
    positionLAttachment = attachSlider (positionLSlider, Param::positionL);
    addKnob (positionLSlider, positionLLabel);

    setupRotary (positionRSlider, positionRLabel, "POS R", spec (Param::positionR), kCoral, kKnobValueWidth);
    positionRAttachment = attachSlider (positionRSlider, Param::positionR);
    addKnob (positionRSlider, positionRLabel);

    setupRotary (spreadSlider, spreadLabel, "SPREAD", spec (Param::spread), juce::Colour (0xb2e05a4a), kKnobValueWidth);
    spreadAttachment = attachSlider (spreadSlider, Param::spread);
    addKnob (spreadSlider, spreadLabel);

    setUpToggle (linkButton, linkAttachment, "Link", 0xcce05a4a, Param::link);
    setUpToggle (monoButton, monoAttachment, "Mono", 0xcce05a4a, Param::mono);

    // Set after the attachment so that it runs on later changes only, clicks and parameter changes alike.
    monoButton.onClick = [this] {
        // Mono makes Spread and Link meaningless, so they are greyed while it is on.
        const bool enabled = ! monoButton.getToggleState();
        linkButton.setEnabled (enabled);
        spreadSlider.setEnabled (enabled);
        spreadLabel.setEnabled (enabled);
    };
    // The same rule holds when the editor opens with Mono already on.
    monoButton.onClick();
}

void GranulatorAudioProcessorEditor::initGrainSection()
{
    setupRotary (grainLenSlider, grainLenLabel, "LENGTH", spec (Param::grainLen), kAmber, kKnobValueWidth);
    grainLenAttachment = attachSlider (grainLenSlider, Param::grainLen);
    addKnob (grainLenSlider, grainLenLabel);

    setupRotary (grainPitchSlider, grainPitchLabel, "PITCH", spec (Param::grainPitch), kAmber, kKnobValueWidth);
    grainPitchAttachment = attachSlider (grainPitchSlider, Param::grainPitch);
    addKnob (grainPitchSlider, grainPitchLabel);

    setupRotary (reverseChanceSlider, reverseChanceLabel, "REVERSE", spec (Param::reverseChance),
                 juce::Colour (0xb2f5a623), kKnobValueWidth);
    reverseChanceAttachment = attachSlider (reverseChanceSlider, Param::reverseChance);
    addKnob (reverseChanceSlider, reverseChanceLabel);

    // The default choice ID 1 shows until the attachment selects the parameter's value.
    setUpCombo (windowTypeBox, &windowTypeLabel, windowTypeAttachment, "WINDOW", 1, Param::windowType);

    setUpToggle (bpmSyncButton, bpmSyncAttachment, "BPM", 0xccf5a623, Param::bpmSync);
    // Runs on clicks and on changes through the attachment alike.
    bpmSyncButton.onClick = [this] { updateBpmHint(); };
    bpmHint.setStyle (juce::Font (10.0f), kAmber.withAlpha (0.85f), juce::Justification::centredTop);
    // Added hidden; `updateBpmHint` decides its visibility.
    content.addChildComponent (bpmHint);

    // Default ID 4 is the fourth division choice, shown only until the attachment reads the
    // parameter.
    setUpCombo (bpmDivBox, &bpmDivLabel, bpmDivAttachment, "DIVISION", 4, Param::bpmDiv);

    setUpCombo (pitchQuantizeBox, &pitchQuantizeLabel, pitchQuantizeAttachment, "SCALE", 1, Param::pitchQuantize);
}

void GranulatorAudioProcessorEditor::initScatterSection()
{
    setupRotary (voicesSlider, voicesLabel, "VOICES", spec (Param::voices), kGreen, kKnobValueWidth);
    voicesAttachment = attachSlider (voicesSlider, Param::voices);
    addKnob (voicesSlider, voicesLabel);

    // The translucent green marks the variation controls apart from VOICES, which has the full
    // colour.
    const juce::Colour variation{ 0xb24cd964 };

    setupRotary (panScatterSlider, panScatterLabel, "PAN VAR", spec (Param::panScatter), variation, kKnobValueWidth);
    panScatterAttachment = attachSlider (panScatterSlider, Param::panScatter);
    addKnob (panScatterSlider, panScatterLabel);

    // These three get narrower value boxes, since their columns are a third of the section rather
    // than a half.
    setupRotary (deltaPosSlider, deltaPosLabel, "POS VAR", spec (Param::deltaPos), variation, kVariationValueWidth);
    setupRotary (deltaLenSlider, deltaLenLabel, "LEN VAR", spec (Param::deltaLen), variation, kVariationValueWidth);
    setupRotary (deltaPitchSlider, deltaPitchLabel, "PCH VAR", spec (Param::deltaPitch), variation,
                 kVariationValueWidth);
    deltaPosAttachment = attachSlider (deltaPosSlider, Param::deltaPos);
    deltaLenAttachment = attachSlider (deltaLenSlider, Param::deltaLen);
    deltaPitchAttachment = attachSlider (deltaPitchSlider, Param::deltaPitch);
    addKnob (deltaPosSlider, deltaPosLabel);
    addKnob (deltaLenSlider, deltaLenLabel);
    addKnob (deltaPitchSlider, deltaPitchLabel);

    // Density is a slider across the section, under the variations.
    setupRotary (densitySlider, densityLabel, "DENSITY", spec (Param::density), variation, kKnobValueWidth);
    // Styled first as a rotary so it gets its caption, range and colours, then turned into a
    // horizontal bar with its value box on the right.
    densitySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    densitySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, kDensityValueWidth, 18);
    densitySlider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff2c2c2e));
    densitySlider.setColour (juce::Slider::trackColourId, variation);
    densitySlider.setColour (juce::Slider::thumbColourId, kGreen);
    densityLabel.setJustificationType (juce::Justification::centredLeft);
    densityAttachment = attachSlider (densitySlider, Param::density);
    addKnob (densitySlider, densityLabel);
}

void GranulatorAudioProcessorEditor::initLfoSection()
{
    setUpToggle (lfoOnButton, lfoOnAttachment, "LFO ON", 0xd9bf5af2, Param::lfoOn);

    setupRotary (lfoRateSlider, lfoRateLabel, "RATE", spec (Param::lfoRate), kPurple, kKnobValueWidth);
    // Set after `setupRotary` so that the range is in place when the skew is applied; the `false`
    // keeps the skew one-sided from the minimum.
    lfoRateSlider.setSkewFactor (spec (Param::lfoRate).skew, false);
    setupRotary (lfoDepthSlider, lfoDepthLabel, "DEPTH", spec (Param::lfoDepth), kPurple, kKnobValueWidth);
    lfoRateAttachment = attachSlider (lfoRateSlider, Param::lfoRate);
    lfoDepthAttachment = attachSlider (lfoDepthSlider, Param::lfoDepth);
    addKnob (lfoRateSlider, lfoRateLabel);
    addKnob (lfoDepthSlider, lfoDepthLabel);

    setUpCombo (lfoShapeBox, &lfoShapeLabel, lfoShapeAttachment, "SHAPE", 1, Param::lfoShape);
    setUpCombo (lfoTargetBox, &lfoTargetLabel, lfoTargetAttachment, "TARGET", 1, Param::lfoTarget);

    setUpToggle (envFollowButton, envFollowAttachment, "ENV FOLLOW", 0xd9bf5af2, Param::envFollow);

    // This knob skips `setupRotary`: only its range is set here, and its look depends on the
    // column width, so `styleEnvDepthKnob` sets it from `resized`.
    envDepthSlider.setRange (spec (Param::envDepth).minimum, spec (Param::envDepth).maximum);
    envDepthAttachment = attachSlider (envDepthSlider, Param::envDepth);
    content.addAndMakeVisible (envDepthSlider);

    // No caption: it sits under the depth knob in the sidechain column, and its accessible title
    // comes from `initAccessibility`.
    setUpCombo (envTargetBox, nullptr, envTargetAttachment, {}, 1, Param::envTarget);
}

void GranulatorAudioProcessorEditor::initOutputSection()
{
    setupRotary (dryWetSlider, dryWetLabel, "DRY/WET", spec (Param::dryWet), kBlue, kKnobValueWidth);
    setupRotary (outputGainSlider, outputGainLabel, "GAIN", spec (Param::outputGain), kBlue, kKnobValueWidth);
    dryWetAttachment = attachSlider (dryWetSlider, Param::dryWet);
    outputGainAttachment = attachSlider (outputGainSlider, Param::outputGain);
    addKnob (dryWetSlider, dryWetLabel);
    addKnob (outputGainSlider, outputGainLabel);

    setUpToggle (onOffButton, onOffAttachment, "ON", 0xcc0a84ff, Param::onOff);
    setUpToggle (randomButton, randomAttachment, "RANDOM", 0xcc0a84ff, Param::random);

    // Translucent blue marks FEEDBACK as secondary in the OUTPUT section.
    setupRotary (feedbackSlider, feedbackLabel, "FEEDBACK", spec (Param::feedback), juce::Colour (0xb20a84ff),
                 kKnobValueWidth);
    feedbackAttachment = attachSlider (feedbackSlider, Param::feedback);
    addKnob (feedbackSlider, feedbackLabel);
}

void GranulatorAudioProcessorEditor::initSourceButtons()
{
    // The audition follows the pressed state, so it stops on release and when the pointer leaves.
    playFileButton.onStateChange = [this] {
        // True only while the button is held down: any other state, including hover after the
        // pointer moves off it, stops the audition.
        audioProcessor.setAuditioning (playFileButton.getState() == juce::Button::buttonDown);
    };
    content.addAndMakeVisible (playFileButton);

    loadButton.setButtonText ("LOAD");
    loadButton.onClick = [this] { openLoadDialog(); };
    content.addAndMakeVisible (loadButton);

    liveButton.setButtonText ("LIVE");
    liveButton.setClickingTogglesState (true);
    liveButton.setColour (juce::TextButton::buttonOnColourId, kLiveOn);
    liveButton.onClick = [this] {
        // LIVE and FREEZE are not parameter attachments: their clicks call the processor directly,
        // and FREEZE is usable only while live input is on.
        if (liveButton.getToggleState())
        {
            audioProcessor.switchLiveInputOn();
            freezeButton.setEnabled (true);
        }
        else
        {
            setLiveSwitchedOff();
        }
    };
    content.addAndMakeVisible (liveButton);

    freezeButton.setButtonText ("FREEZE");
    freezeButton.setClickingTogglesState (true);
    freezeButton.setColour (juce::TextButton::buttonOnColourId, kFreezeOn);
    freezeButton.setEnabled (false);
    freezeButton.onClick = [this] { audioProcessor.setFrozen (freezeButton.getToggleState()); };
    content.addAndMakeVisible (freezeButton);

    // A dropped file replaces the source as one chosen with LOAD does; the view reports every look it takes
    // at the processor, and the hints follow.
    waveform.onFileDropped = [this] (const juce::String& path) { loadChosenFile (path); };
    // Called at each of the waveform's polls, so the BPM hint and the preset marker track the host
    // tempo and parameter changes without a timer here.
    waveform.onPoll = [this] { updateHints(); };

    // Hosts close and reopen plug-in windows at will: show the source as the processor has it. A fresh
    // window cannot be holding the audition button, so an audition left running stops.
    const bool live = audioProcessor.isLiveInput();
    // Set without notification so reopening a window does not run the LIVE action and restart the
    // capture.
    liveButton.setToggleState (live, juce::dontSendNotification);
    freezeButton.setEnabled (live);
    freezeButton.setToggleState (live && audioProcessor.isFrozenInput(), juce::dontSendNotification);
    audioProcessor.setAuditioning (false);

    // A press on a region handle wins over the source buttons that sit on the waveform.
    for (auto* button : { &loadButton, &liveButton, &freezeButton })
        button->passThrough = [this] (juce::Point<int> inEditor) {
            return waveform.getBounds().contains (inEditor) &&
                   waveform.handleAt ((inEditor - waveform.getPosition()).toFloat()) != DragWaveform::Handle::none;
        };
}

void GranulatorAudioProcessorEditor::initPresetBar()
{
    // The menu button's face is this single UTF-8 glyph.
    menuButton.setButtonText (juce::String::fromUTF8 ("\xe2\x98\xb0"));
    // Set on the button itself as well as inherited from the editor.
    menuButton.setLookAndFeel (&lookAndFeel);
    menuButton.onClick = [this] { showHelpMenu(); };
    prevPresetButton.onClick = [this] { previousPreset(); };
    nextPresetButton.onClick = [this] { nextPreset(); };
    savePresetButton.onClick = [this] { openSaveDialog(); };
    deletePresetButton.onClick = [this] { openDeleteDialog(); };
    reloadPresetButton.onClick = [this] { reloadPreset(); };

    for (auto* button : { &menuButton, &prevPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton,
                          &reloadPresetButton })
        content.addAndMakeVisible (button);

    presetCombo.setTextWhenNothingSelected ("-- no preset --");
    // Every change of the selection loads a preset through `presetChosen`, so a scroll wheel
    // passing over the box would otherwise load presets one after another.
    presetCombo.setScrollWheelEnabled (false);
    presetCombo.onChange = [this] { presetChosen(); };
    content.addAndMakeVisible (presetCombo);
}

void GranulatorAudioProcessorEditor::initTooltips()
{
    // The BPM and LIVE tips are the base texts that `updateBpmHint` and `updateLiveHint` later
    // replace.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &positionLSlider, "POS L - read position in the buffer (left channel)" },
        { &positionRSlider, "POS R - read position in the buffer (right channel)" },
        { &spreadSlider, "SPREAD - stereo distance between L and R positions" },
        { &linkButton, "Link - lock L and R positions together" },
        { &monoButton, "Mono - force mono output (L = R)" },
        { &grainLenSlider, "LENGTH - grain duration in milliseconds" },
        { &grainPitchSlider, "PITCH - grain playback speed (100% = original pitch)" },
        { &reverseChanceSlider, "REVERSE - probability (%) of playing each grain backwards" },
        { &windowTypeBox, "WINDOW - grain envelope shape" },
        { &bpmSyncButton, kBpmTooltip },
        { &bpmDivBox, "DIVISION - note subdivision when BPM sync is active" },
        { &pitchQuantizeBox,
          "SCALE - moves each grain's pitch to the nearest note of a scale (root: the original pitch)" },
        { &voicesSlider, "VOICES - number of simultaneous grain voices" },
        { &panScatterSlider, "PAN VAR - random stereo pan variation per grain" },
        { &deltaPosSlider, "POS VAR - random position offset between voices (%)" },
        { &deltaLenSlider, "LEN VAR - random length variation between voices (%)" },
        { &deltaPitchSlider, "PCH VAR - random pitch variation between voices (%)" },
        { &densitySlider, "DENSITY - share of time each voice sounds; lower leaves rests between grains" },
        { &lfoOnButton, "LFO - enable low-frequency oscillator modulation" },
        { &lfoRateSlider, "RATE - LFO speed in Hz" },
        { &lfoDepthSlider, "DEPTH - LFO modulation amount (%)" },
        { &lfoShapeBox, "SHAPE - LFO waveform: Sine, Triangle, or Sample & Hold" },
        { &lfoTargetBox, "TARGET - which parameter the LFO modulates" },
        { &envFollowButton, "ENV FOLLOW - modulate a parameter based on input level" },
        { &envDepthSlider, "DEPTH - envelope follower modulation amount (%)" },
        { &envTargetBox, "TARGET - Position: shifts read head  /  Level: scales output" },
        { &dryWetSlider, "DRY/WET - blend between dry input and granular output" },
        { &outputGainSlider, "GAIN - output level (0-200%)" },
        { &onOffButton, "ON - enable or bypass the granulator" },
        { &randomButton, "RANDOM - randomise grain position on each new grain" },
        { &feedbackSlider, "FEEDBACK - with LIVE on, feeds the granular output back into the capture (%)" },
        { &loadButton, "LOAD - load an audio file (WAV, AIFF, FLAC, Ogg, MP3) for granulation" },
        { &liveButton, kLiveTooltip },
        { &freezeButton, "FREEZE - lock the live capture buffer (granulate a snapshot)" },
        { &playFileButton, "Play file - hold to listen to the source" },
        { &menuButton, "MoteKiln2 menu" },
        { &prevPresetButton, "Previous preset" },
        { &presetCombo, "Select a preset" },
        { &nextPresetButton, "Next preset" },
        { &savePresetButton, "Save current settings as a preset" },
        { &deletePresetButton, "Delete the current preset" },
        { &reloadPresetButton, "Reload the current preset (discard unsaved changes)" },
        { &waveform, "Drag an audio file here - drag the amber handles to set the region" },
    };

    // Each entry sets one tooltip; the tooltip window made in `mouseEnter` shows them.
    for (const auto& [client, text] : tips)
        client->setTooltip (text);
}

void GranulatorAudioProcessorEditor::applySingleOutputChannelRule()
{
    // Applies only when the processor has at most one output channel; stereo layouts keep these
    // controls free.
    if (audioProcessor.getTotalNumOutputChannels() > 1)
        return;

    // The processor is told first, then the three parameters are forced to the values one channel
    // can play.
    audioProcessor.setSingleOutputChannel (true);

    // Through the parameters' values, so that the host hears about the three changes.
    audioProcessor.getParameterTree().getParameterAsValue (idOf (Param::mono)) = true;
    monoButton.setEnabled (false);
    audioProcessor.getParameterTree().getParameterAsValue (idOf (Param::link)) = true;
    linkButton.setEnabled (false);
    audioProcessor.getParameterTree().getParameterAsValue (idOf (Param::spread)) = 0.0f;
    spreadSlider.setEnabled (false);
    spreadLabel.setEnabled (false);
}

//==============================================================================
void GranulatorAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // Drawn in layout units, like `paint`, so the handles line up with the scaled children.
    g.addTransform (content.getTransform());

    // The region handles stay visible where the source buttons sit on the waveform.
    juce::RectangleList<int> buttons;
    for (auto* button : { &loadButton, &liveButton, &freezeButton })
        buttons.add (button->getBounds());

    // Once for the start handle and once for the end handle; the drawing direction is 1 for the
    // start and -1 for the end.
    for (const bool start : { true, false })
    {
        const float x = waveform.handleX (start);
        // A 40-wide band centred on the handle; a handle whose band crosses no button is already
        // visible and is left alone.
        const juce::Rectangle<int> lane (waveform.getX() + juce::roundToInt (x) - 20, waveform.getY(), 40,
                                         waveform.getHeight());
        if (! buttons.intersectsRectangle (lane))
            continue;

        const juce::Graphics::ScopedSaveState state (g);
        // Only the parts covered by buttons are drawn again, on top of them, with the origin moved
        // to the waveform's corner as the waveform draws its own handles.
        g.reduceClipRegion (buttons);
        g.setOrigin (waveform.getPosition());
        DragWaveform::drawHandle (g, x, start ? 1.0f : -1.0f, static_cast<float> (waveform.getHeight()));
    }
}

void GranulatorAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (kWindowBackground);

    // Drawn at the layout's size, scaled with the controls.
    g.addTransform (content.getTransform());
    // All drawing is in the layout's units; the transform above does the scaling.
    const int width = kEditorWidth;
    const int height = kEditorHeight;

    g.setColour (kHeaderBackground);
    g.fillRect (0, 0, width, kHeaderHeight);
    g.setColour (kRule);
    g.drawHorizontalLine (kHeaderHeight, 0.0f, (float)width);
    g.setColour (kCoral);
    // The small coral bar at the left of the title.
    g.fillRect (6, 7, 3, 16);

    const juce::Font titleFont (17.0f, juce::Font::bold);
    const int firstWidth = glyphWidth (titleFont, "MOTE");
    const int secondWidth = glyphWidth (titleFont, "KILN");
    g.setFont (titleFont);
    // The two words share one font and differ only in colour; each box is 2 wider than its glyphs
    // so the last letter is not clipped.
    g.drawText ("MOTE", 14, 0, firstWidth + 2, kHeaderHeight, juce::Justification::centredLeft, false);
    g.setColour (kTitleSecondWord);
    g.drawText ("KILN", 14 + firstWidth, 0, secondWidth + 2, kHeaderHeight, juce::Justification::centredLeft, false);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.setColour (kCoral);
    // The "2" is smaller and set 2 higher than the words, placed right after "KILN".
    g.drawText ("2", 14 + firstWidth + secondWidth, 2, 14, 20, juce::Justification::centredLeft, false);

    // These run on every paint so the enabled variations and the preset marker follow parameter
    // changes, which repaint the editor.
    updateVoiceVariationEnablement();
    updateModifiedPresetMarker();

    g.setColour (kRule);
    g.drawRect (1, kWaveformTop, width - 2, kWaveformHeight, 1);
    g.setFont (juce::Font (9.0f));
    g.setColour (kPanelCaption);
    g.drawText ("granular processor  v1.0  Velkaro", 10, 36, 220, 13, juce::Justification::centredLeft, true);

    // For a 960-wide layout each section is (960 - 30) / 5 = 186 wide, and with a 570-high layout
    // the panels are 570 - 228 = 342 high.
    const int sectionWidth = (width - 30) / 5;
    const int sectionHeight = height - 228;

    for (int i = 0; i < 5; ++i)
    {
        // Sections start 5 apart: for 186-wide panels at x = 5, 196, 387, 578 and 769.
        const int x = (sectionWidth + 5) * i + 5;
        const auto area = juce::Rectangle<int> (x, kSectionTop, sectionWidth, sectionHeight).toFloat();
        const auto colour = kSections[i].colour;

        g.setColour (kSectionFill);
        g.fillRoundedRectangle (area, kSectionCorner);
        g.setColour (colour.withAlpha ((juce::uint8)0x99));
        // A 3-pixel stripe of the section colour along the panel's top edge.
        g.fillRect (x + 1, kSectionTop + 1, sectionWidth - 2, 3);
        g.setColour (kRule);
        g.drawRoundedRectangle (area, kSectionCorner, 1.0f);
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.setColour (colour.withAlpha ((juce::uint8)0xcc));
        g.drawText (kSections[i].title, x + 6, 217, sectionWidth - 12, 11, juce::Justification::centredLeft, true);
    }

    // The divider goes halfway along the LFO panel: for 186-wide sections, 3 x 186 + 87 + 26 =
    // 671, between the LFO column at 582 and the sidechain column at 673.
    const int columnWidth = (sectionWidth - 12) / 2;
    const int dividerX = 3 * sectionWidth + columnWidth + 26;
    g.setColour (kRule);
    g.drawLine ((float)dividerX, 226.0f, (float)dividerX, (float)(height - 28), 1.0f);
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.setColour (kSidechainText);
    g.drawText ("SIDECHAIN", dividerX + 2, 216, columnWidth, 11, juce::Justification::centredLeft, true);

    // A faint purple wash over the whole LFO panel while the LFO is on.
    if (lfoOnButton.getToggleState())
    {
        g.setColour (kLfoTint);
        g.fillRoundedRectangle (
            juce::Rectangle<int> (3 * sectionWidth + 20, kSectionTop, sectionWidth, sectionHeight).toFloat(),
            kSectionCorner);
    }
}

void GranulatorAudioProcessorEditor::updateVoiceVariationEnablement()
{
    // Reads the plain voice count: with one voice there is nothing to vary between voices, so the
    // three variation knobs and their captions are greyed.
    const bool enabled = audioProcessor.rawValue (Param::voices) > 1.0f;

    for (auto* component : std::initializer_list<juce::Component*>{
             &deltaPosSlider, &deltaPosLabel, &deltaLenSlider, &deltaLenLabel, &deltaPitchSlider, &deltaPitchLabel })
        component->setEnabled (enabled);
}

void GranulatorAudioProcessorEditor::updateModifiedPresetMarker()
{
    const auto& pm = audioProcessor.getPresetManager();

    // Nothing to compare with when no preset is current, no snapshot was taken or there are no
    // parameters.
    if (pm.currentIndex < 0 || pm.snapshot.isEmpty() || audioProcessor.getParameters().isEmpty())
        return;

    // A preset saved with a file keeps that file; one without (the factory presets) takes any file.
    const bool fileChanged = pm.presetAudioPath.isNotEmpty() && loadedAudioPath() != presetSource;
    if (! presetDiffersFromSnapshot() && ! fileChanged)
    {
        // Everything is back as the preset has it: the list's own item again.
        if (presetCombo.getSelectedId() != pm.currentIndex + 1)
            presetCombo.setSelectedId (pm.currentIndex + 1, juce::dontSendNotification);
        return;
    }

    // However long the name, the marker stays in sight: the name gives way, with an ellipsis.
    const juce::String marker (" *");
    // A preset with no name shows as the unsaved name with the marker.
    auto name = pm.currentName.isEmpty() ? kUnsavedName : pm.currentName;
    const juce::Label* text = nullptr;
    // The combo box's first Label child is the text it shows; its width and font decide how much
    // of the name fits.
    for (auto* child : presetCombo.getChildren())
        if ((text = dynamic_cast<const juce::Label*> (child)) != nullptr)
            break;
    if (text != nullptr)
    {
        const auto& font = text->getFont();
        // Four pixels are left free inside the label's width.
        const float room = static_cast<float> (text->getWidth() - 4);
        const juce::String ellipsis = juce::String::charToString (0x2026);
        if (font.getStringWidthFloat (name + marker) > room)
        {
            // Drops one character at a time until name, ellipsis and marker fit, or the name is
            // empty; trailing spaces are trimmed before each measurement so the ellipsis follows a
            // letter.
            while (name.isNotEmpty() && font.getStringWidthFloat (name.trimEnd() + ellipsis + marker) > room)
                name = name.dropLastCharacters (1);
            name = name.trimEnd() + ellipsis;
        }
    }

    // Setting the same text again would repaint the box, and with it this editor, forever.
    if (presetCombo.getText() != name + marker)
        presetCombo.setText (name + marker, juce::dontSendNotification);
}

bool GranulatorAudioProcessorEditor::presetDiffersFromSnapshot() const
{
    const auto& pm = audioProcessor.getPresetManager();
    const auto& params = audioProcessor.getParameters();
    // Compared index by index up to the shorter list, so parameters beyond the snapshot are never
    // counted as changed.
    const int count = juce::jmin (pm.snapshot.size(), params.size());

    for (int i = 0; i < count; ++i)
        if (std::abs (params[i]->getValue() - pm.snapshot[i]) > kModifiedTolerance)
            return true;
    return false;
}

juce::String GranulatorAudioProcessorEditor::loadedAudioPath() const
{
    // The loaded file's path as the processor keeps it in its state; an absent property gives an
    // empty string.
    return audioProcessor.getStateTree()["path"].toString();
}

void GranulatorAudioProcessorEditor::notePresetSource()
{
    // The baseline for the marker's file check; refreshed after every preset load, save or
    // broadcast change.
    presetSource = loadedAudioPath();
}

//==============================================================================
void GranulatorAudioProcessorEditor::updateHints()
{
    // Both depend on state outside the editor's controls, so they are refreshed together at each
    // poll.
    updateBpmHint();
    updateModifiedPresetMarker();
}

void GranulatorAudioProcessorEditor::updateBpmHint()
{
    // Off: the hint hides and the tooltip returns to its base text.
    const bool synced = bpmSyncButton.getToggleState();
    bpmHint.setVisible (synced);
    if (! synced)
    {
        bpmSyncButton.setTooltip (kBpmTooltip);
        return;
    }

    // With a tempo the grains last a division of it, whatever LENGTH says; without one LENGTH plays.
    const double tempo = audioProcessor.getHostTempo();
    if (tempo > 0.0)
    {
        const float playing = waveform.playingGrainLength();
        // For example "120 BPM: 250 ms" while a grain plays, and just "120 BPM" when no grain
        // length is known yet.
        bpmHint.setText (tempoText (tempo) + " BPM" +
                         (playing > 0.0f ? ": " + juce::String (juce::roundToInt (playing)) + " ms" : juce::String()));
        bpmSyncButton.setTooltip (juce::String (kBpmTooltip) + ": following " + tempoText (tempo) +
                                  " BPM, so LENGTH is set aside");
    }
    else
    {
        // A tempo of zero or less means the host has given none, as in a Standalone.
        bpmHint.setText ("waiting for tempo");
        bpmSyncButton.setTooltip (kBpmWaitingTooltip);
    }
}

void GranulatorAudioProcessorEditor::connectStandaloneInputMute()
{
    // Connects at most once; a lookup that finds no value leaves it unconnected for the next try.
    if (standaloneInputMuteConnected || ! findStandaloneInputMute)
        return;

    if (auto* mute = findStandaloneInputMute())
    {
        // Refers to the Standalone's own value, so a change there arrives here through
        // `valueChanged`.
        standaloneInputMuted.referTo (*mute);
        standaloneInputMuted.addListener (this);
        standaloneInputMuteConnected = true;
        updateLiveHint();
    }
}

void GranulatorAudioProcessorEditor::parentHierarchyChanged()
{
    // The Standalone's window may not be found before it holds this editor.
    connectStandaloneInputMute();
}

// Called only for the input-mute value, the single Value this editor listens to.
void GranulatorAudioProcessorEditor::valueChanged (juce::Value&)
{
    updateLiveHint();
}

void GranulatorAudioProcessorEditor::updateLiveHint()
{
    // Without a connection the input counts as not muted, and both hints show nothing extra.
    const bool muted = standaloneInputMuteConnected && static_cast<bool> (standaloneInputMuted.getValue());
    liveButton.setTooltip (muted ? juce::String (kLiveTooltip) +
                                       ". The Standalone's input is muted, so LIVE captures silence: to unmute it, " +
                                       kUnmuteSteps + "."
                                 : juce::String (kLiveTooltip));
    // An empty string takes the mute message off the waveform.
    waveform.setLiveHint (muted ? juce::String ("INPUT MUTED: ") + kUnmuteSteps : juce::String());
}

void GranulatorAudioProcessorEditor::styleEnvDepthKnob (int columnWidth)
{
    // Called from each `resized` because the value box's width comes from the column width; whole
    // numbers only, as the box is narrow.
    envDepthSlider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    envDepthSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, columnWidth - 4, 14);
    envDepthSlider.setColour (juce::Slider::rotarySliderFillColourId, kPurple);
    envDepthSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    envDepthSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    envDepthSlider.setNumDecimalPlacesToDisplay (0);
}

void GranulatorAudioProcessorEditor::resized()
{
    // The layout keeps its own size and is scaled as a whole; a window of another shape (a host that
    // ignores the aspect ratio) shows it at the largest scale that fits, from the top left.
    const float scale = layoutScale();
    content.setBounds (0, 0, kEditorWidth, kEditorHeight);
    // Floored at 0.01, so a window of zero size still gets an invertible transform.
    content.setTransform (juce::AffineTransform::scale (juce::jmax (scale, 0.01f)));
    // The zoom is stored only for a real scale, so a window that is momentarily empty does not
    // store zero.
    if (scale > 0.0f)
        audioProcessor.setEditorZoom (getZoom());

    const int width = kEditorWidth;
    const int height = kEditorHeight;

    // For a 960 x 570 layout: g = 186, c = 87, e = 22, k = 38, so rowA = 252, knobA = 266, rowB =
    // 390, knobB = 404, and d = 59.
    const int g = (width - 30) / 5;       // section width
    const int c = (g - 12) / 2;           // column width
    const int e = (height - 256) / 14;    // vertical slack
    const int k = (height - e - 356) / 5; // second-row slack
    const int rowA = e + 230;
    const int knobA = e + 244;
    const int rowB = e + k + 330;
    const int knobB = e + k + 344;
    const int d = (g - 8) / 3; // variation column pitch

    // The preset bar: the menu and previous buttons run from x = 120, the reload, delete, save and
    // next buttons from the right edge inward, and the combo box takes what is left between them.
    menuButton.setBounds (120, 2, 24, 26);
    prevPresetButton.setBounds (menuButton.getRight() + 4, 2, 26, 26);
    reloadPresetButton.setBounds (width - 44, 2, 42, 26);
    deletePresetButton.setBounds (reloadPresetButton.getX() - 34, 2, 32, 26);
    savePresetButton.setBounds (deletePresetButton.getX() - 48, 2, 46, 26);
    nextPresetButton.setBounds (savePresetButton.getX() - 28, 2, 26, 26);
    presetCombo.setBounds (prevPresetButton.getRight() + 2, 2,
                           nextPresetButton.getX() - prevPresetButton.getRight() - 4, 26);

    waveform.setBounds (1, kWaveformTop, width - 2, kWaveformHeight);
    logo.setBounds (width - 40, 33, 36, 32);
    // The source buttons sit inside the waveform's bottom edge, which is why `paintOverChildren`
    // and the pass-through rule deal with the region handles under them.
    const int sourceY = waveform.getBottom() - 25;
    loadButton.setBounds (width - 250, sourceY, 70, 22);
    liveButton.setBounds (width - 174, sourceY, 70, 22);
    freezeButton.setBounds (width - 98, sourceY, 70, 22);
    footerLink.setBounds (width - 200, height - 15, 196, 13);

    placeCaptioned (positionLLabel, positionLSlider, 9, rowA, c, knobA, 86);
    placeCaptioned (positionRLabel, positionRSlider, c + 13, rowA, c, knobA, 86);
    placeCaptioned (spreadLabel, spreadSlider, 9, rowB, c, knobB, 70);
    linkButton.setBounds (c + 13, knobB, c, 24);
    monoButton.setBounds (c + 13, e + k + 376, c, 24);

    placeCaptioned (grainLenLabel, grainLenSlider, g + 14, rowA, c, knobA, 86);
    placeCaptioned (grainPitchLabel, grainPitchSlider, g + c + 18, rowA, c, knobA, 86);
    placeCaptioned (reverseChanceLabel, reverseChanceSlider, g + 14, rowB, c, knobB, 70);
    placeCaptioned (windowTypeLabel, windowTypeBox, g + c + 18, rowB, c, knobB, 22);
    bpmSyncButton.setBounds (g + c + 18, e + k + 372, c, 24);
    // Under the LENGTH knob, whose grain length it explains when sync is on.
    bpmHint.setBounds (g + 14, knobA + 87, c, 14);
    placeCaptioned (bpmDivLabel, bpmDivBox, g + c + 18, e + k + 402, c, e + k + 416, 22);
    placeCaptioned (pitchQuantizeLabel, pitchQuantizeBox, g + c + 18, e + k + 444, c, e + k + 458, 22);

    placeCaptioned (voicesLabel, voicesSlider, 2 * g + 19, rowA, c, knobA, 86);
    placeCaptioned (panScatterLabel, panScatterSlider, 2 * g + c + 23, rowA, c, knobA, 86);
    const std::pair<juce::Label*, juce::Slider*> variations[] = { { &deltaPosLabel, &deltaPosSlider },
                                                                  { &deltaLenLabel, &deltaLenSlider },
                                                                  { &deltaPitchLabel, &deltaPitchSlider } };
    // The three variation knobs share the row in 59-wide steps, each 57 wide, the width their
    // value boxes were set to.
    for (int j = 0; j < 3; ++j)
        placeCaptioned (*variations[j].first, *variations[j].second, 2 * g + 19 + j * d, rowB, d - 2, knobB, 70);
    placeCaptioned (densityLabel, densitySlider, 2 * g + 19, e + k + 444, g - 14, e + k + 458, 24);

    lfoOnButton.setBounds (3 * g + 24, rowA, c, 24);
    placeCaptioned (lfoRateLabel, lfoRateSlider, 3 * g + 24, e + 262, c, e + 276, 70);
    placeCaptioned (lfoDepthLabel, lfoDepthSlider, 3 * g + 24, e + 352, c, e + 366, 70);
    placeCaptioned (lfoShapeLabel, lfoShapeBox, 3 * g + 24, e + 444, c, e + 458, 22);
    placeCaptioned (lfoTargetLabel, lfoTargetBox, 3 * g + 24, e + 486, c, e + 500, 22);
    envFollowButton.setBounds (3 * g + c + 28, rowA, c, 24);
    // Restyled at each layout so that its value box width keeps to the column width.
    styleEnvDepthKnob (c);
    envDepthSlider.setBounds (3 * g + c + 28, e + 264, c, 84);
    envTargetBox.setBounds (3 * g + c + 28, e + 356, c, 22);

    placeCaptioned (dryWetLabel, dryWetSlider, 4 * g + 29, rowA, c, knobA, 86);
    placeCaptioned (outputGainLabel, outputGainSlider, 4 * g + c + 33, rowA, c, knobA, 86);
    onOffButton.setBounds (4 * g + 29, rowB, c, 24);
    randomButton.setBounds (4 * g + 29, rowB + 32, c, 24);
    playFileButton.setBounds (4 * g + c + 33, rowB, c, 56);
    placeCaptioned (feedbackLabel, feedbackSlider, 4 * g + 29, rowB + 66, c, rowB + 80, 66);

    // A knob's value box (made anew when its style changes) is the next Tab stop after the knob, where
    // a value can be typed: it carries the knob's name.
    for (auto* child : content.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            for (auto* part : slider->getChildren())
                if (dynamic_cast<juce::Label*> (part) != nullptr)
                    part->setTitle (slider->getTitle() + " value");
}

void GranulatorAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The baseline file is taken first, so the marker computed at the next paint compares against
    // the preset just changed.
    notePresetSource();
    refreshPresetComboBox();
    // Marks the waveform to be drawn again, since a preset change may have loaded another file.
    waveform.waveformDirty = true;
    repaint();
}

//==============================================================================
void GranulatorAudioProcessorEditor::initZoom()
{
    // The factor the framework does not apply by itself; every window size is multiplied by it,
    // and the zoom the user sees is divided by it.
    desktopFactor = desktopScaleNotAppliedByFramework();
    // Read before the limits go in: setting them resizes the window, which stores its zoom.
    const float opening = openingZoom();
    const auto sizeAt = [this] (float zoom, int base) {
        // For example a zoom of 1.25 with a factor of 1 makes 960 wide become 1200.
        return juce::roundToInt (static_cast<double> (base) * zoom * desktopFactor);
    };
    const float smallest = kZoomSteps[0];
    const float largest = kZoomSteps[std::size (kZoomSteps) - 1];
    setResizable (true, true);
    setResizeLimits (sizeAt (smallest, kEditorWidth), sizeAt (smallest, kEditorHeight), sizeAt (largest, kEditorWidth),
                     sizeAt (largest, kEditorHeight));
    // Fixes the shape to that of the layout, so a resize by the corner keeps the layout filling
    // the window.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (kEditorWidth) / kEditorHeight);
    // Sets the window size, which runs `resized` and stores the zoom in the processor.
    setZoom (opening);
}

float GranulatorAudioProcessorEditor::openingZoom() const
{
    // A zoom stored by this session comes first; zero means none, and the user's saved setting is
    // used instead.
    const float stored = audioProcessor.getEditorZoom();
    float zoom = stored > 0.0f ? stored : UserSettings::readZoom();

    // Never larger than the screen's usable area (with room for a host's title bar): the largest step that
    // fits instead.
    constexpr int kWindowFrame = 40;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        const auto area = display->userArea;
        // True when the layout at that zoom fits the primary display's usable area, with 40 pixels
        // left for a title bar.
        const auto fits = [&] (float z) {
            return kEditorWidth * z * desktopFactor <= area.getWidth() &&
                   kEditorHeight * z * desktopFactor + kWindowFrame <= area.getHeight();
        };
        // An empty area (no display size known) keeps the zoom as it is.
        if (! area.isEmpty() && ! fits (zoom))
        {
            // Starts from the smallest step, then keeps the largest step that fits; if none fits,
            // the smallest is used.
            zoom = kZoomSteps[0];
            for (const float step : kZoomSteps)
                if (fits (step))
                    zoom = step;
        }
    }
    return zoom;
}

float GranulatorAudioProcessorEditor::layoutScale() const noexcept
{
    // A window's height is rounded to whole pixels (570 x 1.25 = 712.5): a pixel short is the same scale.
    return juce::jmin (static_cast<float> (getWidth()) / static_cast<float> (kEditorWidth),
                       static_cast<float> (getHeight() + 1) / static_cast<float> (kEditorHeight));
}

float GranulatorAudioProcessorEditor::getZoom() const noexcept
{
    // The zoom the user chose, without the desktop factor: a scale of 2.5 with a factor of 2 is a
    // 125 % zoom.
    return layoutScale() / static_cast<float> (desktopFactor);
}

void GranulatorAudioProcessorEditor::setZoom (float zoom)
{
    // Limited to the first and last zoom steps, the same limits the resize constraints use.
    const float clamped = juce::jlimit (kZoomSteps[0], kZoomSteps[std::size (kZoomSteps) - 1], zoom);
    const double scale = static_cast<double> (clamped) * desktopFactor;
    // The window size is rounded to whole pixels, which is why `layoutScale` allows for a missing
    // pixel.
    setSize (juce::roundToInt (kEditorWidth * scale), juce::roundToInt (kEditorHeight * scale));
}

void GranulatorAudioProcessorEditor::zoomChosen (float zoom)
{
    setZoom (zoom);
    // The zoom read back from the new size is the one stored, so rounding in the size is stored as
    // it really is.
    UserSettings::writeZoom (getZoom());
}

void GranulatorAudioProcessorEditor::initAccessibility()
{
    // Screen readers name each control by its caption, and Tab walks them in reading order: the preset
    // bar, the source buttons, then each section from left to right, top to bottom.
    const std::pair<juce::Component*, juce::String> inReadingOrder[] = {
        { &menuButton, "Menu" },
        { &prevPresetButton, "Previous preset" },
        { &presetCombo, "Preset" },
        { &nextPresetButton, "Next preset" },
        { &savePresetButton, "Save preset" },
        { &deletePresetButton, "Delete preset" },
        { &reloadPresetButton, "Reset preset" },
        { &waveform, "Waveform and region" },
        { &loadButton, "LOAD" },
        { &liveButton, "LIVE" },
        { &freezeButton, "FREEZE" },
        { &positionLSlider, positionLLabel.getText() },
        { &positionRSlider, positionRLabel.getText() },
        { &spreadSlider, spreadLabel.getText() },
        { &linkButton, "Link" },
        { &monoButton, "Mono" },
        { &grainLenSlider, grainLenLabel.getText() },
        { &grainPitchSlider, grainPitchLabel.getText() },
        { &reverseChanceSlider, reverseChanceLabel.getText() },
        { &windowTypeBox, windowTypeLabel.getText() },
        { &bpmSyncButton, "BPM" },
        { &bpmDivBox, bpmDivLabel.getText() },
        { &pitchQuantizeBox, pitchQuantizeLabel.getText() },
        { &voicesSlider, voicesLabel.getText() },
        { &panScatterSlider, panScatterLabel.getText() },
        { &deltaPosSlider, deltaPosLabel.getText() },
        { &deltaLenSlider, deltaLenLabel.getText() },
        { &deltaPitchSlider, deltaPitchLabel.getText() },
        { &densitySlider, densityLabel.getText() },
        { &lfoOnButton, "LFO ON" },
        { &lfoRateSlider, "LFO " + lfoRateLabel.getText() },
        { &lfoDepthSlider, "LFO " + lfoDepthLabel.getText() },
        { &lfoShapeBox, "LFO " + lfoShapeLabel.getText() },
        { &lfoTargetBox, "LFO " + lfoTargetLabel.getText() },
        { &envFollowButton, "ENV FOLLOW" },
        { &envDepthSlider, "ENV DEPTH" },
        { &envTargetBox, "ENV TARGET" },
        { &dryWetSlider, dryWetLabel.getText() },
        { &outputGainSlider, outputGainLabel.getText() },
        { &onOffButton, "ON" },
        { &randomButton, "RANDOM" },
        { &playFileButton, "Play file" },
        { &feedbackSlider, feedbackLabel.getText() },
        { &footerLink, "MoteKiln2 website" },
    };

    // Focus order numbers start at 1 and follow this list; the save dialog's name field also takes
    // 1, in its own window.
    int order = 1;
    for (const auto& [control, title] : inReadingOrder)
    {
        control->setTitle (title);
        // Every listed control takes keyboard focus, buttons and sliders included, so Tab reaches
        // each one.
        control->setWantsKeyboardFocus (true);
        control->setExplicitFocusOrder (order++);
    }
    // Makes Tab stay within the layout and follow the explicit order set above.
    content.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
}

//==============================================================================
void GranulatorAudioProcessorEditor::refreshPresetComboBox()
{
    const auto& pm = audioProcessor.getPresetManager();

    // Refilled without notification, so `presetChosen` does not run and no preset is loaded.
    presetCombo.clear (juce::dontSendNotification);

    juce::String lastFolder;
    for (int i = 0; i < pm.presets.size(); ++i)
    {
        const auto& entry = pm.presets.getReference (i);

        // A heading is added each time the folder differs from the previous entry's, so a folder
        // split across the list gets a second heading.
        if (entry.folder != lastFolder)
        {
            presetCombo.addSectionHeading (entry.folder);
            lastFolder = entry.folder;
        }

        // Item IDs are the preset's index plus 1, since ID 0 means nothing selected.
        presetCombo.addItem (entry.name, i + 1);
    }

    // With no current preset the box stays empty and shows its text for no selection.
    if (pm.currentIndex >= 0)
        presetCombo.setSelectedId (pm.currentIndex + 1, juce::dontSendNotification);
}

void GranulatorAudioProcessorEditor::presetChosen()
{
    const int id = presetCombo.getSelectedId();
    // Zero or less means the box shows free text, such as the modified marker, rather than a list
    // item.
    if (id <= 0)
        return;

    audioProcessor.getPresetManager().loadPresetByIndex (id - 1);
    // The preset may name an audio file; it is loaded and the waveform marked for redrawing when
    // that load succeeds.
    loadPresetAudio();
    notePresetSource();
    repaint();
}

void GranulatorAudioProcessorEditor::previousPreset()
{
    const auto& pm = audioProcessor.getPresetManager();
    const int count = pm.presets.size();

    // From the first preset, and with none current, this goes to the last one.
    loadPresetAndRefresh (count > 0 ? (count + juce::jmax (pm.currentIndex, 0) - 1) % count : -1);
}

void GranulatorAudioProcessorEditor::nextPreset()
{
    const auto& pm = audioProcessor.getPresetManager();
    const int count = pm.presets.size();

    // From no current preset (-1) this goes to index 0; from the last preset it wraps to 0.
    loadPresetAndRefresh (count > 0 ? (pm.currentIndex + 1) % count : -1);
}

void GranulatorAudioProcessorEditor::reloadPreset()
{
    const int current = audioProcessor.getPresetManager().currentIndex;
    // Nothing to reload when no preset is current.
    if (current >= 0)
        loadPresetAndRefresh (current);
}

void GranulatorAudioProcessorEditor::loadPresetAndRefresh (int index)
{
    // A negative index loads no preset but still runs the steps below.
    if (index >= 0)
        audioProcessor.getPresetManager().loadPresetByIndex (index);

    // Even when nothing was loaded: the last preset's audio file may have appeared since.
    loadPresetAudio();
    notePresetSource();
    refreshPresetComboBox();
    repaint();
}

void GranulatorAudioProcessorEditor::loadPresetAudio()
{
    // The waveform is redrawn only when the processor reports that a file was loaded.
    if (audioProcessor.loadPresetAudioFile())
        waveform.waveformDirty = true;
}

void GranulatorAudioProcessorEditor::loadAudioAndRefreshWaveform (const juce::String& path)
{
    audioProcessor.loadAudioFile (path);
    // Marked dirty whether or not the load worked, so the view shows what the processor now holds.
    waveform.waveformDirty = true;
}

//==============================================================================
void GranulatorAudioProcessorEditor::openSaveDialog()
{
    const auto& name = audioProcessor.getPresetManager().currentName;

    // Allocated with new: the window deletes itself once closed (the last `true` to
    // `enterModalState`), and `openDialogs` lets the destructor close it sooner.
    auto* window = new SavePresetDialog (name.isEmpty() ? kUnsavedName : name);

    // The window deletes itself after this callback; the editor may be gone by then.
    juce::Component::SafePointer<GranulatorAudioProcessorEditor> editor (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([editor, window] (int result) {
                                 // The text is read from the window before it deletes itself; the
                                 // editor is reached only if it still exists.
                                 if (editor != nullptr)
                                     editor->saveDialogFinished (result, window->getTextEditorContents ("name"));
                             }),
                             true);
    // Typing replaces the offered name, and Enter saves what was typed.
    window->focusName();
    // Straight after the window has been made modal, so it is the modal component on top.
    rememberOpenDialog();
}

void GranulatorAudioProcessorEditor::saveDialogFinished (int result, const juce::String& typedName)
{
    if (result != 1)
        return;

    // Only a string path is passed on; any other value of the property saves the preset without a
    // file.
    const auto& loadedPath = audioProcessor.getStateTree()["path"];
    const auto saved = savePresetAs (audioProcessor.getPresetManager(),
                                     loadedPath.isString() ? loadedPath.toString() : juce::String(), typedName);
    // A failed save with an empty error says nothing, as when the typed name cleans to nothing.
    if (! saved)
    {
        // A save that cannot be written says so; the previous preset stays current.
        if (saved.error.isNotEmpty())
        {
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset Not Saved",
                                                    saved.error);
            rememberOpenDialog();
        }
        return;
    }

    // The saved file becomes the new baseline, and the list is refilled so the new preset appears.
    notePresetSource();
    refreshPresetComboBox();
    repaint();
}

void GranulatorAudioProcessorEditor::openDeleteDialog()
{
    const auto& name = audioProcessor.getPresetManager().currentName;
    // A factory preset can come back; the box says how.
    const bool factory = audioProcessor.getPresetManager().currentFolder == "Factory";

    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::InfoIcon)
                             .withTitle ("Delete Preset")
                             .withMessage ("Delete \"" + (name.isEmpty() ? kUnsavedName : name) + "\"?" +
                                           (factory ? "\nA factory preset can be put back with \"Restore factory "
                                                      "presets\" in the menu."
                                                    : ""))
                             .withButton ("Delete")
                             .withButton ("Cancel");

    juce::Component::SafePointer<GranulatorAudioProcessorEditor> editor (this);
    // The result arrives after the box closes; the SafePointer keeps a closed editor from being
    // called.
    juce::AlertWindow::showAsync (options, [editor] (int result) {
        if (editor != nullptr)
            editor->deleteDialogFinished (result);
    });
    rememberOpenDialog();
}

void GranulatorAudioProcessorEditor::deleteDialogFinished (int result)
{
    // Only result 1 deletes; any other result leaves the preset.
    if (result != 1)
        return;

    // The preset list and its current index come from the manager; the box is then refilled from
    // them.
    deleteCurrentPreset (audioProcessor.getPresetManager());
    refreshPresetComboBox();
    repaint();
}

//==============================================================================
juce::PopupMenu GranulatorAudioProcessorEditor::createHelpMenu()
{
    juce::PopupMenu menu;
    // The menu is built anew at each opening, so the zoom tick follows the current size.
    menu.setLookAndFeel (&lookAndFeel);
    menu.addItem (1, "Open Manual...");
    menu.addSeparator();
    menu.addItem (2, "About MoteKiln2");
    menu.addSeparator();
    menu.addItem (3, websiteHost);
    menu.addSeparator();
    menu.addItem (4, "Restore factory presets");
    menu.addSeparator();
    juce::PopupMenu zoomMenu;
    // A step is ticked when the current zoom is within 0.005 of it, which allows for rounding in
    // the window size.
    const float current = getZoom();
    for (const float step : kZoomSteps)
    {
        const int percent = juce::roundToInt (step * 100.0f);
        // IDs are 1000 plus the percentage, so 125 % is item 1125 and cannot clash with the items
        // 1 to 4 above.
        zoomMenu.addItem (kZoomMenuBase + percent, juce::String (percent) + " %", true,
                          std::abs (current - step) < 0.005f);
    }
    menu.addSubMenu ("Zoom", zoomMenu);
    return menu;
}

void GranulatorAudioProcessorEditor::showHelpMenu()
{
    juce::Component::SafePointer<GranulatorAudioProcessorEditor> editor (this);
    // The menu opens below the menu button; the choice arrives asynchronously, and an ID of 0
    // means it was dismissed.
    createHelpMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton), [editor] (int id) {
        if (editor != nullptr)
            editor->helpMenuFinished (id);
    });
}

void GranulatorAudioProcessorEditor::helpMenuFinished (int itemID)
{
    switch (itemID)
    {
    case 1:
        // The manual is looked for in a fixed list of places, and the first existing file is
        // opened.
        openManual (manualLocations());
        break;
    case 2:
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "About MoteKiln2",
                                                "MoteKiln2  v1.0\nGranular Processor\n\nDeveloped by Brannoch\n"
                                                "Velkaro\n\n" +
                                                    websiteHost);
        // Straight after the box is shown, so it is the modal component on top.
        rememberOpenDialog();
        break;
    case 3:
        juce::URL (websiteURL).launchInDefaultBrowser();
        break;
    case 4:
    {
        // Returns how many factory presets were written back; the list is refilled before the
        // message tells the count.
        const int restored = restoreFactoryPresets (audioProcessor.getPresetManager());
        refreshPresetComboBox();
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Restore Factory Presets",
                                                restored == 0 ? juce::String ("Every factory preset is in place.")
                                                              : "Put back " + juce::String (restored) +
                                                                    " factory preset" + (restored == 1 ? "" : "s") +
                                                                    ". Your own presets were not touched.");
        rememberOpenDialog();
        break;
    }
    default:
        // Any other ID above 1000 is a zoom step: 1125 becomes 125 / 100 = 1.25.
        if (itemID > kZoomMenuBase)
            zoomChosen (static_cast<float> (itemID - kZoomMenuBase) / 100.0f);
        break;
    }
}

//==============================================================================
void GranulatorAudioProcessorEditor::openLoadDialog()
{
    // Live input is switched off only once a file is chosen: a cancelled dialog changes nothing. The dialog
    // opens where the last file came from (the home folder the first time).
    fileChooser = std::make_unique<juce::FileChooser> ("Load Audio File", UserSettings::readLastFolder(),
                                                       AudioFileDecoder::fileChooserPattern(), true);

    // The chooser belongs to the editor, so the callback never outlives it.
    fileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [this] (const juce::FileChooser& chooser) { loadDialogFinished (chooser.getResult().getFullPathName()); });
}

// Cancelling gives an empty path, and a path that is no longer a file is ignored too; in both
// cases live input stays as it was.
void GranulatorAudioProcessorEditor::loadDialogFinished (const juce::String& chosenPath)
{
    if (chosenPath.isEmpty() || ! juce::File (chosenPath).existsAsFile())
        return;

    // The folder is remembered only for a file that exists, so the next dialog opens there.
    UserSettings::writeLastFolder (juce::File (chosenPath).getParentDirectory());
    loadChosenFile (chosenPath);
}

void GranulatorAudioProcessorEditor::loadChosenFile (const juce::String& path)
{
    // Live input stops first so the chosen file becomes the grain source.
    if (audioProcessor.isLiveInput())
    {
        // Quietly, so that the LIVE and FREEZE actions do not run.
        setLiveSwitchedOff();
        // The toggle is cleared by hand since its own action was not run.
        liveButton.setToggleState (false, juce::dontSendNotification);
    }
    loadAudioAndRefreshWaveform (path);
    repaint();
}

void GranulatorAudioProcessorEditor::setLiveSwitchedOff()
{
    // Shared by the LIVE button and file loading: FREEZE is greyed and cleared with live input,
    // without running its click action.
    audioProcessor.switchLiveInputOff();
    freezeButton.setEnabled (false);
    freezeButton.setToggleState (false, juce::dontSendNotification);
}

//==============================================================================
juce::Array<juce::File> GranulatorAudioProcessorEditor::manualLocations()
{
    juce::Array<juce::File> places;
    // The per-user data folder is searched first, so a user's own install wins over system ones.
    places.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                    .getChildFile (".local/share")
                    .getChildFile (kManualBelowData));
#ifdef MOTEKILN2_INSTALL_DATADIR
    // Only when the build defines an install data folder; added only if it is not already in the
    // list.
    places.addIfNotAlreadyThere (juce::File (MOTEKILN2_INSTALL_DATADIR).getChildFile (kManualBelowData));
#endif
    for (const auto* data : { "/usr/local/share", "/usr/share" })
        places.addIfNotAlreadyThere (juce::File (data).getChildFile (kManualBelowData));
#ifdef MOTEKILN2_SOURCE_DIR
    // The copy in the source tree comes last.
    places.addIfNotAlreadyThere (juce::File (MOTEKILN2_SOURCE_DIR).getChildFile ("docs/manual/index.html"));
#endif
    return places;
}

void GranulatorAudioProcessorEditor::openManual (const juce::Array<juce::File>& locations)
{
    juce::String message;
    // The first place where the file exists, in the order `manualLocations` lists them.
    const auto found =
        std::find_if (locations.begin(), locations.end(), [] (const juce::File& f) { return f.existsAsFile(); });
    if (found != locations.end())
    {
        // A launcher that is empty or reports failure leads to the message giving the file's path.
        if (launchBrowser && launchBrowser (juce::URL (*found)))
            return;
        message = "No web browser could be started. The manual is at\n\n" + found->getFullPathName() +
                  "\n\nOpen it in any web browser.";
    }
    else
    {
        // No copy found: the message lists every place searched, one per line.
        juce::StringArray paths;
        for (const auto& place : locations)
            paths.add (place.getFullPathName());
        message = "The manual is not installed. It is looked for at\n\n" + paths.joinIntoString ("\n") +
                  "\n\n./run install and cmake --install put it there; it is docs/manual/index.html in the "
                  "source.";
    }
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "MoteKiln2 Manual", message);
    // Straight after the message box is shown, so the destructor can close it.
    rememberOpenDialog();
}
