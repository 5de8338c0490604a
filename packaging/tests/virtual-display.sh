# Sourced by the window tests: a scratch folder and a virtual X display, both gone on every way out,
# the program the test started ($pid) first.
scratch=$(mktemp -d)
xvfb= pid=
# Each step may fail (the program may be gone already) without skipping the next, so Xvfb never
# outlives the test and holds its output open.
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Starts Xvfb and points DISPLAY at it; -displayfd picks a free display, so tests can run side by side.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
    export DISPLAY=:$(cat "$scratch/display")
}
