# Our own small patches to JUCE's VST3 wrapper, audio file readers and window
# code (the *.patch files beside this one, applied in name order).
# The installed JUCE stays untouched: at configure time the modules they change
# are copied into the build folder and patched there, and the targets compile
# those copies. The patches were written for one JUCE version; any other stops
# the configuration.

set(VELMORA_JUCE_PATCHES_VERSION 7.0.5)

function(_velmora_check_juce_version)
    file(STRINGS "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h" defines
         REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
    set(parts)
    foreach(define IN LISTS defines)
        string(REGEX REPLACE "^#define [A-Z_]+ +([0-9]+).*" "\\1" number "${define}")
        list(APPEND parts ${number})
    endforeach()
    list(JOIN parts "." modulesVersion)

    if(NOT JUCE_VERSION VERSION_EQUAL VELMORA_JUCE_PATCHES_VERSION
       OR NOT modulesVersion VERSION_EQUAL VELMORA_JUCE_PATCHES_VERSION)
        message(FATAL_ERROR
            "The JUCE patches in ${CMAKE_CURRENT_FUNCTION_LIST_DIR} were written for JUCE "
            "${VELMORA_JUCE_PATCHES_VERSION}, but the installed JUCE is ${JUCE_VERSION} "
            "(modules in ${JUCE_MODULES_DIR}: ${modulesVersion}). Check whether that version still "
            "needs them, then update or drop them.")
    endif()
endfunction()

# Copies what the patches change into ${root} and applies them, unless the copy
# there was already made from the same patches.
function(_velmora_make_patched_copy root)
    file(GLOB patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/*.patch")
    list(SORT patches)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patches})

    # The copy is current while both the patches and the files they change are:
    # a packaging update of the same JUCE version must not keep a stale copy.
    set(fingerprint "${JUCE_MODULES_DIR} ${JUCE_VERSION}")
    foreach(patchFile IN LISTS patches)
        file(SHA256 "${patchFile}" hash)
        string(APPEND fingerprint " ${hash}")
        file(STRINGS "${patchFile}" targets REGEX "^--- a/")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^--- a/([^\t\r]*).*" "\\1" target "${target}")
            file(SHA256 "${JUCE_MODULES_DIR}/${target}" hash)
            string(APPEND fingerprint " ${target}=${hash}")
        endforeach()
    endforeach()

    set(stamp "${root}/.patched")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
        if(previous STREQUAL fingerprint)
            return()
        endif()
    endif()

    find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${root}")
    # Quoted includes resolve next to the file, so whole modules are copied.
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_plugin_client" "${JUCE_MODULES_DIR}/juce_audio_formats"
              "${JUCE_MODULES_DIR}/juce_gui_basics"
         DESTINATION "${root}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h"
         DESTINATION "${root}/juce_audio_processors/format_types")

    foreach(patchFile IN LISTS patches)
        execute_process(
            COMMAND "${VELMORA_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                    --reject-file=- -d "${root}" -i "${patchFile}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${root}")
            message(FATAL_ERROR "Could not apply ${patchFile} to JUCE ${JUCE_VERSION}:\n${output}")
        endif()
    endforeach()

    # The copies keep the installed files' times; newer ones make the build
    # recompile whatever includes them, patched or no longer patched.
    file(GLOB_RECURSE copied "${root}/*")
    file(TOUCH_NOCREATE ${copied})
    file(WRITE "${stamp}" "${fingerprint}")
endfunction()

# Makes every user of the module `target` compile `module`'s sources from the
# patched copy in ${root}.
function(_velmora_compile_from_copy target module root)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    set(patchedSources)
    foreach(source IN LISTS sources)
        string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${root}/${module}/" source "${source}")
        list(APPEND patchedSources "${source}")
    endforeach()
    if(patchedSources STREQUAL sources)
        message(FATAL_ERROR "The sources of JUCE's ${target} are not under ${JUCE_MODULES_DIR}: ${sources}")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${patchedSources})
endfunction()

# Makes every user of JUCE's `module` (the audio file readers, the window
# code) compile it from the patched copy; the module's header is unchanged, so
# code built against it stays compatible.
function(velmora_use_patched_module module)
    _velmora_check_juce_version()
    if(NOT TARGET ${module})
        message(FATAL_ERROR "JUCE's ${module} target is missing")
    endif()
    set(root "${CMAKE_BINARY_DIR}/juce-patched")
    _velmora_make_patched_copy("${root}")
    _velmora_compile_from_copy(${module} ${module} "${root}")
    message(STATUS "${module}: JUCE ${JUCE_VERSION} with our patches, compiled from ${root}")
endfunction()

# Makes the VST3 target of `plugin` compile the patched wrapper.
function(velmora_use_patched_vst3_wrapper plugin)
    _velmora_check_juce_version()

    set(wrapper juce_audio_plugin_client_VST3)
    if(NOT TARGET ${wrapper} OR NOT TARGET ${plugin}_VST3)
        message(FATAL_ERROR "JUCE's VST3 wrapper target ${wrapper} or ${plugin}_VST3 is missing")
    endif()

    set(root "${CMAKE_BINARY_DIR}/juce-patched")
    _velmora_make_patched_copy("${root}")

    # The wrapper's sources from the copy...
    _velmora_compile_from_copy(${wrapper} juce_audio_plugin_client "${root}")

    # ...and the patched header ahead of the installed modules.
    target_include_directories(${plugin}_VST3 BEFORE PRIVATE "${root}")

    message(STATUS "VST3 wrapper: JUCE ${JUCE_VERSION} with our patches, compiled from ${root}")
endfunction()
