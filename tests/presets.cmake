# The preset library, the saved host state, the save and delete actions and the factory presets.
motekiln2_add_test (preset_tests
    SOURCES PresetManagerTest.cpp ProcessorStateTest.cpp StoredDataTest.cpp
            FactoryPresetsTest.cpp ${CMAKE_SOURCE_DIR}/tools/factory-presets/FactoryPresets.cpp
    LIBRARIES motekiln2_core)
target_include_directories (preset_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)

# Save and delete over a bare parameter tree: the preset library without the processor (the parameter
# table and layout come from the processor's layer, the processor class is never linked).
motekiln2_add_test (preset_library_tests
    SOURCES PresetActionsTest.cpp
    LIBRARIES motekiln2_presets motekiln2_core)
target_include_directories (preset_library_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)

# Outside bytes in, checked: the state stream check, strict UTF-8, strict numbers and audio headers.
motekiln2_add_test (io_tests
    SOURCES TreeStreamCheckTest.cpp StrictUtf8Test.cpp StrictNumberTest.cpp AudioFileDecoderTest.cpp
    LIBRARIES motekiln2_io)

# The install script keeps presets the user changed and refreshes ones still as shipped.
add_test (NAME InstallPresets.KeepsChangedAndRefreshesShippedPresets
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-presets-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/support/InstallPresetsTest.cmake)
