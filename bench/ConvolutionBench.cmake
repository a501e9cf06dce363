# The framework's convolution on long imported responses, block by block.
# Include from bench/CMakeLists.txt:  include(ConvolutionBench.cmake)
if(TARGET velmora_juce)
    find_package(benchmark REQUIRED)
    add_executable(velmora_convolution_bench ${CMAKE_CURRENT_LIST_DIR}/ConvolutionBench.cpp)
    target_link_libraries(velmora_convolution_bench PRIVATE velmora_juce benchmark::benchmark)
endif()
