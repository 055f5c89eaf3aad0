# Compiles a set of JUCE modules once into a static library and hands their include folders and
# definitions on to whatever links it, so that the core, the tests and the tools share one copy.
function (motekiln2_add_juce_library name)
    cmake_parse_arguments (ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library (${name} STATIC)
    target_link_libraries (${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags
               PkgConfig::MOTEKILN2_CODECS)
    target_compile_definitions (${name}
        PUBLIC ${ARG_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    target_include_directories (${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    set_target_properties (${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction ()
