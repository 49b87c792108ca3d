# One batch of a GoogleTest program's tests, or one test's report of it (see cmake/gtest_batches.cmake).
#
#   cmake -DPROGRAM=<test program> -DFILTER=<Suite.A:Suite.B...> -DRECORD=<path> -P gtest_batch.cmake
#       runs the tests named, writing GoogleTest's JSON record to <path>.json and the output to
#       <path>.log. The record is kept only when it can be trusted for every test: the program ended on
#       its own with 0, or with 1 and a failure on record, and no sanitizer reported. Anything else (a
#       crash, a leak found at exit, a timeout) removes it and fails the batch, and each of its tests
#       runs alone instead.
#   cmake -DPROGRAM=<test program> -DTEST=<Suite.Name> -DRECORD=<path> -P gtest_batch.cmake
#       reports the test from the batch's record, with its part of the batch's output; without a record
#       that holds it, or when it failed in the batch, runs the test alone, and that run is its result.

cmake_minimum_required(VERSION 3.25)

if(DEFINED FILTER)
    file(REMOVE "${RECORD}.json")
    # Well inside CTest's own limit, so that a batch that hangs is ended here and its tests run alone.
    execute_process(COMMAND "${PROGRAM}" "--gtest_filter=${FILTER}" "--gtest_output=json:${RECORD}.json"
        RESULT_VARIABLE rc OUTPUT_FILE "${RECORD}.log" ERROR_FILE "${RECORD}.log" TIMEOUT 1200)
    set(trusted OFF)
    if(EXISTS "${RECORD}.json")
        file(READ "${RECORD}.json" record)
        string(JSON failures ERROR_VARIABLE json_error GET "${record}" failures)
        if(json_error)
            set(failures 0)
        endif()
        # A sanitizer's report at exit (a leak) ends the program with 1 too, after the record is written.
        file(READ "${RECORD}.log" log)
        if((rc STREQUAL "0" OR (rc STREQUAL "1" AND failures GREATER 0)) AND NOT log MATCHES "ERROR: [A-Za-z]+Sanitizer")
            set(trusted ON)
        endif()
    endif()
    if(trusted)
        string(REPLACE ":" "\n  " names "${FILTER}")
        message("ran in one process (output in ${RECORD}.log):\n  ${names}")
        return()
    endif()
    file(REMOVE "${RECORD}.json")
    file(READ "${RECORD}.log" log)
    message("${log}")
    message(FATAL_ERROR "the batch ended with ${rc} and left no record its tests can trust: each runs alone")
endif()

# Runs the test alone, as CTest ran every test before batches: its output and exit code are the result.
macro(run_alone)
    execute_process(COMMAND "${PROGRAM}" "--gtest_filter=${TEST}" --gtest_also_run_disabled_tests
        RESULT_VARIABLE rc)
    if(NOT rc STREQUAL "0")
        message(FATAL_ERROR "${TEST} ended with ${rc}")
    endif()
    return()
endmacro()

if(NOT EXISTS "${RECORD}.json")
    run_alone()
endif()
file(READ "${RECORD}.json" record)

# The test's entry: its suite is everything before the first '.' (suite names have none).
string(FIND "${TEST}" "." dot)
string(SUBSTRING "${TEST}" 0 ${dot} suite)
math(EXPR after "${dot} + 1")
string(SUBSTRING "${TEST}" ${after} -1 name)
set(entry "")
string(JSON suites LENGTH "${record}" testsuites)
math(EXPR last_suite "${suites} - 1")
foreach(s RANGE ${last_suite})
    string(JSON suite_name GET "${record}" testsuites ${s} name)
    if(NOT suite_name STREQUAL suite)
        continue()
    endif()
    string(JSON cases LENGTH "${record}" testsuites ${s} testsuite)
    math(EXPR last_case "${cases} - 1")
    foreach(c RANGE ${last_case})
        string(JSON case_name GET "${record}" testsuites ${s} testsuite ${c} name)
        if(case_name STREQUAL name)
            string(JSON entry GET "${record}" testsuites ${s} testsuite ${c})
            break()
        endif()
    endforeach()
endforeach()
if(entry STREQUAL "")
    run_alone()
endif()
string(JSON status GET "${entry}" status)
if(NOT status STREQUAL "RUN")
    run_alone()
endif()

# The test's part of the batch's output, from its start line to its end line.
file(READ "${RECORD}.log" log)
string(FIND "${log}" "[ RUN      ] ${TEST}\n" from)
set(part "")
if(from GREATER_EQUAL 0)
    string(SUBSTRING "${log}" ${from} -1 part)
    foreach(marker "[       OK ] ${TEST} (" "[  FAILED  ] ${TEST} (" "[  SKIPPED ] ${TEST} (")
        string(FIND "${part}" "${marker}" to)
        if(to GREATER_EQUAL 0)
            string(SUBSTRING "${part}" ${to} -1 tail)
            string(FIND "${tail}" "\n" tail_end)
            math(EXPR keep "${to} + ${tail_end}")
            string(SUBSTRING "${part}" 0 ${keep} part)
            break()
        endif()
    endforeach()
endif()
message("${part}")

string(JSON result GET "${entry}" result)
string(JSON failure_count ERROR_VARIABLE no_failures LENGTH "${entry}" failures)
if(NOT no_failures AND failure_count GREATER 0)
    # Each test ran alone before batches, and that is the run that counts: a test that failed among
    # others runs again on its own, so that what an earlier test of the batch left behind cannot fail it
    # (and the failure is seen as a person running the test by name sees it).
    message("${TEST} failed in its batch (output above); it runs alone:")
    run_alone()
endif()
if(result STREQUAL "SKIPPED" AND NOT part MATCHES "\\[  SKIPPED \\]")
    message("[  SKIPPED ] ${TEST}")
endif()
