# Build helpers shared by every library folder.
#
#   zorva_library(<name> [DEPS <lib>...] [SYSTEM_DEPS <target>...] [SUPPORT_DEPS <lib>...]
#                 [PRIVATE_HEADERS <header>...])
#       A static library from the folder's *.cpp. Its tests are tests/*.cpp, built into <name>_tests;
#       its fuzz harnesses are fuzz/*.cpp, built together into <name>_fuzz and each run briefly under
#       CTest, first over the inputs kept in fuzz/corpus/<harness>/. SUPPORT_DEPS are libraries that the
#       library's test doubles in tests/support/<name>/ need beyond the library itself (a double that
#       builds a VM). PRIVATE_HEADERS are headers of the folder (a record callers must not touch) that
#       only the library, its tests, fuzz harnesses, support library and benchmarks may include (the
#       layering check).
#   zorva_precompile_library_headers()
#       Called once every library exists: precompiles the standard headers and ZORVA_WIDE_HEADERS (in the
#       sanitizer builds; see ZORVA_PCH_OPTIMISED).
#   zorva_finish_tests()
#       Called once at the end of the top-level list file to create the test and fuzz programs and the
#       layering check (see ZORVA_LAYERS below and cmake/check_layering.cmake).
#   zorva_test_program(<target>)
#       What every test program gets (GoogleTest's header precompiled, its own files unoptimised).
#   zorva_benchmark_program(<lib> <source>...)
#       The benchmarks of a library in one program, bench_<lib>, each file with its own smoke run.
#   zorva_benchmark_smoke(<name> <target> [SOURCE <file>] [FILES <stem>...])
#       One very short run of a benchmark program (or of one file's benchmarks) under CTest.

