# Sourced by the checks that press keys in the built program's window under a virtual X server.
# windowed <log> <keys> <ready text> <zorva arguments...> runs "$zorva" there with its output in <log>;
# once <log> holds <ready text> (at once when it is empty) "$helper press" gives the window the keys
# (see userdata_check.cpp; an "until:N:TEXT" key waits for <log> to hold N lines with TEXT), and the
# program's own -autoquit ends the run. Needs $zorva, $helper, $xvfb
# and a fail function.
windowed() {
    log=$1
    shift
    "$xvfb" -a -s "-screen 0 1024x768x24" env SDL_VIDEO_DRIVER=x11 sh -c '
        zorva=$1 helper=$2 log=$3 keys=$4 ready=$5
        shift 5
        "$zorva" "$@" >"$log" 2>&1 &
        pid=$!
        status=0
        # Keys go in once the program says it is ready for them (a loaded level puts the console away),
        # however long a busy machine makes the start take.
        if [ -n "$ready" ]; then
            tries=0
            while ! grep -qF -- "$ready" "$log" && [ $tries -lt 600 ]; do sleep 0.1; tries=$((tries + 1)); done
        fi
        if [ -n "$keys" ]; then ZORVA_PRESS_LOG=$log "$helper" press Zorva $keys || status=$?; fi
        wait $pid || exit $?
        exit $status' sh "$zorva" "$helper" "$log" "$@" || fail "windowed run failed" "$log"
}
