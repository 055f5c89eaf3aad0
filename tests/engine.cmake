# The grain engine: behaviour of one stream and of a bank, and reads that stay inside any source.
motekiln2_add_test (engine_tests
    SOURCES GranulatorTest.cpp GranulatorVoicesTest.cpp GranulatorBoundsTest.cpp LaneRenderTest.cpp
    LIBRARIES motekiln2_core)

# Replaces the global allocation functions, so it lives in a binary of its own.
motekiln2_add_test (engine_allocation_tests
    SOURCES EngineAllocationTest.cpp
    LIBRARIES motekiln2_core)
