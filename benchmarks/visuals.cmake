# Paint cost of the waveform view in its worst case: a long source refreshed on every frame.
add_executable (visuals_benchmark WaveformPaintBenchmark.cpp ${CMAKE_SOURCE_DIR}/tests/support/HeadlessDisplay.cpp)
target_link_libraries (visuals_benchmark PRIVATE motekiln2_ui)
