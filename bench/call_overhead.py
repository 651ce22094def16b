"""What a wrapper call costs beyond the interpreter's own minimum for its
calling convention.  Each wrapper is timed side by side with a C function of
the same convention that does nothing (from the test-only peer module), in
interleaved rounds, and the ratio of the best times is printed.  The wrapper
time includes the stand-in core's own bookkeeping of each call.  Run after
`make test` (which builds the peer module):

    .venv/bin/python bench/call_overhead.py
"""
import pathlib
import sys
import timeit

STAGE = pathlib.Path(__file__).resolve().parents[1] / "build" / "dev" / "stage" / "lib" / "python"
sys.path.insert(0, str(STAGE))

import _zorvane as z  # noqa: E402
import _zrvpeer as peer  # noqa: E402

libs = z.zrv_libraries_new(None)
mdl = z.zrv_model_new(None)

CASES = [
    # (label, wrapper call, baseline call of the same convention and arity)
    ("no arguments (positional-only)", lambda: z.zrv_embedded_get(), lambda: peer.noop()),
    ("one handle", lambda: z.zrv_libraries_rand_seed_get(libs),
     lambda: peer.noop_kw(libs)),
    ("two ints", lambda: z.zrv_log_set(200, 5), lambda: peer.noop_kw(200, 5)),
    ("handle + 2 ints, int result", lambda: z.zrv_random_integer(libs, 1, 9),
     lambda: peer.noop_kw(libs, 1, 9)),
    ("one int, int result", lambda: z.zrv_log_get(3), lambda: peer.noop_kw(3)),
    ("one str", lambda: z.zrv_file_exists(""), lambda: peer.noop_kw("")),
    ("handle by keyword", lambda: z.zrv_libraries_rand_seed_get(libs=libs),
     lambda: peer.noop_kw(libs=libs)),
]


def best(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=1)) / number


def main(rounds=7, number=200_000):
    print(f"{'call':34} {'wrapper ns':>11} {'baseline ns':>12} {'added ns':>9} {'ratio':>6}")
    for label, wrapped, base in CASES:
        w, b = [], []
        for _ in range(rounds):  # interleaved, so machine noise hits both alike
            w.append(best(wrapped, number))
            b.append(best(base, number))
        wn, bn = min(w) * 1e9, min(b) * 1e9
        print(f"{label:34} {wn:11.1f} {bn:12.1f} {wn - bn:9.1f} {wn / bn:6.2f}")


if __name__ == "__main__":
    main()
