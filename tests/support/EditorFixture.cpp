/*
 * Fixture for editor tests: each test starts with an empty preset library and settings file, a new
 * temporary folder and a fresh processor, openEditor builds the editor and an inspector over it,
 * and teardown dismisses modal alerts before destroying inspector, editor and processor in that
 * order and deleting the folder. The helpers write presets and a tone file into that folder, fill
 * the preset manager's list directly, render and save snapshots, and pump the message loop.
 */
#include "EditorFixture.h"

#include "presets/UserSettings.h"

void EditorFixture::SetUp()
{
    // Every test starts from an empty preset library: presets an earlier test saved would otherwise be
    // applied by the next processor's start-up.
    PresetManager::getRootDir().deleteRecursively();
    UserSettings::getFile().deleteFile();
    // getNonexistentChildFile picks a name not yet on disk, so a folder left by an earlier test is
    // never reused.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("motekiln2-editor-test", {}, false);
    folder.createDirectory();
    // The processor is created only after the library and settings are gone, so its start-up finds
    // neither.
    processor = std::make_unique<GranulatorAudioProcessor>();
}

void EditorFixture::TearDown()
{
    // Alerts are dismissed while the editor still exists; the inspector goes before the editor it
    // was built on, and the editor before its processor.
    closeModalAlerts();
    inspect.reset();
    editor.reset();
    processor.reset();
    folder.deleteRecursively();
}

void EditorFixture::openEditor()
{
    // The inspector is reset before the editor it was built on, and any old editor is destroyed
    // before the new one is made, so only one editor exists at a time.
    inspect.reset();
    editor.reset();
    editor = std::make_unique<GranulatorAudioProcessorEditor> (*processor);
    inspect = std::make_unique<EditorInspector> (*editor);
}

float EditorFixture::raw (const char* parameterID) const
{
    return processor->getParameterTree().getRawParameterValue (parameterID)->load();
}

void EditorFixture::setRaw (const char* parameterID, float value)
{
    processor->setRawParameter (parameterID, value);
}

juce::Image EditorFixture::render() const
{
    // Snapshot of the whole editor, children included, at scale 1.
    return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
}

void EditorFixture::savePicture (const juce::Image& picture, const juce::String& name)
{
    // Pictures go to editor-pictures in the build folder, and a picture with the same name
    // replaces the earlier one.
    const auto dir = juce::File (MOTEKILN2_BINARY_DIR).getChildFile ("editor-pictures");
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}

// grainLen is set only while the state is copied, so the written preset carries the given value
// and the processor gets its previous value back; the file is stored at
// folder/presetFolder/name.mkln with name, folder and audio path as attributes.
juce::File EditorFixture::writePreset (const juce::String& presetFolder, const juce::String& name, float grainLen,
                                       const juce::String& audioFilePath)
{
    const float previous = raw ("grainLen");
    setRaw ("grainLen", grainLen);

    auto xml = processor->getParameterTree().copyState().createXml();
    xml->setAttribute ("presetName", name);
    xml->setAttribute ("presetFolder", presetFolder);
    xml->setAttribute ("audioFilePath", audioFilePath);

    auto file = folder.getChildFile (presetFolder).getChildFile (name + ".mkln");
    file.getParentDirectory().createDirectory();
    xml->writeTo (file);

    setRaw ("grainLen", previous);
    return file;
}

// The manager's list becomes A and B in Factory and C in User, with grainLen 100, 200 and 300 so
// the applied preset can be recognised by it; current -1 selects none and leaves name and folder
// empty, otherwise it must index one of the three.
void EditorFixture::listThreePresets (int current)
{
    auto& pm = processor->getPresetManager();
    pm.presets.clear();
    pm.presets.add ({ "Factory", "A", writePreset ("Factory", "A", 100.0f) });
    pm.presets.add ({ "Factory", "B", writePreset ("Factory", "B", 200.0f) });
    pm.presets.add ({ "User", "C", writePreset ("User", "C", 300.0f) });
    pm.currentIndex = current;
    pm.currentName = current >= 0 ? pm.presets[current].name : juce::String();
    pm.currentFolder = current >= 0 ? pm.presets[current].folder : juce::String();
}

juce::File EditorFixture::writeAudioFile (const juce::String& name)
{
    constexpr double sampleRate = 44100.0;
    // One second of a 220 Hz sine starting at 0.8 and decaying as exp(-3t), so it has fallen to
    // about 0.04 at the end, written as 16-bit mono WAV at 44.1 kHz.
    juce::AudioBuffer<float> tone (1, (int)sampleRate);
    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        tone.setSample (
            0, i, (float)(0.8 * std::exp (-3.0 * t) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)));
    }

    auto file = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return file;
}

// Probes loadPresetByIndex by setting currentIndex to -1 and seeing whether loading index 0 sets
// it to 0; the parameter state and index are put back afterwards.
bool EditorFixture::presetManagerLoadsPresets()
{
    auto& pm = processor->getPresetManager();
    const auto saved = processor->getParameterTree().copyState();
    const int savedIndex = pm.currentIndex;

    pm.currentIndex = -1;
    pm.loadPresetByIndex (0);
    const bool loads = pm.currentIndex == 0;

    processor->getParameterTree().replaceState (saved);
    pm.currentIndex = savedIndex;
    return loads;
}

void EditorFixture::dispatchMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::AlertWindow* EditorFixture::modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

void EditorFixture::closeModalAlerts()
{
    // getModalComponent(0) is the topmost modal component; each alert is told to exit and the loop
    // is pumped for 20 ms before looking again, and the loop stops at the first top component that
    // is not an AlertWindow.
    while (auto* alert = modalAlert())
    {
        alert->exitModalState (0);
        dispatchMessages (20);
    }
}

juce::StringArray EditorFixture::buttonTexts (const juce::AlertWindow& alert)
{
    juce::StringArray texts;
    // Only TextButton children count, in the order the alert holds them.
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

::testing::AssertionResult coloursClose (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Red, green and blue may each differ by up to tolerance; alpha is not compared.
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int)a - (int)b) <= tolerance; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen()) &&
        near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not near "
                                         << expected.toDisplayString (true);
}

// Sends a synthetic wheel move of -1 then of +1 to the box; the first that changes the selection
// makes this return true after the old ID is restored without notification, and false is returned
// if neither moves it.
bool wheelMovesSelection (juce::ComboBox& box)
{
    const int before = box.getSelectedId();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &box, &box, now, {}, now, 1, false);

    for (const float delta : { -1.0f, 1.0f })
    {
        box.mouseWheelMove (event, juce::MouseWheelDetails{ 0.0f, delta, false, false, false });
        if (box.getSelectedId() != before)
        {
            box.setSelectedId (before, juce::dontSendNotification);
            return true;
        }
    }
    return false;
}
