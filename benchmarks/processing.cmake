add_executable (processor_benchmark ${CMAKE_CURRENT_LIST_DIR}/ProcessorBenchmark.cpp)
target_link_libraries (processor_benchmark PRIVATE motekiln2_core)
