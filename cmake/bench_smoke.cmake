# One very short run of a benchmark program, judged by what it prints. Run by CTest as
# `cmake -DPROGRAM=<benchmark program> [-DSOURCE=<bench file>] [-DFILES=<stem>,<stem>...] -P bench_smoke.cmake`.
#
# A benchmark program holds the benchmarks of one library, one file per hot path. With SOURCE only the
# benchmarks that file registers run: the names of its BENCHMARK(name) lines (and BENCHMARK_CAPTURE,
# BENCHMARK_TEMPLATE), picked by --benchmark_filter. With FILES, the stems of every file of the program
# (in SOURCE's folder), the run first lists the program's benchmarks and fails on any that no file's
# names pick (one registered some other way would never run here) or that two files name.
#
# The run sets ZORVA_BENCH_SMOKE, for a benchmark whose one iteration is long to do a small one.
#
# A benchmark that reports an error (SkipWithError) still lets the program exit 0, so the exit code alone
# would pass a broken one: every "ERROR OCCURRED" line fails the run. The one exception is a benchmark
# that needs an X display and has none (its error text starts "no DISPLAY"): the run then ends with the
# line "bench_smoke: skipped", which the test's SKIP_REGULAR_EXPRESSION turns into a skip.

cmake_minimum_required(VERSION 3.25)

# The benchmark names a bench file registers.
function(bench_names file out)
    file(READ "${file}" text)
    string(REGEX MATCHALL "BENCHMARK(_CAPTURE|_TEMPLATE)?\\([ \t\r\n]*[A-Za-z_][A-Za-z0-9_]*" found "${text}")
    set(names "")
    foreach(f IN LISTS found)
        string(REGEX REPLACE ".*\\([ \t\r\n]*" "" n "${f}")
        list(APPEND names ${n})
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# A filter that matches the benchmarks of the names given, with or without their arguments.
function(bench_filter names out)
    string(REPLACE ";" "|" alternatives "${names}")
    set(${out} "^(${alternatives})(/|$)" PARENT_SCOPE)
endfunction()

# One iteration of each benchmark proves that it runs: no minimum time ends a benchmark's run after its
# first iteration, however short (with a minimum, one whose timed part is tiny while its untimed set-up is
# long, or whose threads do the work, repeats that set-up many times). A benchmark that fixes its own
# iteration count keeps it.
set(args --benchmark_min_time=0)
if(DEFINED SOURCE)
    bench_names("${SOURCE}" names)
    if(NOT names)
        message(FATAL_ERROR "bench_smoke: ${SOURCE} registers no benchmark with BENCHMARK(name)")
    endif()
    bench_filter("${names}" filter)
    list(APPEND args "--benchmark_filter=${filter}")
endif()

if(DEFINED FILES)
    get_filename_component(dir "${SOURCE}" DIRECTORY)
    string(REPLACE "," ";" stems "${FILES}")
    set(all "")
    foreach(stem IN LISTS stems)
        bench_names("${dir}/${stem}.cpp" some)
        foreach(n IN LISTS some)
            if(n IN_LIST all)
                message(FATAL_ERROR "bench_smoke: two files of ${PROGRAM} register a benchmark named ${n}")
            endif()
        endforeach()
        list(APPEND all ${some})
    endforeach()
    bench_filter("${all}" all_filter)
    execute_process(COMMAND "${PROGRAM}" --benchmark_list_tests=true
        RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "bench_smoke: ${PROGRAM} --benchmark_list_tests exited with ${rc}:\n${err}")
    endif()
    string(REPLACE "\n" ";" listed "${listed}")
    set(strays "")
    foreach(line IN LISTS listed)
        if(NOT line STREQUAL "" AND NOT line MATCHES "${all_filter}")
            list(APPEND strays "${line}")
        endif()
    endforeach()
    if(strays)
        string(REPLACE ";" "\n" strays "${strays}")
        message(FATAL_ERROR "bench_smoke: ${PROGRAM} has benchmarks that no file registers with \
BENCHMARK(name), so no smoke run picks them:\n${strays}")
    endif()
endif()

# A benchmark whose single iteration is long may do less when it sees this (the program's host frames).
set(ENV{ZORVA_BENCH_SMOKE} 1)
execute_process(COMMAND "${PROGRAM}" ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "bench_smoke: ${PROGRAM} exited with ${rc}")
endif()
if("${out}${err}" MATCHES "Failed to match any benchmarks")
    message(FATAL_ERROR "bench_smoke: no benchmark of ${PROGRAM} matched ${filter}")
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