set(ZORVA_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(ZORVA_ROOT "${ZORVA_ROOT}" ABSOLUTE)

# The layers of the libraries, lowest first, by folder: one entry per layer. A library links (and so
# includes) only libraries of lower layers; one of the same layer or above, or a cycle, fails the
# layering check, and so does a library whose folder is missing here. The plain frame records sit low
# (zframe), so that the particle system, the 2D layer and the frame assembly build their lists without
# reaching the Vulkan renderer, which sits above them all, just under the program.
set(ZORVA_LAYERS
    "zcore"
    "znet zformats"
    "zpool zframe"
    "zworld zvm"
    "zserver zclient"
    "zinput zpart zsound zui"
    "src/host src/draw src/debris/math src/automap"
    "src/impacts src/hitfx src/audio/footsteps src/bboxes src/debris src/blood"
    "src/cszc src/demo src/hud src/mods"
    "src/mods/vaultrix src/capture"
    "src/menu"
    "src/view"
    "zrender"
    "src/assets"
    "src/vwep src/addons"
    "src/program")

# Tests that need a real window run under a virtual X server of their own (src/tools/with_xvfb.sh),
# when the machine has Xvfb; ZORVA_WITH_XVFB is empty otherwise and those runs are skipped.
set(ZORVA_WITH_XVFB "")
if(NOT CMAKE_CROSSCOMPILING)
    find_program(ZORVA_XVFB Xvfb)
    if(ZORVA_XVFB)
        set(ZORVA_WITH_XVFB "${ZORVA_ROOT}/src/tools/with_xvfb.sh")
    endif()
endif()

set(ZORVA_WARNINGS -Wall -Wextra -Wpedantic)
if(ZORVA_WERROR)
    list(APPEND ZORVA_WARNINGS -Werror)
endif()

if(WIN32)
    # Windows headers without their rarely used parts (and without min/max macros); Windows 10 and later.
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
endif()

# Release is what users run and benchmarks measure: -O2, as the build conventions say.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "" FORCE)

if(ZORVA_SANITIZE OR ZORVA_LIBFUZZER)
    set(ZORVA_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    # Line tables only: the sanitizers' and a debugger's stack traces need no more, and full debug info
    # in every statically linked test, fuzz and benchmark program made the two sanitizer trees tens of
    # gigabytes, more than a fresh machine may have free.
    set(CMAKE_C_FLAGS_DEBUG "-g1" CACHE STRING "" FORCE)
    set(CMAKE_CXX_FLAGS_DEBUG "-g1" CACHE STRING "" FORCE)
    add_compile_options(-O1 -g1 ${ZORVA_SAN_FLAGS})
    # The programs are linked at a fixed address with their line tables compressed: a position-independent
    # sanitizer program carries a dynamic relocation for every check's source record (a quarter of its
    # size), and the two trees grew past what a fresh machine had free. The sanitizers' symbolizer and
    # gdb read compressed line tables.
    add_link_options(${ZORVA_SAN_FLAGS} -no-pie -Wl,--compress-debug-sections=zlib)
endif()
if(ZORVA_LIBFUZZER)
    # Coverage instrumentation everywhere, so libFuzzer sees the edges of the libraries and not only of
    # the harness; only the harness programs link libFuzzer's own main.
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "ZORVA_LIBFUZZER needs clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
    add_link_options(-fsanitize=fuzzer-no-link)
endif()

function(zorva_apply_common target)
    target_compile_options(${target} PRIVATE ${ZORVA_WARNINGS})
    target_include_directories(${target} PUBLIC "${ZORVA_ROOT}")
endfunction()

function(zorva_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS;SUPPORT_DEPS;PRIVATE_HEADERS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(sources)
        add_library(${name} STATIC ${sources})
        zorva_apply_common(${name})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${ZORVA_ROOT}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
    endif()
    set_property(GLOBAL APPEND PROPERTY ZORVA_LIBRARIES ${name})
    set_property(GLOBAL PROPERTY ZORVA_DEPS_${name} ${ARG_DEPS})
    set_property(GLOBAL PROPERTY ZORVA_DIR_${name} "${CMAKE_CURRENT_SOURCE_DIR}")
    set_property(GLOBAL PROPERTY ZORVA_SUPPORT_DEPS_${name} ${ARG_SUPPORT_DEPS})
    set_property(GLOBAL PROPERTY ZORVA_PRIVATE_HEADERS_${name} ${ARG_PRIVATE_HEADERS})
endfunction()

# Support libraries: tests/support/*.cpp is zsupport; tests/support/<lib>/*.cpp is zsupport_<lib>.
function(zorva_support_libraries)
    set(dir "${ZORVA_ROOT}/tests/support")
    file(GLOB common CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(FILTER common EXCLUDE REGEX "fuzz_driver\\.cpp$")
    add_library(zsupport STATIC ${common})
    zorva_apply_common(zsupport)
    zorva_support_headers(zsupport)
    target_link_libraries(zsupport PUBLIC zformats znet zcore ZLIB::ZLIB GTest::gtest)
    set_property(GLOBAL PROPERTY ZORVA_SUPPORT_DIR_zsupport "${dir}")

    # The driver side of a fuzz program: it picks the harness and runs the seeds that the harness
    # registers through zsupport, or hands libFuzzer the harness. An object library, so that libFuzzer's
    # optional hook is linked in even though nothing names it.
    add_library(zsupport_fuzz_driver OBJECT "${dir}/fuzz_driver.cpp")
    zorva_apply_common(zsupport_fuzz_driver)
    target_link_libraries(zsupport_fuzz_driver PUBLIC zsupport)
    if(ZORVA_LIBFUZZER)
        target_compile_definitions(zsupport_fuzz_driver PRIVATE ZORVA_LIBFUZZER_BUILD=1)
    endif()

    get_property(libs GLOBAL PROPERTY ZORVA_LIBRARIES)
    foreach(lib IN LISTS libs)
        file(GLOB lib_sources CONFIGURE_DEPENDS "${dir}/${lib}/*.cpp")
        if(lib_sources)
            get_property(extra GLOBAL PROPERTY ZORVA_SUPPORT_DEPS_${lib})
            add_library(zsupport_${lib} STATIC ${lib_sources})
            zorva_apply_common(zsupport_${lib})
            zorva_support_headers(zsupport_${lib})
            target_link_libraries(zsupport_${lib} PUBLIC ${lib} ${extra} zsupport)
            set_property(GLOBAL PROPERTY ZORVA_SUPPORT_DIR_zsupport_${lib} "${dir}/${lib}")
        endif()
    endforeach()
endfunction()

# Every support library a program of <lib> may use: its own and those of the libraries it builds on.
function(zorva_support_for lib out)
    set(result zsupport)
    set(queue ${lib})
    set(seen "")
    while(queue)
        list(POP_FRONT queue item)
        if(item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(TARGET zsupport_${item})
            list(APPEND result zsupport_${item})
        endif()
        get_property(deps GLOBAL PROPERTY ZORVA_DEPS_${item})
        list(APPEND queue ${deps})
    endwhile()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Precompiled headers. In the sanitizer builds (ZORVA_PCH_OPTIMISED below) every library and support
# library precompiles the standard headers most files include; the libraries below also precompile their
# widest header, which most files of the library, of its tests, fuzz harnesses and benchmarks include and
# which costs seconds to parse (the host record, the server record, the renderer's world).
# zorva_precompile_library_headers() applies both to the libraries.
set(ZORVA_STD_HEADERS <algorithm> <array> <cstdint> <cstring> <functional> <map> <memory> <optional> <span>
    <string> <string_view> <unordered_map> <utility> <vector>)
set(ZORVA_WIDE_HEADERS
    "zorva_program:src/program/host.h"
    "zserver:zserver/server.h"
    "zrender:zrender/world.h")

# What test and benchmark files compile with beyond the build's options: under libFuzzer no coverage
# instrumentation, which only the libraries and the harnesses need.
set(ZORVA_TEST_FILE_OPTIONS "")
if(ZORVA_LIBFUZZER)
    set(ZORVA_TEST_FILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# What benchmark files compile with in the sanitizer builds: no optimisation, as test files. There a
# benchmark only shows that it runs, mostly in the libraries, which keep the build's level; in Release
# (what `make bench` measures) they keep -O2. Fuzz harnesses keep the build's level: their runs are
# bounded in time, and a slower harness would try fewer inputs.
set(ZORVA_BENCH_FILE_OPTIONS "")
if(ZORVA_SANITIZE OR ZORVA_LIBFUZZER)
    set(ZORVA_BENCH_FILE_OPTIONS -O0)
endif()

# Precompiled headers for what compiles optimised (libraries, support libraries, benchmark and fuzz
# programs) only in the sanitizer builds, at -O1. GCC 12 does not treat a precompiled standard header as a
# system header for the warnings it finds after inlining, so at -O2 (Release, the Windows build) its false
# positives inside <string> (array-bounds) became the build's own errors. Test files compile unoptimised
# and keep their precompiled headers in every build.
set(ZORVA_PCH_OPTIMISED OFF)
if(ZORVA_SANITIZE OR ZORVA_LIBFUZZER)
    set(ZORVA_PCH_OPTIMISED ON)
endif()

# The wide header of <lib> as an absolute path, or "".
function(zorva_wide_header lib out)
    set(result "")
    foreach(entry IN LISTS ZORVA_WIDE_HEADERS)
        string(REPLACE ":" ";" pair "${entry}")
        list(GET pair 0 name)
        list(GET pair 1 header)
        if(name STREQUAL lib)
            if(EXISTS "${ZORVA_ROOT}/${header}")
                set(result "${ZORVA_ROOT}/${header}")
            else()
                message(WARNING "ZORVA_WIDE_HEADERS names ${header} for ${lib}, which does not exist")
            endif()
        endif()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Headers precompiled once for many targets: <holder> is an object library that builds them with the
# flags all those targets have (the build's, plus OPTIONS), and <target> reuses them. DEPS give the
# headers' include folders.
function(zorva_shared_header target holder)
    cmake_parse_arguments(ARG "" "" "HEADERS;DEPS;OPTIONS" ${ARGN})
    if(NOT TARGET ${holder})
        file(WRITE "${CMAKE_BINARY_DIR}/${holder}.cpp" "// Holds precompiled headers for other targets.\n")
        add_library(${holder} OBJECT "${CMAKE_BINARY_DIR}/${holder}.cpp")
        zorva_apply_common(${holder})
        target_compile_options(${holder} PRIVATE ${ARG_OPTIONS})
        target_link_libraries(${holder} PRIVATE ${ARG_DEPS})
        target_precompile_headers(${holder} PRIVATE ${ARG_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()

# The standard headers for a library or support library, with the library's wide header if it has one
# (for its C++ files: a C file of a library would get none). Without a wide header they are shared from
# HOLDER (zsupport_std_pch unless named), built with the build's options plus OPTIONS.
function(zorva_library_headers target)
    cmake_parse_arguments(ARG "" "WIDE;HOLDER" "OPTIONS" ${ARGN})
    if(NOT ZORVA_PCH_OPTIMISED)
        return()
    endif()
    set(headers ${ZORVA_STD_HEADERS} ${ARG_WIDE})
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    if(ARG_WIDE)
        target_precompile_headers(${target} PRIVATE ${headers})
    else()
        if(NOT ARG_HOLDER)
            set(ARG_HOLDER zsupport_std_pch)
        endif()
        zorva_shared_header(${target} ${ARG_HOLDER} HEADERS ${headers} OPTIONS ${ARG_OPTIONS})
    endif()
endfunction()

# A support library compiles as test code: under libFuzzer without coverage counters (the threads of a
# map compile sharing them ran it twenty times slower), so with standard headers precompiled that way.
function(zorva_support_headers target)
    target_compile_options(${target} PRIVATE ${ZORVA_TEST_FILE_OPTIONS})
    if(ZORVA_TEST_FILE_OPTIONS)
        zorva_library_headers(${target} HOLDER zsupport_builders_pch OPTIONS ${ZORVA_TEST_FILE_OPTIONS})
    else()
        zorva_library_headers(${target})
    endif()
endfunction()

# Called once every library exists. CMake compiles precompiled headers as system headers, whose warnings
# nobody sees, so each wide header is also compiled once on its own (<lib>_wide_header): the warnings of
# the header and of everything it includes stay errors.
function(zorva_precompile_library_headers)
    get_property(libs GLOBAL PROPERTY ZORVA_LIBRARIES)
    foreach(lib IN LISTS libs)
        get_target_property(type ${lib} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        zorva_wide_header(${lib} wide)
        zorva_library_headers(${lib} WIDE "${wide}")
        if(wide AND ZORVA_PCH_OPTIMISED)
            set(check "${CMAKE_BINARY_DIR}/${lib}_wide_header.cpp")
            file(CONFIGURE OUTPUT "${check}" CONTENT "#include \"${wide}\"\n")
            add_library(${lib}_wide_header OBJECT "${check}")
            zorva_apply_common(${lib}_wide_header)
            target_link_libraries(${lib}_wide_header PRIVATE ${lib})
        endif()
    endforeach()
endfunction()

# Test and benchmark files compile a few at a time in unity files (cmake/unity_groups.py says which may
# share one): most of a test file's compile time is code for the same inline functions as its
# neighbours', generated once per unity file instead of once per file. Grouping reads the sources, so a
# change to one of them configures the build again. ZORVA_UNITY=OFF compiles every file alone (quicker
# edit-and-compile rounds on one test file); ZORVA_UNITY_ALONE lists files that must (a file whose
# using-directive or macro trips its neighbours).
option(ZORVA_UNITY "Compile test and benchmark files together in small groups" ON)
set(ZORVA_UNITY_FILES 6 CACHE STRING "Most files in one unity file")
# The allocation counter is linked into every benchmark program, so it belongs to no one group.
set(ZORVA_UNITY_ALONE bench/alloc_counter.cpp)
find_program(ZORVA_PYTHON3 python3)
function(zorva_unity_groups target)
    if(NOT ZORVA_UNITY OR NOT ZORVA_PYTHON3)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(src_dir ${target} SOURCE_DIR)
    set(files "")
    foreach(src IN LISTS sources)
        if(NOT src MATCHES "\\$<")
            get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${src_dir}")
            list(APPEND files "${abs}")
        endif()
    endforeach()
    set(alone "")
    foreach(rel IN LISTS ZORVA_UNITY_ALONE)
        list(APPEND alone "${ZORVA_ROOT}/${rel}")
    endforeach()
    set(out "${CMAKE_BINARY_DIR}/unity-groups/${target}.cmake")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/unity-groups")
    execute_process(COMMAND "${ZORVA_PYTHON3}" "${ZORVA_ROOT}/cmake/unity_groups.py" "${out}" ${target}
                            ${ZORVA_UNITY_FILES} ${files} --alone ${alone}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake/unity_groups.py failed for ${target}")
    endif()
    include("${out}")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files}
        "${ZORVA_ROOT}/cmake/unity_groups.py")
endfunction()

# What every test program gets: GoogleTest's header, precompiled once for all of them (with the wide
# header of a library that has one, precompiled for its tests alone), and no optimisation of the test
# files themselves. The code under test keeps the build's level (-O1 with the sanitizers, -O2 in
# Release); optimising the test bodies, mostly expanded assertions, was most of the compile time of a
# build and buys the tests nothing.
function(zorva_test_program target)
    cmake_parse_arguments(ARG "" "WIDE" "" ${ARGN})
    target_compile_options(${target} PRIVATE -O0 ${ZORVA_TEST_FILE_OPTIONS})
    zorva_unity_groups(${target})
    if(ARG_WIDE)
        target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${ZORVA_STD_HEADERS} "${ARG_WIDE}")
    else()
        zorva_shared_header(${target} zsupport_gtest_pch HEADERS <gtest/gtest.h> ${ZORVA_STD_HEADERS}
            DEPS GTest::gtest OPTIONS -O0 ${ZORVA_TEST_FILE_OPTIONS})
    endif()
endfunction()

# A test program run under Wine passes only when GoogleTest says its run ended: a crash that starts
# Wine's debugger leaves exit status 0, so the status alone passed a program that died halfway.
set(ZORVA_GTEST_PASSED "\\[  PASSED  \\] [0-9]+ test")
set(ZORVA_GTEST_FAILED "\\[  FAILED  \\]")
function(zorva_emulated_gtest_verdict test)
    set_tests_properties(${test} PROPERTIES PASS_REGULAR_EXPRESSION "${ZORVA_GTEST_PASSED}"
        FAIL_REGULAR_EXPRESSION "${ZORVA_GTEST_FAILED}")
endfunction()

# The tests of a GoogleTest program as CTest tests, one per test and named as GoogleTest names them, run
# in batches of one suite (cmake/gtest_batches.cmake says how). Listed when CTest starts, like
# gtest_discover_tests(... DISCOVERY_MODE PRE_TEST). ALONE is a regular expression of the tests (Suite.Name)
# heavy enough to take a batch each.
function(zorva_gtest_batches target)
    cmake_parse_arguments(ARG "" "WORKING_DIRECTORY;BATCH;ALONE" "" ${ARGN})
    if(NOT ARG_BATCH)
        set(ARG_BATCH 16)
    endif()
    # A changed size or list of heavy tests lists the batches anew.
    string(MD5 alone_key "${ARG_ALONE}")
    string(SUBSTRING "${alone_key}" 0 8 alone_key)
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    # Written as a bracket argument, which keeps the expression's backslashes and quotes as they are.
    set(eq "=")
    while(ARG_ALONE MATCHES "\\]${eq}\\]")
        string(APPEND eq "=")
    endwhile()
    set(alone "[${eq}[${ARG_ALONE}]${eq}]")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT
"set(ZORVA_GTEST_PROGRAM \"$<TARGET_FILE:${target}>\")
set(ZORVA_GTEST_NAME \"${target}\")
set(ZORVA_GTEST_WORKDIR \"${ARG_WORKING_DIRECTORY}\")
set(ZORVA_GTEST_LIST \"${base}_batches_of_${ARG_BATCH}_${alone_key}.cmake\")
set(ZORVA_GTEST_RESULTS \"${CMAKE_BINARY_DIR}/gtest-batches/${target}\")
set(ZORVA_GTEST_BATCH ${ARG_BATCH})
set(ZORVA_GTEST_ALONE ${alone})
set(ZORVA_GTEST_CMAKE \"${CMAKE_COMMAND}\")
set(ZORVA_GTEST_SCRIPT \"${ZORVA_ROOT}/cmake/gtest_batch.cmake\")
include(\"${ZORVA_ROOT}/cmake/gtest_batches.cmake\")
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# The fuzz harnesses of <lib> (<dir>/fuzz/<harness>.cpp) in one program, <lib>_fuzz. Each file is
# compiled with its own name and its entry point renamed (tests/support/fuzz.h files both under that
# name), so `--harness <harness>` picks the one that runs. Each harness keeps its own CTest run,
# fuzz.<lib>_<harness>, started on the inputs kept in fuzz/corpus/<harness>/.
function(zorva_fuzz_program lib dir sources support)
    set(exe ${lib}_fuzz)
    add_executable(${exe} ${sources})
    zorva_apply_common(${exe})
    target_link_libraries(${exe} PRIVATE ${lib} ${support} zsupport_fuzz_driver)
    target_compile_definitions(${exe} PRIVATE ZORVA_FUZZ_LIBRARY="${lib}")
    zorva_wide_header(${lib} wide)
    if(wide AND ZORVA_PCH_OPTIMISED)
        target_precompile_headers(${exe} PRIVATE ${ZORVA_STD_HEADERS} "${wide}")
    endif()
    if(CMAKE_CROSSCOMPILING)
        # The fuzz runs belong to the native builds; the program is still there to build by name.
        set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL ON)
    elseif(ZORVA_LIBFUZZER)
        target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
        target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
    endif()
    foreach(src IN LISTS sources)
        get_filename_component(stem "${src}" NAME_WE)
        set(name ${lib}_${stem})
        set_source_files_properties("${src}" PROPERTIES COMPILE_DEFINITIONS
            "ZORVA_FUZZ_HARNESS=\"${stem}\";LLVMFuzzerTestOneInput=zorva_fuzz_${name}")
        set(corpus "${dir}/fuzz/corpus/${stem}")
        if(CMAKE_CROSSCOMPILING)
            continue()
        elseif(ZORVA_LIBFUZZER)
            # libFuzzer writes new inputs into the first folder (where the harness's seeds are put when
            # it starts) and reads the kept corpus from the second.
            set(work "${CMAKE_BINARY_DIR}/fuzz-work/${name}")
            file(MAKE_DIRECTORY "${work}/corpus" "${work}/artifacts")
            set(dirs "${work}/corpus")
            if(IS_DIRECTORY "${corpus}")
                list(APPEND dirs "${corpus}")
            endif()
            add_test(NAME fuzz.${name} COMMAND ${exe} --harness ${stem} -max_total_time=${ZORVA_FUZZ_SECONDS}
                -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${work}/artifacts/ ${dirs})
        else()
            add_test(NAME fuzz.${name} COMMAND ${exe} --harness ${stem} --seconds ${ZORVA_FUZZ_SECONDS}
                --corpus "${corpus}" --failure-dir "${CMAKE_BINARY_DIR}/fuzz-failures")
            # An undefined-behaviour report aborts, so the driver's handler can save the input.
            set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:abort_on_error=1")
        endif()
    endforeach()
endfunction()

function(zorva_finish_tests)
    get_property(libs GLOBAL PROPERTY ZORVA_LIBRARIES)
    foreach(lib IN LISTS libs)
        get_property(dir GLOBAL PROPERTY ZORVA_DIR_${lib})
        zorva_support_for(${lib} support)
        file(GLOB tests CONFIGURE_DEPENDS "${dir}/tests/*.cpp")
        if(tests)
            add_executable(${lib}_tests ${tests})
            zorva_apply_common(${lib}_tests)
            target_link_libraries(${lib}_tests PRIVATE ${lib} ${support} GTest::gtest GTest::gmock GTest::gtest_main)
            target_compile_definitions(${lib}_tests PRIVATE ZORVA_SOURCE_DIR="${ZORVA_ROOT}")
            zorva_wide_header(${lib} wide)
            zorva_test_program(${lib}_tests WIDE "${wide}")
            if(CMAKE_CROSSCOMPILING)
                # Under an emulator (Wine) each test program runs once as a whole: starting the
                # emulator for every single test would cost more than the tests.
                add_test(NAME ${lib}_tests COMMAND ${lib}_tests WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
                zorva_emulated_gtest_verdict(${lib}_tests)
            else()
                # A library may ask for smaller batches (ZORVA_GTEST_BATCH_<lib>) when its tests are long,
                # and a batch of their own for its heaviest (ZORVA_GTEST_ALONE_<lib>, a regular expression).
                get_property(batch GLOBAL PROPERTY ZORVA_GTEST_BATCH_${lib})
                get_property(alone GLOBAL PROPERTY ZORVA_GTEST_ALONE_${lib})
                zorva_gtest_batches(${lib}_tests WORKING_DIRECTORY "${CMAKE_BINARY_DIR}" BATCH "${batch}"
                    ALONE "${alone}")
            endif()
        endif()
        file(GLOB fuzzers CONFIGURE_DEPENDS "${dir}/fuzz/*.cpp")
        if(fuzzers)
            zorva_fuzz_program(${lib} "${dir}" "${fuzzers}" "${support}")
        endif()
    endforeach()
    if(NOT CMAKE_CROSSCOMPILING)
        zorva_layering_check()
    endif()
endfunction()

# Every target defined in a folder and the folders below it.
function(zorva_collect_targets dir out)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        zorva_collect_targets("${sub}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Writes a manifest of every library, support library and program of the build (their layer, the folder
# they own, their sources and header folders, what they link, a library's private headers and the library
# a support library serves) for cmake/check_layering.cmake, which CTest runs as `layering`. One line per
# target, fields split by '|', lists by ','; paths relative to the repository:
#   <name>|lib, support or program|<layer or ->|<folder or ->|<sources>|<header folders>|<links>|
#   <private headers>|<served library or ->
function(zorva_layering_check)
    get_property(libs GLOBAL PROPERTY ZORVA_LIBRARIES)
    zorva_collect_targets("${CMAKE_SOURCE_DIR}" all)
    set(units "")
    foreach(t IN LISTS all)
        get_target_property(type ${t} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
            list(APPEND units ${t})
        endif()
    endforeach()

    # Folders that a library or support library owns: their headers are theirs.
    set(owned "")
    foreach(t IN LISTS units)
        get_property(dir GLOBAL PROPERTY ZORVA_DIR_${t})
        get_property(sdir GLOBAL PROPERTY ZORVA_SUPPORT_DIR_${t})
        if(t IN_LIST libs)
            list(APPEND owned "${dir}")
        elseif(sdir)
            list(APPEND owned "${sdir}")
        endif()
    endforeach()

    set(claimed "")
    set(manifest "")
    foreach(t IN LISTS units)
        get_target_property(src_dir ${t} SOURCE_DIR)
        get_target_property(sources ${t} SOURCES)
        if(NOT sources)
            set(sources "")
        endif()
        get_property(sdir GLOBAL PROPERTY ZORVA_SUPPORT_DIR_${t})
        set(layer "-")
        set(private "")
        set(serves "-")
        if(t IN_LIST libs)
            set(kind lib)
            get_property(folder GLOBAL PROPERTY ZORVA_DIR_${t})
            get_property(names GLOBAL PROPERTY ZORVA_PRIVATE_HEADERS_${t})
            foreach(h IN LISTS names)
                file(RELATIVE_PATH rel "${ZORVA_ROOT}" "${folder}/${h}")
                list(APPEND private "${rel}")
            endforeach()
            get_property(links GLOBAL PROPERTY ZORVA_DEPS_${t})
            file(RELATIVE_PATH rel_folder "${ZORVA_ROOT}" "${folder}")
            set(index 0)
            foreach(group IN LISTS ZORVA_LAYERS)
                string(REPLACE " " ";" group "${group}")
                if(rel_folder IN_LIST group)
                    set(layer ${index})
                endif()
                math(EXPR index "${index} + 1")
            endforeach()
        else()
            set(kind program)
            set(folder "")
            if(sdir)
                set(kind support)
                set(folder "${sdir}")
                string(REGEX REPLACE "^zsupport_" "" served "${t}")
                if(served IN_LIST libs)
                    set(serves "${served}")
                endif()
            endif()
            get_target_property(raw ${t} LINK_LIBRARIES)
            set(links "")
            foreach(l IN LISTS raw)
                if(l IN_LIST units)
                    list(APPEND links ${l})
                endif()
            endforeach()
        endif()

        # Sources inside the repository; generated ones in the build folder are not judged.
        set(rel_sources "")
        set(source_dirs "")
        foreach(src IN LISTS sources)
            if(src MATCHES "\\$<")
                continue()
            endif()
            get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${src_dir}")
            file(RELATIVE_PATH rel "${ZORVA_ROOT}" "${abs}")
            string(FIND "${abs}" "${CMAKE_BINARY_DIR}/" in_build)
            if(rel MATCHES "^\\.\\./" OR in_build EQUAL 0)
                continue()
            endif()
            list(APPEND rel_sources "${rel}")
            get_filename_component(d "${abs}" DIRECTORY)
            list(APPEND source_dirs "${d}")
        endforeach()
        list(REMOVE_DUPLICATES source_dirs)

        # Header folders: the owned folder; for a program, each folder of its sources that no library
        # owns and no earlier program claimed (a test folder's headers go with its test program).
        set(header_dirs "")
        if(folder)
            list(APPEND header_dirs "${folder}")
        else()
            foreach(d IN LISTS source_dirs)
                if(NOT d IN_LIST owned AND NOT d IN_LIST claimed)
                    list(APPEND header_dirs "${d}")
                    list(APPEND claimed "${d}")
                endif()
            endforeach()
        endif()
        set(rel_header_dirs "")
        foreach(d IN LISTS header_dirs)
            file(RELATIVE_PATH rel "${ZORVA_ROOT}" "${d}")
            list(APPEND rel_header_dirs "${rel}")
            # A header added later makes the build configure again, so the manifest keeps up.
            file(GLOB unused CONFIGURE_DEPENDS "${d}/*.h")
        endforeach()
        set(rel_folder "-")
        if(folder)
            file(RELATIVE_PATH rel_folder "${ZORVA_ROOT}" "${folder}")
        endif()

        string(REPLACE ";" "," rel_sources "${rel_sources}")
        string(REPLACE ";" "," rel_header_dirs "${rel_header_dirs}")
        string(REPLACE ";" "," links "${links}")
        string(REPLACE ";" "," private "${private}")
        string(APPEND manifest
            "${t}|${kind}|${layer}|${rel_folder}|${rel_sources}|${rel_header_dirs}|${links}|${private}|${serves}\n")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/layering-manifest.txt" "${manifest}")
    add_test(NAME layering COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/layering-manifest.txt
        -DROOT=${ZORVA_ROOT} -P ${ZORVA_ROOT}/cmake/check_layering.cmake)
    # The check's own rules, on small made-up trees.
    add_test(NAME layering.rules COMMAND ${CMAKE_COMMAND} -DCHECK=${ZORVA_ROOT}/cmake/check_layering.cmake
        -DWORK=${CMAKE_BINARY_DIR}/layering-rules -P ${ZORVA_ROOT}/cmake/check_layering_test.cmake)
endfunction()

# One very short run of a benchmark program under CTest, so that a broken benchmark fails the tests;
# cmake/bench_smoke.cmake judges the output (a reported error fails, a missing X display skips). With
# SOURCE (a bench file) only the benchmarks that file registers run; with FILES (the stems of every file
# of the program) the run also fails on a benchmark of the program that no file registers by name.
function(zorva_benchmark_smoke name target)
    cmake_parse_arguments(ARG "" "SOURCE" "FILES" ${ARGN})
    set(args "")
    if(ARG_SOURCE)
        list(APPEND args "-DSOURCE=${ARG_SOURCE}")
    endif()
    if(ARG_FILES)
        string(REPLACE ";" "," files "${ARG_FILES}")
        list(APPEND args "-DFILES=${files}")
    endif()
    add_test(NAME bench.${name}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> ${args} -P "${ZORVA_ROOT}/cmake/bench_smoke.cmake")
    set_tests_properties(bench.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "bench_smoke: skipped")
endfunction()

# The benchmarks of <lib> (bench/<lib>_<what>.cpp, one file per hot path) in one program, bench_<lib>,
# linked against <lib> and the test builders it may use. Every file keeps its own very short CTest run,
# bench.<lib>_<what>, of the benchmarks it registers; the first file's run also checks that every
# benchmark of the program belongs to a file, so none goes without a run.
function(zorva_benchmark_program lib)
    set(sources ${ARGN})
    set(exe bench_${lib})
    zorva_support_for(${lib} support)
    add_executable(${exe} ${sources} "${ZORVA_ROOT}/bench/alloc_counter.cpp")
    zorva_apply_common(${exe})
    target_link_libraries(${exe} PRIVATE ${lib} ${support} benchmark::benchmark benchmark::benchmark_main)
    target_compile_options(${exe} PRIVATE ${ZORVA_BENCH_FILE_OPTIONS} ${ZORVA_TEST_FILE_OPTIONS})
    zorva_unity_groups(${exe})
    zorva_wide_header(${lib} wide)
    if(NOT ZORVA_PCH_OPTIMISED)
        # Release: the benchmark files compile at -O2 (see ZORVA_PCH_OPTIMISED).
    elseif(wide)
        target_precompile_headers(${exe} PRIVATE <benchmark/benchmark.h> ${ZORVA_STD_HEADERS} "${wide}")
    else()
        zorva_shared_header(${exe} zsupport_benchmark_pch HEADERS <benchmark/benchmark.h> ${ZORVA_STD_HEADERS}
            DEPS benchmark::benchmark OPTIONS ${ZORVA_BENCH_FILE_OPTIONS} ${ZORVA_TEST_FILE_OPTIONS})
    endif()
    add_dependencies(benchmarks ${exe})
    if(CMAKE_CROSSCOMPILING)
        # Under an emulator the figures mean nothing and nothing runs them; still there to build by name.
        set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    set(stems "")
    foreach(src IN LISTS sources)
        get_filename_component(stem "${src}" NAME_WE)
        list(APPEND stems ${stem})
    endforeach()
    set(files FILES ${stems})
    foreach(src IN LISTS sources)
        get_filename_component(stem "${src}" NAME_WE)
        zorva_benchmark_smoke(${stem} ${exe} SOURCE "${src}" ${files})
        set(files "")
    endforeach()
endfunction()

# bench/<name>.cpp -> bench_<name>, linked against the libraries named.
function(zorva_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    zorva_apply_common(bench_${name})
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY ZORVA_BENCHMARKS bench_${name})
endfunction()
