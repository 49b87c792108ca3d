# One very short run of a benchmark program, judged by what it prints. Run by CTest as
# `cmake -DPROGRAM=<benchmark program> -P bench_smoke.cmake`.
#
# A benchmark that reports an error (SkipWithError) still lets the program exit 0, so the exit code alone
# would pass a broken one: every "ERROR OCCURRED" line fails the run. The one exception is a benchmark
# that needs an X display and has none (its error text starts "no DISPLAY"): the run then ends with the
# line "bench_smoke: skipped", which the test's SKIP_REGULAR_EXPRESSION turns into a skip.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${PROGRAM}" --benchmark_min_time=0.0001
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "bench_smoke: ${PROGRAM} exited with ${rc}")
endif()

string(REGEX MATCHALL "[^\n]*ERROR OCCURRED[^\n]*" reports "${out}${err}")
set(failed "")
set(skipped "")
foreach(line IN LISTS reports)
    if(line MATCHES "ERROR OCCURRED: 'no DISPLAY")
        list(APPEND skipped "${line}")
    else()
        list(APPEND failed "${line}")
    endif()
endforeach()

if(failed)
    list(LENGTH failed n)
    string(REPLACE ";" "\n" failed "${failed}")
    message(FATAL_ERROR "bench_smoke: ${n} benchmark(s) reported an error:\n${failed}")
endif()
if(skipped)
    list(LENGTH skipped n)
    message("bench_smoke: skipped: ${n} benchmark(s) need an X display; the others ran")
endif()
