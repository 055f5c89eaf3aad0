# The core, one static library per layer of source/, each linking only the layers below it, so that the
# linker agrees with the include check in ./run test: engine <- io <- presets <- processor (motekiln2_core).
# No editor code lives in any of them.
function (motekiln2_add_layer name folder)
    file (GLOB sources CONFIGURE_DEPENDS source/${folder}/*.cpp)
    add_library (${name} STATIC ${sources})
    target_include_directories (${name} PUBLIC source)
    target_link_libraries (${name} PUBLIC motekiln2_juce ${ARGN})
    set_target_properties (${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
endfunction ()

motekiln2_add_layer (motekiln2_engine engine)
motekiln2_add_layer (motekiln2_io io)
motekiln2_add_layer (motekiln2_presets presets motekiln2_io)

# The factory presets as shipped, compiled into the preset layer, so that "Restore factory presets" can put
# back any that a user deleted or changed.
file (GLOB motekiln2_factory_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/presets/Factory/*.mkln)
juce_add_binary_data (motekiln2_factory_data HEADER_NAME FactoryPresetData.h NAMESPACE FactoryPresetData
                      SOURCES ${motekiln2_factory_files})
set_target_properties (motekiln2_factory_data PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries (motekiln2_presets PRIVATE motekiln2_factory_data)
motekiln2_add_layer (motekiln2_core processor motekiln2_presets motekiln2_io motekiln2_engine)

# The editor, its controls and its visuals.
file (GLOB motekiln2_ui_sources CONFIGURE_DEPENDS source/ui/*.cpp)
add_library (motekiln2_ui STATIC ${motekiln2_ui_sources})
target_link_libraries (motekiln2_ui PUBLIC motekiln2_core)
set_target_properties (motekiln2_ui PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
# On Linux the editor reads the desktop's scale from the X server's resources (Xft.dpi) itself.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries (motekiln2_ui PRIVATE X11)
endif ()

# The editor's logo, compiled in as BinaryData::logo_png (resources/make-logo.sh draws it).
juce_add_binary_data (motekiln2_resources SOURCES ${CMAKE_SOURCE_DIR}/resources/logo.png)
set_target_properties (motekiln2_resources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries (motekiln2_ui PRIVATE motekiln2_resources)
# The menu opens the user manual where an install put it (./run install, cmake --install with this build's
# prefix, the usual system prefixes) or, built from source, in this source tree.
include (GNUInstallDirs)
set_property (SOURCE source/ui/PluginEditor.cpp APPEND PROPERTY COMPILE_DEFINITIONS
              MOTEKILN2_INSTALL_DATADIR="${CMAKE_INSTALL_FULL_DATADIR}" MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The grain engine renders its streams in SIMD lanes with Highway's vector operations, which are headers
# only: the engine picks the instruction set itself, so nothing links Highway's shared library. Every
# engine file is compiled without floating-point contraction, so that a multiply followed by an add
# rounds twice in the lane render exactly as in the one-stream-at-a-time render.
pkg_check_modules (MOTEKILN2_HWY REQUIRED libhwy)
target_include_directories (motekiln2_engine SYSTEM PRIVATE ${MOTEKILN2_HWY_INCLUDE_DIRS})
file (GLOB motekiln2_engine_sources CONFIGURE_DEPENDS source/engine/*.cpp)
set_source_files_properties (${motekiln2_engine_sources} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
