# Paint cost of the waveform view in its worst case: a long source refreshed on every frame.
add_executable (visuals_benchmark WaveformPaintBenchmark.cpp ${CMAKE_SOURCE_DIR}/tests/support/HeadlessDisplay.cpp)
target_link_libraries (visuals_benchmark PRIVATE motekiln2_ui)

# An idle editor in a host: the built VST3 through JUCE's plug-in hosting (needs the hosting build of JUCE).
if (TARGET motekiln2_juce_host)
    add_executable (idle_editor_benchmark IdleEditorBenchmark.cpp DisplayRefresh.cpp)
    target_link_libraries (idle_editor_benchmark PRIVATE motekiln2_juce_host)
    target_include_directories (idle_editor_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/source)
    add_dependencies (idle_editor_benchmark MoteKiln2_VST3)
    target_compile_definitions (idle_editor_benchmark PRIVATE
        MOTEKILN2_VST3_PATH="${CMAKE_BINARY_DIR}/MoteKiln2_artefacts/$<CONFIG>/VST3/MoteKiln2.vst3"
        MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif ()
