add_executable (processor_benchmark ${CMAKE_CURRENT_LIST_DIR}/ProcessorBenchmark.cpp)
target_link_libraries (processor_benchmark PRIVATE motekiln2_core)

# Runs of the command-line renderer, in processes of their own: a whole render with the granulator on and
# off (renderer_benchmark), and a folder of twenty files as one batch (--jobs 1 and 2) against a shell loop
# of single renders (batch_renderer_benchmark).
if (TARGET motekiln2-render)
    foreach (benchmark renderer_benchmark:RendererBenchmark batch_renderer_benchmark:BatchRendererBenchmark)
        string (REPLACE ":" ";" parts ${benchmark})
        list (GET parts 0 name)
        list (GET parts 1 source)
        add_executable (${name} ${CMAKE_CURRENT_LIST_DIR}/${source}.cpp)
        target_link_libraries (${name} PRIVATE motekiln2_core)
        target_include_directories (${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        target_compile_definitions (${name} PRIVATE MOTEKILN2_RENDER_PATH="$<TARGET_FILE:motekiln2-render>"
                                                MOTEKILN2_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
        add_dependencies (${name} motekiln2-render)
    endforeach ()
endif ()

# Many instances in one host, processed in turn on a paced real-time thread, workers on and off.
add_executable (instances_benchmark ${CMAKE_CURRENT_LIST_DIR}/InstancesBenchmark.cpp)
target_link_libraries (instances_benchmark PRIVATE motekiln2_core)
target_include_directories (instances_benchmark PRIVATE ${CMAKE_SOURCE_DIR}/tests)
