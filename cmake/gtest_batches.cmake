# The tests of a GoogleTest program under CTest, run in batches. Included by CTest when it starts (the
# program's include file, written by zorva_gtest_batches in cmake/zorva.cmake, sets the variables below).
#
# Each test keeps its own CTest test, named as GoogleTest names it (Suite.Test), but the tests run in
# batches of up to ZORVA_GTEST_BATCH tests in the program's order, one process each (the CTest test
# batch.<program>.<n>), and a heavy test that ZORVA_GTEST_ALONE matches in a batch of its own: starting a
# test program costs more than most of its tests under the sanitizers, and the renderer's tests start a
# Vulkan device in every process. A test's own CTest test
# then reports what its batch recorded, with its part of the batch's output (cmake/gtest_batch.cmake).
# A test run without its batch (`ctest -R <test>`), one that failed in its batch, or one whose batch gave
# no trustworthy record (a crash, a leak report, a timeout), runs alone in a process of its own, as it
# always could, and that run is its result.
#
#   ZORVA_GTEST_PROGRAM   the test program            ZORVA_GTEST_NAME      its target name
#   ZORVA_GTEST_WORKDIR   where its tests run          ZORVA_GTEST_LIST      the generated test list
#   ZORVA_GTEST_RESULTS   where the batches write      ZORVA_GTEST_BATCH     tests per batch at most
#   ZORVA_GTEST_CMAKE     the cmake program            ZORVA_GTEST_SCRIPT    cmake/gtest_batch.cmake
#   ZORVA_GTEST_ALONE     a regular expression of the heavy tests (Suite.Name), or empty

if(NOT EXISTS "${ZORVA_GTEST_PROGRAM}")
    add_test("${ZORVA_GTEST_NAME}_NOT_BUILT" "${ZORVA_GTEST_NAME}_NOT_BUILT")
    return()
endif()

# Every run of CTest starts from no records, so that a test never reports a batch of an earlier run.
file(REMOVE_RECURSE "${ZORVA_GTEST_RESULTS}")
file(MAKE_DIRECTORY "${ZORVA_GTEST_RESULTS}")

if(EXISTS "${ZORVA_GTEST_LIST}" AND NOT "${ZORVA_GTEST_PROGRAM}" IS_NEWER_THAN "${ZORVA_GTEST_LIST}")
    include("${ZORVA_GTEST_LIST}")
    return()
endif()

