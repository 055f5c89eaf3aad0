motekiln2_add_test (processing_tests
    SOURCES AudioPathTest.cpp SampleLoadingTest.cpp ParameterRoutingTest.cpp LiveAndModulationTest.cpp
            AudioWorkerThreadTest.cpp RealTimeSafetyTest.cpp MusicalControlsTest.cpp TailTest.cpp
    LIBRARIES motekiln2_core)

motekiln2_add_test (stress_tests
    SOURCES StressTest.cpp
    LIBRARIES motekiln2_core)

motekiln2_add_test (renderer_tests
    SOURCES RendererTest.cpp
    LIBRARIES motekiln2_juce)
add_dependencies (renderer_tests motekiln2-render)
target_compile_definitions (renderer_tests PRIVATE MOTEKILN2_RENDER_PATH="$<TARGET_FILE:motekiln2-render>")
