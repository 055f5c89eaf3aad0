# The core library: engine, processor, presets and state. No editor code lives here.
file (GLOB motekiln2_core_sources CONFIGURE_DEPENDS
    source/engine/*.cpp source/processor/*.cpp source/presets/*.cpp)
add_library (motekiln2_core STATIC ${motekiln2_core_sources})
target_include_directories (motekiln2_core PUBLIC source)
target_link_libraries (motekiln2_core PUBLIC motekiln2_juce)
set_target_properties (motekiln2_core PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# The editor, its controls and its visuals.
file (GLOB motekiln2_ui_sources CONFIGURE_DEPENDS source/ui/*.cpp)
add_library (motekiln2_ui STATIC ${motekiln2_ui_sources})
target_link_libraries (motekiln2_ui PUBLIC motekiln2_core)
set_target_properties (motekiln2_ui PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# The editor's logo, compiled in as BinaryData::logo_png (resources/make-logo.sh draws it).
juce_add_binary_data (motekiln2_resources SOURCES ${CMAKE_SOURCE_DIR}/resources/logo.png)
set_target_properties (motekiln2_resources PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
target_link_libraries (motekiln2_ui PRIVATE motekiln2_resources)

# The grain engine renders its streams in SIMD lanes with Highway's vector operations, which are headers
# only: the engine picks the instruction set itself, so nothing links Highway's shared library. Every
# engine file is compiled without floating-point contraction, so that a multiply followed by an add
# rounds twice in the lane render exactly as in the one-stream-at-a-time render.
pkg_check_modules (MOTEKILN2_HWY REQUIRED libhwy)
target_include_directories (motekiln2_core SYSTEM PRIVATE ${MOTEKILN2_HWY_INCLUDE_DIRS})
file (GLOB motekiln2_engine_sources CONFIGURE_DEPENDS source/engine/*.cpp)
set_source_files_properties (${motekiln2_engine_sources} PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