execute_process(COMMAND "${ZORVA_GTEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${ZORVA_GTEST_WORKDIR}" TIMEOUT 60
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Error listing the tests of ${ZORVA_GTEST_PROGRAM} (${rc}):\n${listing}${listing_err}")
endif()

# CMake code for one argument: a bracket argument, long enough to hold any name.
function(zorva_gtest_quote text out)
    set(eq "=")
    while(text MATCHES "\\]${eq}\\]")
        string(APPEND eq "=")
    endwhile()
    set(${out} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

set(script "")
set(batch_index 0)
set(batch_names "") # the GoogleTest names of the current batch's tests
set(batch_tests "") # their CTest names

# Writes the batch collected so far and the tests it holds.
macro(zorva_gtest_flush)
    if(batch_names)
        math(EXPR batch_index "${batch_index} + 1")
        list(LENGTH batch_names count)
        set(record "${ZORVA_GTEST_RESULTS}/${batch_index}")
        string(REPLACE ";" ":" filter "${batch_names}")
        zorva_gtest_quote("batch.${ZORVA_GTEST_NAME}.${batch_index}" batch)
        zorva_gtest_quote("-DFILTER=${filter}" filter_arg)
        string(APPEND script "add_test(${batch} \"${ZORVA_GTEST_CMAKE}\" \"-DPROGRAM=${ZORVA_GTEST_PROGRAM}\" "
            "${filter_arg} \"-DRECORD=${record}\" -P \"${ZORVA_GTEST_SCRIPT}\")\n"
            "set_tests_properties(${batch} PROPERTIES WORKING_DIRECTORY \"${ZORVA_GTEST_WORKDIR}\")\n")
        foreach(i RANGE 1 ${count})
            math(EXPR at "${i} - 1")
            list(GET batch_names ${at} batch_gtest_name)
            list(GET batch_tests ${at} batch_ctest_name)
            zorva_gtest_quote("${batch_ctest_name}" quoted)
            zorva_gtest_quote("-DTEST=${batch_gtest_name}" test_arg)
            string(APPEND script "add_test(${quoted} \"${ZORVA_GTEST_CMAKE}\" \"-DPROGRAM=${ZORVA_GTEST_PROGRAM}\" "
                "${test_arg} \"-DRECORD=${record}\" -P \"${ZORVA_GTEST_SCRIPT}\")\n"
                "set_tests_properties(${quoted} PROPERTIES DEPENDS ${batch} "
                "WORKING_DIRECTORY \"${ZORVA_GTEST_WORKDIR}\" SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\")\n")
        endforeach()
    endif()
    set(batch_names "")
    set(batch_tests "")
endmacro()

# The listing: a suite line ("Suite.", "Suite/0.  # TypeParam = int"), then its tests indented
# ("  Name", "  Name/1  # GetParam() = true"). CTest names follow GoogleTest's module: the type or value
# shown in place of its index, no DISABLED_ prefix.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "gtest_main\\.cc")
        continue()
    endif()
    if(NOT line MATCHES "^  ")
        string(REGEX REPLACE "\\.( *#.*)?$" "" suite "${line}")
        if(line MATCHES "#")
            string(REGEX REPLACE "/.*" "" pretty_suite "${line}")
            string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "\\1" type_parameter "${line}")
            set(type_suffix "<${type_parameter}>")
        else()
            set(pretty_suite "${suite}")
            set(type_suffix "")
        endif()
        string(REGEX REPLACE "^DISABLED_" "" pretty_suite "${pretty_suite}")
        continue()
    endif()
    string(STRIP "${line}" test)
    if(test MATCHES "#")
        string(REGEX REPLACE "/[0-9]+[ #]+GetParam\\(\\) = " "/" pretty_test "${test}")
    else()
        set(pretty_test "${test}")
    endif()
    string(REGEX REPLACE "^DISABLED_" "" pretty_test "${pretty_test}")
    string(REGEX REPLACE " +#.*" "" test "${test}")
    set(ctest_name "${pretty_suite}.${pretty_test}${type_suffix}")
    if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        # Listed as CTest lists a disabled test, outside every batch.
        zorva_gtest_quote("${ctest_name}" quoted)
        zorva_gtest_quote("--gtest_filter=${suite}.${test}" filter_arg)
        string(APPEND script "add_test(${quoted} \"${ZORVA_GTEST_PROGRAM}\" ${filter_arg} "
            "--gtest_also_run_disabled_tests)\n"
            "set_tests_properties(${quoted} PROPERTIES DISABLED TRUE WORKING_DIRECTORY \"${ZORVA_GTEST_WORKDIR}\")\n")
        continue()
    endif()
    # A heavy test takes a batch of its own, so that no batch holds two of them.
    set(alone OFF)
    if(NOT ZORVA_GTEST_ALONE STREQUAL "" AND "${suite}.${test}" MATCHES "${ZORVA_GTEST_ALONE}")
        set(alone ON)
    endif()
    list(LENGTH batch_names count)
    if(alone OR count GREATER_EQUAL ZORVA_GTEST_BATCH)
        zorva_gtest_flush()
    endif()
    list(APPEND batch_names "${suite}.${test}")
    list(APPEND batch_tests "${ctest_name}")
    if(alone)
        zorva_gtest_flush()
    endif()
endforeach()
zorva_gtest_flush()

file(WRITE "${ZORVA_GTEST_LIST}" "${script}")
include("${ZORVA_GTEST_LIST}")
