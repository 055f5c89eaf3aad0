# The core library: engine, processor, presets and state. No editor code lives here.
add_library (motekiln2_core STATIC
    source/engine/Granulator.cpp
    source/engine/GranulatorVoices.cpp
    source/processor/AudioWorkerThread.cpp
    source/processor/ParameterLayout.cpp
    source/processor/PluginProcessor.cpp
    source/processor/ProcessorState.cpp
    source/presets/PresetManager.cpp
    source/presets/PresetActions.cpp)
target_include_directories (motekiln2_core PUBLIC source)
target_link_libraries (motekiln2_core PUBLIC motekiln2_juce)
set_target_properties (motekiln2_core PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# The editor and its visuals.
add_library (motekiln2_ui STATIC
    source/ui/EditorFactory.cpp)
target_link_libraries (motekiln2_ui PUBLIC motekiln2_core)
set_target_properties (motekiln2_ui PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
