/*
 * Resolves the folder argument and writes the factory presets into it, with an exit code that
 * reports usage errors and short writes.
 */
#include "FactoryPresets.h"

#include <juce_events/juce_events.h>

#include <iostream>

// motekiln2-factory-presets <folder>: writes the factory presets into the folder.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: motekiln2-factory-presets <folder>\n";
        return 2;
    }

    // JUCE is set up for the whole of main, before any parameter tree is created.
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int written = writeFactoryPresets (folder);
    std::cout << "wrote " << written << " presets into " << folder.getFullPathName() << "\n";
    // Exits 1 when any preset failed to write.
    return written == factoryPresetNames().size() ? 0 : 1;
}
