# Build helpers shared by every library folder.
#
#   zorva_library(<name> [DEPS <lib>...] [SYSTEM_DEPS <target>...] [SUPPORT_DEPS <lib>...]
#                 [PRIVATE_HEADERS <header>...])
#       A static library from the folder's *.cpp. Its tests are tests/*.cpp, built into <name>_tests;
#       its fuzz harnesses are fuzz/*.cpp, one program each, run briefly under CTest, first over the
#       inputs kept in fuzz/corpus/<harness>/. SUPPORT_DEPS are libraries that the library's test
#       doubles in tests/support/<name>/ need beyond the library itself (a double that builds a VM).
#       PRIVATE_HEADERS are headers of the folder (a record callers must not touch) that only the library,
#       its tests, fuzz harnesses, support library and benchmarks may include (the layering check).
#   zorva_finish_tests()
#       Called once at the end of the top-level list file to create the test and fuzz programs and the
#       layering check (see ZORVA_LAYERS below and cmake/check_layering.cmake).
#   zorva_benchmark_smoke(<name> <target>)
#       One very short run of a benchmark program under CTest.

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
    "src/host src/draw src/debris/math"
    "src/impacts src/hitfx src/audio/footsteps src/bboxes src/debris src/blood"
    "src/cszc src/demo src/hud src/mods"
    "src/mods/vaultrix src/capture"
    "src/menu"
    "src/view"
    "zrender"
    "src/assets src/vwep src/addons"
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
    add_link_options(${ZORVA_SAN_FLAGS})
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
    target_link_libraries(zsupport PUBLIC zformats znet zcore ZLIB::ZLIB GTest::gtest)
    if(ZORVA_LIBFUZZER)
        target_compile_definitions(zsupport PRIVATE ZORVA_LIBFUZZER_BUILD=1)
    endif()
    set_property(GLOBAL PROPERTY ZORVA_SUPPORT_DIR_zsupport "${dir}")

    # The driver runs the seeds that the harness registers through zsupport.
    add_library(zsupport_fuzz_driver STATIC "${dir}/fuzz_driver.cpp")
    zorva_apply_common(zsupport_fuzz_driver)
    target_link_libraries(zsupport_fuzz_driver PUBLIC zsupport)

    get_property(libs GLOBAL PROPERTY ZORVA_LIBRARIES)
    foreach(lib IN LISTS libs)
        file(GLOB lib_sources CONFIGURE_DEPENDS "${dir}/${lib}/*.cpp")
        if(lib_sources)
            get_property(extra GLOBAL PROPERTY ZORVA_SUPPORT_DEPS_${lib})
            add_library(zsupport_${lib} STATIC ${lib_sources})
            zorva_apply_common(zsupport_${lib})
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
            if(CMAKE_CROSSCOMPILING)
                # Under an emulator (Wine) each test program runs once as a whole: starting the
                # emulator for every single test would cost more than the tests.
                add_test(NAME ${lib}_tests COMMAND ${lib}_tests WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
            else()
                gtest_discover_tests(${lib}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
            endif()
        endif()
        file(GLOB fuzzers CONFIGURE_DEPENDS "${dir}/fuzz/*.cpp")
        foreach(src IN LISTS fuzzers)
            get_filename_component(stem "${src}" NAME_WE)
            set(exe ${lib}_${stem})
            add_executable(${exe} "${src}")
            zorva_apply_common(${exe})
            target_link_libraries(${exe} PRIVATE ${lib} ${support})
            set(corpus "${dir}/fuzz/corpus/${stem}")
            if(CMAKE_CROSSCOMPILING)
                # Built so that they keep compiling; the fuzz runs belong to the native builds.
                target_link_libraries(${exe} PRIVATE zsupport_fuzz_driver)
            elseif(ZORVA_LIBFUZZER)
                # libFuzzer writes new inputs into the first folder (where the harness's seeds are put
                # when it starts) and reads the kept corpus from the second.
                target_compile_options(${exe} PRIVATE -fsanitize=fuzzer)
                target_link_options(${exe} PRIVATE -fsanitize=fuzzer)
                set(work "${CMAKE_BINARY_DIR}/fuzz-work/${exe}")
                file(MAKE_DIRECTORY "${work}/corpus" "${work}/artifacts")
                set(dirs "${work}/corpus")
                if(IS_DIRECTORY "${corpus}")
                    list(APPEND dirs "${corpus}")
                endif()
                add_test(NAME fuzz.${exe} COMMAND ${exe} -max_total_time=${ZORVA_FUZZ_SECONDS} -timeout=25
                    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=${work}/artifacts/ ${dirs})
            else()
                target_link_libraries(${exe} PRIVATE zsupport_fuzz_driver)
                add_test(NAME fuzz.${exe} COMMAND ${exe} --seconds ${ZORVA_FUZZ_SECONDS} --corpus "${corpus}"
                    --failure-dir "${CMAKE_BINARY_DIR}/fuzz-failures")
                # An undefined-behaviour report aborts, so the driver's handler can save the input.
                set_tests_properties(fuzz.${exe} PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1:abort_on_error=1")
            endif()
        endforeach()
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
# cmake/bench_smoke.cmake judges the output (a reported error fails, a missing X display skips).
function(zorva_benchmark_smoke name target)
    add_test(NAME bench.${name}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -P "${ZORVA_ROOT}/cmake/bench_smoke.cmake")
    set_tests_properties(bench.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "bench_smoke: skipped")
endfunction()

# bench/<name>.cpp -> bench_<name>, linked against the libraries named.
function(zorva_benchmark name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(bench_${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    zorva_apply_common(bench_${name})
    target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
    set_property(GLOBAL APPEND PROPERTY ZORVA_BENCHMARKS bench_${name})
endfunction()
