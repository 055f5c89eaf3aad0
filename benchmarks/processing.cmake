add_executable (processor_benchmark ${CMAKE_CURRENT_LIST_DIR}/ProcessorBenchmark.cpp)
target_link_libraries (processor_benchmark PRIVATE motekiln2_core)

# A whole render by the command-line renderer, in a process of its own, with the granulator on and off.
if (TARGET motekiln2-render)
    add_executable (renderer_benchmark ${CMAKE_CURRENT_LIST_DIR}/RendererBenchmark.cpp)
    target_link_libraries (renderer_benchmark PRIVATE motekiln2_core)
    target_include_directories (renderer_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions (renderer_benchmark PRIVATE MOTEKILN2_RENDER_PATH="$<TARGET_FILE:motekiln2-render>"
                                                       MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies (renderer_benchmark motekiln2-render)

    # A folder of twenty files as one batch (--jobs 1 and 2) against a shell loop of single renders.
    add_executable (batch_renderer_benchmark ${CMAKE_CURRENT_LIST_DIR}/BatchRendererBenchmark.cpp)
    target_link_libraries (batch_renderer_benchmark PRIVATE motekiln2_core)
    target_include_directories (batch_renderer_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions (batch_renderer_benchmark PRIVATE MOTEKILN2_RENDER_PATH="$<TARGET_FILE:motekiln2-render>"
                                                             MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies (batch_renderer_benchmark motekiln2-render)
endif ()

# Many instances in one host, processed in turn on a paced real-time thread, workers on and off.
add_executable (instances_benchmark ${CMAKE_CURRENT_LIST_DIR}/InstancesBenchmark.cpp)
target_link_libraries (instances_benchmark PRIVATE motekiln2_core)
target_include_directories (instances_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests)
