/*
 * Gives editor tests typed access to the editor's private controls. Named controls are found
 * through a name-to-pointer map that is built on first use and then kept. The typed getters look a
 * name up there and cast the result. Members that need their own type, or that are not plain child
 * controls, have dedicated accessors instead. Every pointer and reference handed out points into
 * the editor, so it is valid only while that editor lives.
 */
#pragma once

#include "ui/PluginEditor.h"

#include <map>

// Reaches the editor's private controls for its tests, by member name.
struct EditorInspector
{
    // Only a reference is kept, so the inspector must not outlive the editor it was built for.
    explicit EditorInspector (GranulatorAudioProcessorEditor& e) : editor (e) {}

    // Goes through components(), so the first lookup also builds the map. Names must match the
    // map's keys exactly, such as "grainLenSlider"; an unknown name trips the assertion in debug
    // builds.
    juce::Component& component (const juce::String& memberName) const
    {
        const auto& all = components();
        const auto found = all.find (memberName);
        jassert (found != all.end());
        return *found->second;
    }

    // A reference dynamic_cast throws std::bad_cast when the named control is of another type, so
    // asking slider ("grainLenLabel") fails loudly rather than returning a wrong object.
    juce::Slider& slider (const juce::String& name) const { return dynamic_cast<juce::Slider&> (component (name)); }
    juce::Label& label (const juce::String& name) const { return dynamic_cast<juce::Label&> (component (name)); }
    juce::TextButton& button (const juce::String& name) const
    {
        return dynamic_cast<juce::TextButton&> (component (name));
    }
    juce::ComboBox& box (const juce::String& name) const { return dynamic_cast<juce::ComboBox&> (component (name)); }

    // The waveform and the preset combo are also in the map; these accessors return them with
    // their own types and skip the lookup.
    DragWaveform& waveform() const { return editor.waveform; }
    juce::ComboBox& presetCombo() const { return editor.presetCombo; }
    // The tooltip window is held by a smart pointer, so this can return null when the editor has
    // none.
    juce::TooltipWindow* tooltipWindow() const { return editor.tooltipWindow.get(); }
    GrainLookAndFeel& lookAndFeel() const { return editor.lookAndFeel; }
    juce::Component& content() const { return editor.content; }
    HintText& bpmHint() const { return editor.bpmHint; }
    // Returned by reference so a test can replace the editor's browser launcher, for example to
    // record the URL instead of opening it.
    std::function<bool (const juce::URL&)>& launchBrowser() const { return editor.launchBrowser; }

    // The map is filled only while it is empty, so it is built once per inspector. Each entry
    // stores the address of an editor member, so the map stays correct for as long as that editor
    // exists.
    const std::map<juce::String, juce::Component*>& components() const
    {
        if (byName.empty())
        {
            // A short alias keeps the long initialiser list readable; every pointer is taken from
            // this one editor.
            auto& e = editor;
            byName = {
                { "positionLSlider", &e.positionLSlider },
                { "positionLLabel", &e.positionLLabel },
                { "positionRSlider", &e.positionRSlider },
                { "positionRLabel", &e.positionRLabel },
                { "spreadSlider", &e.spreadSlider },
                { "spreadLabel", &e.spreadLabel },
                { "grainLenSlider", &e.grainLenSlider },
                { "grainLenLabel", &e.grainLenLabel },
                { "grainPitchSlider", &e.grainPitchSlider },
                { "grainPitchLabel", &e.grainPitchLabel },
                { "onOffButton", &e.onOffButton },
                { "randomButton", &e.randomButton },
                { "monoButton", &e.monoButton },
                { "linkButton", &e.linkButton },
                { "voicesSlider", &e.voicesSlider },
                { "voicesLabel", &e.voicesLabel },
                { "deltaPosSlider", &e.deltaPosSlider },
                { "deltaPosLabel", &e.deltaPosLabel },
                { "deltaLenSlider", &e.deltaLenSlider },
                { "deltaLenLabel", &e.deltaLenLabel },
                { "deltaPitchSlider", &e.deltaPitchSlider },
                { "deltaPitchLabel", &e.deltaPitchLabel },
                { "playFileButton", &e.playFileButton },
                { "loadButton", &e.loadButton },
                { "liveButton", &e.liveButton },
                { "freezeButton", &e.freezeButton },
                { "dryWetSlider", &e.dryWetSlider },
                { "dryWetLabel", &e.dryWetLabel },
                { "windowTypeBox", &e.windowTypeBox },
                { "windowTypeLabel", &e.windowTypeLabel },
                { "reverseChanceSlider", &e.reverseChanceSlider },
                { "reverseChanceLabel", &e.reverseChanceLabel },
                { "outputGainSlider", &e.outputGainSlider },
                { "outputGainLabel", &e.outputGainLabel },
                { "lfoRateSlider", &e.lfoRateSlider },
                { "lfoRateLabel", &e.lfoRateLabel },
                { "lfoDepthSlider", &e.lfoDepthSlider },
                { "lfoDepthLabel", &e.lfoDepthLabel },
                { "lfoTargetBox", &e.lfoTargetBox },
                { "lfoTargetLabel", &e.lfoTargetLabel },
                { "lfoShapeBox", &e.lfoShapeBox },
                { "lfoShapeLabel", &e.lfoShapeLabel },
                { "lfoOnButton", &e.lfoOnButton },
                { "bpmSyncButton", &e.bpmSyncButton },
                { "bpmDivBox", &e.bpmDivBox },
                { "bpmDivLabel", &e.bpmDivLabel },
                { "pitchQuantizeBox", &e.pitchQuantizeBox },
                { "pitchQuantizeLabel", &e.pitchQuantizeLabel },
                { "densitySlider", &e.densitySlider },
                { "densityLabel", &e.densityLabel },
                { "feedbackSlider", &e.feedbackSlider },
                { "feedbackLabel", &e.feedbackLabel },
                { "panScatterSlider", &e.panScatterSlider },
                { "panScatterLabel", &e.panScatterLabel },
                { "envFollowButton", &e.envFollowButton },
                { "envDepthSlider", &e.envDepthSlider },
                { "envTargetBox", &e.envTargetBox },
                { "menuButton", &e.menuButton },
                { "prevPresetButton", &e.prevPresetButton },
                { "nextPresetButton", &e.nextPresetButton },
                { "savePresetButton", &e.savePresetButton },
                { "deletePresetButton", &e.deletePresetButton },
                { "reloadPresetButton", &e.reloadPresetButton },
                { "presetCombo", &e.presetCombo },
                { "waveform", &e.waveform },
                { "logo", &e.logo },
                { "footerLink", &e.footerLink },
            };
        }
        return byName;
    }

    GranulatorAudioProcessorEditor& editor;

private:
    // Mutable so that the const lookups can fill it lazily on their first call.
    mutable std::map<juce::String, juce::Component*> byName;
};
