# Cross-builds the Windows x86-64 deliverables on Debian with MinGW-w64 (the
# posix thread model, which std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# This file's full path, for the third-party builds (scripts/WindowsBuild.cmake).
set(VELMORA_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_FILE})

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian's MinGW gcc always links with GNU ld, which takes minutes for the JUCE
# targets; the specs file hands the link to lld. Everything links statically,
# so no MinGW runtime DLL has to travel with the binaries.
set(velmora_mingw_link_flags "-specs=${CMAKE_CURRENT_LIST_DIR}/mingw-lld.specs -static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${velmora_mingw_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${velmora_mingw_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${velmora_mingw_link_flags}")

# The root path above hides Debian's JUCE package, which is the same for
# every target platform.
file(GLOB velmora_juce_dirs /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if(velmora_juce_dirs AND NOT JUCE_DIR)
    list(GET velmora_juce_dirs 0 velmora_juce_dir)
    set(JUCE_DIR ${velmora_juce_dir} CACHE PATH "Folder of JUCEConfig.cmake")
endif()
