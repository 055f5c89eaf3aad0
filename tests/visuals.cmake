# The look-and-feel and the waveform view, checked as rendered pictures. Needs a display (xvfb-run).
motekiln2_add_test (visuals_tests
    SOURCES GrainLookAndFeelTest.cpp DragWaveformTest.cpp support/PixelProbe.cpp support/HeadlessDisplay.cpp
    LIBRARIES motekiln2_ui)
target_compile_definitions (visuals_tests PRIVATE MOTEKILN2_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
