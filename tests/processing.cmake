motekiln2_add_test (processing_tests
    SOURCES AudioPathTest.cpp SampleLoadingTest.cpp ParameterRoutingTest.cpp LiveAndModulationTest.cpp
    LIBRARIES motekiln2_core)
