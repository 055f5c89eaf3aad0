# The preset library, the saved host state, the save and delete actions and the factory presets.
motekiln2_add_test (preset_tests
    SOURCES PresetManagerTest.cpp ProcessorStateTest.cpp PresetActionsTest.cpp TreeStreamCheckTest.cpp StrictUtf8Test.cpp StoredDataTest.cpp
            FactoryPresetsTest.cpp ${CMAKE_SOURCE_DIR}/tools/factory-presets/FactoryPresets.cpp
    LIBRARIES motekiln2_core)
target_include_directories (preset_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_compile_definitions (preset_tests PRIVATE MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The install script keeps presets the user changed and refreshes ones still as shipped.
add_test (NAME InstallPresets.KeepsChangedAndRefreshesShippedPresets
    COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-presets-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/support/InstallPresetsTest.cmake)
