# Grain engine render cost; prints ns per stream-sample and the real-time factor.
if (benchmark_FOUND)
    add_executable (engine_benchmark ${CMAKE_CURRENT_SOURCE_DIR}/EngineBenchmark.cpp)
    target_link_libraries (engine_benchmark PRIVATE motekiln2_core benchmark::benchmark)
endif ()
