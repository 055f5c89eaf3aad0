#include "FuzzSupport.h"
#include "presets/UserSettings.h"

#include <cstdint>

// Writes arbitrary bytes as a preset file and applies it through the preset manager, as choosing a
// damaged or hostile preset in the list would. A refused file must leave everything as it was, and no
// file may leave a parameter outside its range. The same bytes as the user's settings file (the same
// checked XML reader) must give a zoom in range and an existing folder.
namespace
{
    GranulatorAudioProcessor* processor = nullptr;
    juce::File presetFile;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    processor = &makeFuzzProcessor();
    presetFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("input.mkln");
    UserSettings::getFile().getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    presetFile.replaceWithData (data, size);

    auto& manager = processor->getPresetManager();
    const auto audioPathBefore = manager.presetAudioPath;
    const auto valuesBefore = normalisedValues (*processor);

    const bool applied = manager.applyPresetFile (presetFile);
    const auto values = normalisedValues (*processor);
    if (! applied && (manager.presetAudioPath != audioPathBefore || values != valuesBefore))
        std::abort();

    requireParametersInRange (*processor);

    const auto settings = UserSettings::getFile();
    settings.replaceWithData (data, size);
    const float zoom = UserSettings::readZoom();
    if (! (zoom >= UserSettings::kMinimumZoom && zoom <= UserSettings::kMaximumZoom) ||
        ! UserSettings::readLastFolder().isDirectory())
        std::abort();
    return 0;
}
