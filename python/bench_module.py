"""Speed of the coiltool module (not a test; figures vary with the machine's load).

    PYTHONPATH=build/python /usr/bin/python3 python/bench_module.py [BUILD_DIR]

1. The exact field (Bz, Br) of the five coils of examples/coils.txt at 10^6 points in
   and around the bore, through the module, against the C++ core directly: the Google
   benchmark BUILD_DIR/bin/bench_exact_field (BM_ExactFieldBatch on 2 threads, the same
   coils and point pattern, 4096 points a call), per point.
2. The on-axis field at 10^6 points through the module against the same closed form
   written in numpy.
Each figure is the best of several runs (wall-clock time).
"""
import json
import pathlib
import subprocess
import sys
import time

import numpy as np

import coiltool

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build"
N = 1_000_000
MU0 = 4e-7 * np.pi


def best_time(call, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def numpy_on_axis(c, z):
    """The closed form, mu0 J / 2 [d1 L(d1) - d2 L(d2)], summed over the coils in numpy."""
    total = np.zeros_like(z)
    for ri, ro, zl, zr, j in zip(c.R_in, c.R_out, c.Z_left, c.Z_right, c.J):
        for d, sign in ((z - zl, 1.0), (z - zr, -1.0)):
            total += sign * MU0 / 2 * j * d * np.log((ro + np.sqrt(ro * ro + d * d)) / (ri + np.sqrt(ri * ri + d * d)))
    return total


def core_exact_seconds_per_point():
    """Seconds per point of exact_field_batch from the Google benchmark, or None."""
    bench = BUILD / "bin" / "bench_exact_field"
    if not bench.exists():
        return None
    out = subprocess.run([str(bench), "--benchmark_filter=BM_ExactFieldBatch/2/0", "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]
    # items are coil-points of the five coils
    return 5.0 / runs[0]["items_per_second"]


def main():
    coils = coiltool.CoilSet.load(ROOT / "examples" / "coils.txt")
    print(f"coiltool module, {coiltool.thread_count()} threads, on-axis kernel on {coiltool.instruction_set()}")

    # The benchmark's point pattern: 512 z from -1 to 4 m times 8 radii from 0.01 to 0.14 m.
    i = np.arange(N)
    z = -1.0 + 5.0 * (i % 512) / 511.0
    r = 0.01 + 0.13 * ((i // 512) % 8) / 7.0
    module_exact = best_time(lambda: coiltool.field(coils, z, r), repeats=3) / N
    core_exact = core_exact_seconds_per_point()
    print(f"exact field, 10^6 points:  module {module_exact * N:.3f} s = {module_exact * 1e9:.0f} ns/point")
    if core_exact is None:
        print(f"  (no {BUILD}/bin/bench_exact_field: build it with ninja -C {BUILD} bench_exact_field)")
    else:
        print(f"  C++ core (bench_exact_field, 4096 points a call): {core_exact * 1e9:.0f} ns/point; "
              f"module / core = {module_exact / core_exact:.3f}")

    zs = np.linspace(-1.5, 3.5, N)
    module_axis = best_time(lambda: coiltool.field_on_axis(coils, zs))
    numpy_axis = best_time(lambda: numpy_on_axis(coils, zs))
    difference = np.abs(coiltool.field_on_axis(coils, zs) - numpy_on_axis(coils, zs)).max()
    print(f"on-axis field, 10^6 points: module {module_axis * 1e3:.2f} ms, numpy closed form {numpy_axis * 1e3:.1f} ms:"
          f" {numpy_axis / module_axis:.1f}x faster (largest difference {difference:.2g} T)")
    previous = coiltool.thread_count()
    coiltool.set_thread_count(1)
    one_thread = best_time(lambda: coiltool.field_on_axis(coils, zs))
    coiltool.set_thread_count(previous)
    print(f"  on one thread: {one_thread * 1e3:.2f} ms ({numpy_axis / one_thread:.1f}x numpy)")


if __name__ == "__main__":
    main()
