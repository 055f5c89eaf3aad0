motekiln2_add_test (processing_tests
    SOURCES AudioPathTest.cpp SampleLoadingTest.cpp ParameterRoutingTest.cpp LiveAndModulationTest.cpp
    LIBRARIES motekiln2_core)

motekiln2_add_test (stress_tests
    SOURCES StressTest.cpp
    LIBRARIES motekiln2_core)
