# The rules of cmake/check_layering.cmake, each shown on a small made-up tree: a clean tree passes, and
# every kind of fault fails with its own message. Run by CTest as
# `cmake -DCHECK=<check_layering.cmake> -DWORK=<scratch folder> -P check_layering_test.cmake`.

cmake_minimum_required(VERSION 3.25)

set(failures 0)

# Writes the files of a tree: pairs of a path and its include lines (separated by '+').
function(write_tree root)
    file(REMOVE_RECURSE "${root}")
    set(args ${ARGN})
    while(args)
        list(POP_FRONT args path includes)
        set(text "// made by check_layering_test.cmake\n")
        if(NOT includes STREQUAL "-")
            string(REPLACE "+" ";" includes "${includes}")
            foreach(inc IN LISTS includes)
                string(APPEND text "#include \"${inc}\"\n")
            endforeach()
        endif()
        file(WRITE "${root}/${path}" "${text}")
    endwhile()
endfunction()

# Runs the check on a manifest; `expect` is "" for a pass, else a text the output must hold.
function(expect_check what manifest expect)
    set(root "${WORK}/${what}")
    string(REPLACE ";" "\n" manifest "${manifest}")
    file(WRITE "${root}/manifest.txt" "${manifest}\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${root}/manifest.txt -DROOT=${root} -P "${CHECK}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(out "${out}${err}")
    if(expect STREQUAL "")
        if(NOT rc EQUAL 0)
            message("FAIL ${what}: a clean tree failed:\n${out}")
            math(EXPR failures "${failures} + 1")
            set(failures ${failures} PARENT_SCOPE)
        endif()
        return()
    endif()
    string(FIND "${out}" "${expect}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
        message("FAIL ${what}: expected a failure with \"${expect}\", got (exit ${rc}):\n${out}")
        math(EXPR failures "${failures} + 1")
        set(failures ${failures} PARENT_SCOPE)
    else()
        message("ok ${what}")
    endif()
endfunction()

# Three layers: base (0), mid and side (1), top (2); a support library, a test program and a benchmark
# of mid. mid keeps its record in a private header, mid/rec.h, which its own files, its support library
# and its benchmark include; its call header mid/m.h only declares the record.
set(base "base|lib|0|base|base/a.cpp|base|||-")
set(mid "mid|lib|1|mid|mid/m.cpp|mid|base|mid/rec.h|-")
set(side "side|lib|1|side|side/s.cpp|side|base||-")
set(top "top|lib|2|top|top/t.cpp|top|mid,side||-")
set(support "zsupport_mid|support|-|tests/support/mid|tests/support/mid/d.cpp|tests/support/mid|mid||mid")
set(tests "mid_tests|program|-|-|mid/tests/m_test.cpp|mid/tests|mid,zsupport_mid||-")
set(bench "bench_mid_speed|program|-|-|bench/mid_speed.cpp|bench|mid,zsupport_mid||-")
set(clean ${base} ${mid} ${side} ${top} ${support} ${tests} ${bench})
set(clean_files
    base/a.cpp "base/a.h" base/a.h -
    mid/m.cpp "mid/m.h+mid/rec.h+base/a.h" mid/m.h "base/a.h" mid/rec.h "mid/m.h+base/a.h"
    side/s.cpp "side/s.h+base/a.h" side/s.h -
    top/t.cpp "mid/m.h+side/s.h" top/t.h -
    tests/support/mid/d.cpp "tests/support/mid/d.h+mid/m.h" tests/support/mid/d.h "mid/rec.h"
    mid/tests/m_test.cpp "tests/support/mid/d.h+base/a.h+mid/tests/rig.h" mid/tests/rig.h "mid/m.h+mid/rec.h"
    bench/mid_speed.cpp "mid/rec.h+tests/support/mid/d.h")

write_tree("${WORK}/clean" ${clean_files})
expect_check(clean "${clean}" "")

# A library includes a library it does not link.
write_tree("${WORK}/include_unlinked" ${clean_files} side/s.cpp "side/s.h+base/a.h+mid/m.h")
expect_check(include_unlinked "${clean}"
    "side/s.cpp includes \"mid/m.h\" of mid, which side does not link")

# A library links a library whose headers it never includes.
write_tree("${WORK}/link_unused" ${clean_files})
set(m ${base} "mid|lib|1|mid|mid/m.cpp|mid|base,side|mid/rec.h|-" ${side} ${top} ${support} ${tests})
expect_check(link_unused "${m}" "mid links side but includes none of its headers")

# Sideways and upward edges, even when the includes match.
write_tree("${WORK}/sideways" ${clean_files} side/s.cpp "side/s.h+base/a.h+mid/m.h")
set(m ${base} ${mid} "side|lib|1|side|side/s.cpp|side|base,mid||-" ${top} ${support} ${tests})
expect_check(sideways "${m}" "side (layer 1) links mid (layer 1)")
write_tree("${WORK}/upward" ${clean_files} mid/m.cpp "mid/m.h+base/a.h+top/t.h")
set(m ${base} "mid|lib|1|mid|mid/m.cpp|mid|base,top|mid/rec.h|-" ${side} ${top} ${support} ${tests})
expect_check(upward "${m}" "mid (layer 1) links top (layer 2)")

# A cycle.
write_tree("${WORK}/cycle" ${clean_files} base/a.cpp "base/a.h+mid/m.h")
set(m "base|lib|0|base|base/a.cpp|base|mid||-" ${mid} ${side} ${top} ${support} ${tests})
expect_check(cycle "${m}" "base is part of a link cycle")

# A library without a layer.
write_tree("${WORK}/no_layer" ${clean_files} extra/e.cpp "base/a.h")
set(m ${clean} "extra|lib|-|extra|extra/e.cpp|extra|base||-")
expect_check(no_layer "${m}" "extra (extra) has no layer")

# A test program that reaches past what it links, also through a header of its test folder.
write_tree("${WORK}/test_reach" ${clean_files} mid/tests/rig.h "mid/m.h+top/t.h")
expect_check(test_reach "${clean}"
    "mid/tests/rig.h includes \"top/t.h\" of top, which mid_tests does not link")

# A support library that does the same.
write_tree("${WORK}/support_reach" ${clean_files} tests/support/mid/d.h "side/s.h")
expect_check(support_reach "${clean}"
    "tests/support/mid/d.h includes \"side/s.h\" of side, which zsupport_mid does not link")

# A library that includes test support it does not link.
write_tree("${WORK}/lib_uses_support" ${clean_files} top/t.cpp "mid/m.h+side/s.h+tests/support/mid/d.h")
expect_check(lib_uses_support "${clean}"
    "top/t.cpp includes \"tests/support/mid/d.h\" of zsupport_mid, which top does not link")

# A library that links mid includes its private header, and so does a program of another library, even
# a benchmark of it.
write_tree("${WORK}/private_outside" ${clean_files} top/t.cpp "mid/m.h+side/s.h+mid/rec.h")
expect_check(private_outside "${clean}" "top/t.cpp includes \"mid/rec.h\", a private header of mid")
write_tree("${WORK}/private_other_bench" ${clean_files} bench/top_speed.cpp "top/t.h+mid/rec.h")
expect_check(private_other_bench "${clean};bench_top_speed|program|-|-|bench/top_speed.cpp||top||-"
    "bench/top_speed.cpp includes \"mid/rec.h\", a private header of mid")
write_tree("${WORK}/private_test_header" ${clean_files} top/tests/rig.h "mid/rec.h" top/tests/t_test.cpp "top/tests/rig.h")
expect_check(private_test_header
    "${clean};top_tests|program|-|-|top/tests/t_test.cpp|top/tests|top,zsupport_mid||-"
    "top/tests/rig.h includes \"mid/rec.h\", a private header of mid")

# A call header of mid that includes the private one would hand the record to every caller.
write_tree("${WORK}/private_leak" ${clean_files} mid/m.h "base/a.h+mid/rec.h")
expect_check(private_leak "${clean}"
    "mid/m.h, a header that mid shows its callers, includes its private header \"mid/rec.h\"")

# A private header that is not there (a misspelt name would guard nothing).
write_tree("${WORK}/private_missing" ${clean_files})
set(m ${base} "mid|lib|1|mid|mid/m.cpp|mid|base|mid/rec.h,mid/gone.h|-" ${side} ${top} ${support} ${tests} ${bench})
expect_check(private_missing "${m}" "mid names the private header \"mid/gone.h\", which does not exist")

if(failures GREATER 0)
    message(FATAL_ERROR "layering rules: ${failures} case(s) failed")
endif()
message("layering rules: every case behaves")
