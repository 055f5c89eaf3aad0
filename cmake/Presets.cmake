# The factory presets: the tool that writes them, and their installation into the user's preset folder.
add_executable (motekiln2_factory_presets
    tools/factory-presets/Main.cpp tools/factory-presets/FactoryPresets.cpp)
target_link_libraries (motekiln2_factory_presets PRIVATE motekiln2_core)
set_target_properties (motekiln2_factory_presets PROPERTIES OUTPUT_NAME motekiln2-factory-presets)

# `cmake --install` copies them as `./run install` does, keeping presets the user has changed.
install (CODE "execute_process (COMMAND \"${CMAKE_COMMAND}\" -P \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/InstallPresets.cmake\")")
