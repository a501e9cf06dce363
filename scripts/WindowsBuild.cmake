# What the Windows cross-build adds: the libraries it links beyond MinGW
# itself, GoogleTest, Wine to run its tests and the archive a user unpacks.
#
# zlib comes from Debian's MinGW package. libpng, libjpeg, FLAC, Ogg, Vorbis
# and expat have none, so they are built here from Debian's source packages
# (with Debian's patches), once per build folder and side by side. GoogleTest
# is built from Debian's own copy of its sources.
include(ExternalProject)

set(velmora_third_party ${CMAKE_BINARY_DIR}/third-party)
set(velmora_tp_prefix ${velmora_third_party}/install)
file(MAKE_DIRECTORY ${velmora_tp_prefix}/include)

# The libraries are configured in folders of their own, where a relative
# toolchain path would not be found: the toolchain file gives its full path.
set(velmora_tp_cache_args
    -DCMAKE_TOOLCHAIN_FILE:FILEPATH=${VELMORA_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE:STRING=Release
    -DCMAKE_INSTALL_PREFIX:PATH=${velmora_tp_prefix}
    -DCMAKE_PREFIX_PATH:PATH=${velmora_tp_prefix}
    -DCMAKE_FIND_ROOT_PATH:PATH=${velmora_tp_prefix}
    -DCMAKE_C_COMPILER_LAUNCHER:STRING=${CMAKE_C_COMPILER_LAUNCHER}
    -DCMAKE_POSITION_INDEPENDENT_CODE:BOOL=ON
    -DBUILD_SHARED_LIBS:BOOL=OFF
    -DBUILD_TESTING:BOOL=OFF)

# The source revisions linked, one line per library, for the archive.
set(velmora_tp_sources_lines "")

# Debian keeps only the newest revision of a source package per suite, so no
# revision is written down: the newest one apt lists within the upstream
# series the options below are written for is taken, at configure time. An
# index may list a revision whose files the mirror does not serve (yet), so
# the candidates are fetched newest first and the first that downloads wins.
# The choice is kept beside the download: while apt lists the same candidates
# (until an apt-get update brings another revision), a configure takes it
# again without asking the archive or printing anything.
function(velmora_choose_debian_source name package series out_version)
    set(cache ${velmora_third_party}/${name}/debian-sources)
    execute_process(
        COMMAND apt-cache showsrc ${package}
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source-version.sh ${package} ${series}
        RESULT_VARIABLE status
        OUTPUT_VARIABLE candidates
        ERROR_VARIABLE problem
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT candidates)
        message(FATAL_ERROR "No Debian source for ${name} (${package} ${series}.x):\n${problem}")
    endif()
    string(REPLACE "\n" ";" candidates "${candidates}")
    list(JOIN candidates " " listed_now)

    # Line one: the candidates apt listed; line two: the one taken.
    set(choice ${cache}/chosen.txt)
    if(EXISTS ${choice})
        file(STRINGS ${choice} chosen)
        list(LENGTH chosen lines)
        if(lines EQUAL 2)
            list(GET chosen 0 listed)
            list(GET chosen 1 version)
            string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
            if(listed STREQUAL listed_now AND EXISTS ${cache}/${package}_${file_version}.fetched)
                set(${out_version} ${version} PARENT_SCOPE)
                return()
            endif()
        endif()
    endif()

    set(skipped "")
    set(problems "")
    foreach(version IN LISTS candidates)
        execute_process(
            COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh fetch ${package} ${version} ${cache}
            RESULT_VARIABLE status
            OUTPUT_QUIET
            ERROR_VARIABLE problem
            ERROR_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            if(skipped)
                list(JOIN skipped ", " skipped)
                set(skipped "; skipped ${skipped}, which apt lists but could not fetch")
            endif()
            message(NOTICE "${name}: Debian source ${package} ${version}${skipped}")
            file(WRITE ${choice} "${listed_now}\n${version}\n")
            set(${out_version} ${version} PARENT_SCOPE)
            return()
        endif()
        list(APPEND skipped ${version})
        string(APPEND problems "${problem}\n")
    endforeach()
    list(JOIN candidates ", " tried)
    message(FATAL_ERROR "${problems}None of the sources apt lists for ${name} downloads (${package} ${tried}); "
                        "see the errors above, check the mirror and run apt-get update.")
endfunction()

# velmora_debian_library(NAME PACKAGE SERIES [SOURCE_SUBDIR folder] [DEPENDS ...]
#                        [OPTIONS -D...] [PATCH command...] [AFTER_INSTALL command...])
# SERIES is the upstream version prefix the options are written for (1.6 for 1.6.x).
# PATCH runs in the unpacked source. Installed headers keep their build-folder
# times, so a library configured again (its options changed) recompiles
# nothing of ours unless a header did change: an AFTER_INSTALL step must not
# touch a file it leaves as it was.
function(velmora_debian_library name package series)
    cmake_parse_arguments(ARG "" "SOURCE_SUBDIR" "DEPENDS;OPTIONS;PATCH;AFTER_INSTALL" ${ARGN})
    velmora_choose_debian_source(${name} ${package} ${series} version)
    set(velmora_tp_sources_lines "${velmora_tp_sources_lines}${name}: Debian source package ${package} ${version}\n"
        PARENT_SCOPE)
    ExternalProject_Add(third_party_${name}
        PREFIX ${velmora_third_party}/${name}
        SOURCE_DIR ${velmora_third_party}/${name}/source
        SOURCE_SUBDIR "${ARG_SOURCE_SUBDIR}"
        DOWNLOAD_COMMAND ${PROJECT_SOURCE_DIR}/scripts/debian-source.sh ${package} ${version}
                         ${velmora_third_party}/${name}/source
        UPDATE_COMMAND ""
        PATCH_COMMAND ${ARG_PATCH}
        CMAKE_CACHE_ARGS ${velmora_tp_cache_args} ${ARG_OPTIONS}
        DEPENDS ${ARG_DEPENDS}
        LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
    if(ARG_AFTER_INSTALL)
        ExternalProject_Add_Step(third_party_${name} after_install
            COMMAND ${ARG_AFTER_INSTALL}
            DEPENDEES install)
    endif()
endfunction()

velmora_debian_library(ogg libogg 1.3
    OPTIONS -DINSTALL_DOCS:BOOL=OFF -DINSTALL_PKG_CONFIG_MODULE:BOOL=OFF)

velmora_debian_library(vorbis libvorbis 1.3
    DEPENDS third_party_ogg
    OPTIONS -DOGG_INCLUDE_DIR:PATH=${velmora_tp_prefix}/include
            -DOGG_LIBRARY:FILEPATH=${velmora_tp_prefix}/lib/libogg.a)

velmora_debian_library(flac flac 1.4
    OPTIONS -DBUILD_CXXLIBS:BOOL=OFF -DBUILD_PROGRAMS:BOOL=OFF -DBUILD_EXAMPLES:BOOL=OFF
            -DBUILD_DOCS:BOOL=OFF -DINSTALL_MANPAGES:BOOL=OFF -DWITH_OGG:BOOL=OFF
            -DWITH_STACK_PROTECTOR:BOOL=OFF -DWITH_FORTIFY_SOURCE:BOOL=OFF)

velmora_debian_library(png libpng1.6 1.6
    OPTIONS -DPNG_SHARED:BOOL=OFF -DPNG_STATIC:BOOL=ON -DPNG_TESTS:BOOL=OFF
            -DPNG_EXECUTABLES:BOOL=OFF -DSKIP_INSTALL_PROGRAMS:BOOL=ON)

# JUCE reads libjpeg with JPEG_INTERNALS defined, which includes jpegint.h,
# and inside a namespace of its own that must declare "boolean" even though
# windows.h declared it already; the type (unsigned char) is the same.
velmora_debian_library(jpeg libjpeg-turbo 2.1
    OPTIONS -DENABLE_SHARED:BOOL=OFF -DENABLE_STATIC:BOOL=ON -DWITH_TURBOJPEG:BOOL=OFF
            -DWITH_SIMD:BOOL=OFF
    PATCH sed -i -e "s/^#ifndef __RPCNDR_H__.*/#if 1/" win/jconfig.h.in
    AFTER_INSTALL ${CMAKE_COMMAND} -E copy_if_different ${velmora_third_party}/jpeg/source/jpegint.h
                      ${velmora_tp_prefix}/include/)

# Without parameter entities (EXPAT_DTD), which our screen refuses anyway:
# Debian's security patches test XML_DTD as a number, which expat's CMake
# build defines empty.
velmora_debian_library(expat expat 2.5 SOURCE_SUBDIR expat
    OPTIONS -DEXPAT_DTD:BOOL=OFF -DEXPAT_SHARED_LIBS:BOOL=OFF -DEXPAT_BUILD_TOOLS:BOOL=OFF -DEXPAT_BUILD_EXAMPLES:BOOL=OFF
            -DEXPAT_BUILD_TESTS:BOOL=OFF -DEXPAT_BUILD_DOCS:BOOL=OFF -DEXPAT_BUILD_PKGCONFIG:BOOL=OFF)

function(velmora_imported_library target file)
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
        IMPORTED_LOCATION ${velmora_tp_prefix}/lib/${file}
        INTERFACE_INCLUDE_DIRECTORIES ${velmora_tp_prefix}/include)
endfunction()

velmora_imported_library(velmora_png libpng16.a)
velmora_imported_library(velmora_jpeg libjpeg.a)
velmora_imported_library(velmora_flac libFLAC.a)
velmora_imported_library(velmora_vorbisenc libvorbisenc.a)
velmora_imported_library(velmora_vorbisfile libvorbisfile.a)
velmora_imported_library(velmora_vorbis libvorbis.a)
velmora_imported_library(velmora_ogg libogg.a)
# The headers of a static FLAC must not ask for DLL imports.
set_target_properties(velmora_flac PROPERTIES INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)

# Under the name Debian's own expat package gives it, so the code finds it alike.
velmora_imported_library(EXPAT::EXPAT libexpat.a)
set_target_properties(EXPAT::EXPAT PROPERTIES INTERFACE_COMPILE_DEFINITIONS XML_STATIC)

add_library(velmora_codecs INTERFACE)
target_link_libraries(velmora_codecs INTERFACE
    velmora_png velmora_jpeg velmora_flac
    velmora_vorbisenc velmora_vorbisfile velmora_vorbis velmora_ogg
    /usr/x86_64-w64-mingw32/lib/libz.a)
add_dependencies(velmora_codecs
    third_party_png third_party_jpeg third_party_flac third_party_vorbis third_party_ogg)

# GoogleTest, compiled with the cross compiler from Debian's sources (it
# names its targets GTest::gtest and GTest::gmock itself).
if(VELMORA_TESTS)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Test programs run under Wine, in a prefix of this build folder.
set(VELMORA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${VELMORA_WINE_PREFIX})

# The archive: the VST3 bundle, the program, a note on where they go and the
# Debian source revisions of the libraries linked into both. The texts get
# Windows line endings, which Notepad of older Windows needs; the binaries
# lose their debug sections, of no use to a user.
set(VELMORA_WINDOWS_ARCHIVE ${PROJECT_SOURCE_DIR}/dist/Velmora-${PROJECT_VERSION}-windows-x64.zip)
set(velmora_archive_folder ${CMAKE_BINARY_DIR}/archive)
set(velmora_archive_texts ${CMAKE_BINARY_DIR}/archive-texts)
configure_file(${PROJECT_SOURCE_DIR}/plugin/Installing-on-Windows.txt
    ${velmora_archive_texts}/Installing-on-Windows.txt @ONLY NEWLINE_STYLE CRLF)
file(CONFIGURE OUTPUT ${velmora_archive_texts}/Library-sources.txt NEWLINE_STYLE CRLF CONTENT
"Velmora ${PROJECT_VERSION} links these libraries statically, each built from
its Debian source package (with Debian's patches):

${velmora_tp_sources_lines}zlib: Debian's MinGW package libz-mingw-w64-dev
")
set(velmora_archive_bundle_dll ${velmora_archive_folder}/Velmora.vst3/Contents/x86_64-win/Velmora.vst3)
add_custom_command(OUTPUT ${VELMORA_WINDOWS_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${velmora_archive_folder} ${VELMORA_WINDOWS_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velmora_archive_folder} ${PROJECT_SOURCE_DIR}/dist
    COMMAND ${CMAKE_COMMAND} -E copy_directory $<TARGET_FILE_DIR:Velmora_VST3>/../..
            ${velmora_archive_folder}/Velmora.vst3
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Velmora_Standalone>
            ${velmora_archive_texts}/Installing-on-Windows.txt ${velmora_archive_texts}/Library-sources.txt
            ${velmora_archive_folder}
    COMMAND ${CMAKE_STRIP} --strip-debug ${velmora_archive_bundle_dll} ${velmora_archive_folder}/Velmora.exe
    COMMAND ${CMAKE_COMMAND} -E chdir ${velmora_archive_folder}
            ${CMAKE_COMMAND} -E tar cf ${VELMORA_WINDOWS_ARCHIVE} --format=zip
            Velmora.vst3 Velmora.exe Installing-on-Windows.txt Library-sources.txt
    DEPENDS Velmora_VST3 Velmora_Standalone $<TARGET_FILE:Velmora_VST3>
            $<TARGET_FILE:Velmora_Standalone> ${velmora_archive_texts}/Installing-on-Windows.txt
            ${velmora_archive_texts}/Library-sources.txt
    VERBATIM)
add_custom_target(velmora_windows_archive ALL DEPENDS ${VELMORA_WINDOWS_ARCHIVE})
