#!/usr/bin/env python3
"""Whole-program benchmark: i2c-decode against a program that only reads the capture whole.

Usage: python3 bench/whole_program.py [BUILD_DIR] [RUNS]
BUILD_DIR is the bench preset's build folder (default build/bench: `cmake --workflow --preset
bench`). Makes a 1 GiB sparse capture (40 samples per bit) and a 3 GiB one with traffic only at
both ends, runs each program RUNS times (default 7), alternating, with the console and the
control file going to files and no terminal, and prints the medians, their ratio and the peak
memory of each.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
decoder = os.path.abspath(os.path.join(build, "src", "i2c-decode"))
reader = os.path.abspath(os.path.join(build, "bench", "read_whole"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
MIB = 1 << 20


def run(program, folder):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    with open(os.path.join(folder, "console.txt"), "wb") as console:
        start = time.perf_counter()
        child = subprocess.Popen([program], cwd=folder, stdin=subprocess.DEVNULL, stdout=console,
                                 start_new_session=True)  # no controlling terminal: no key wait
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{program} failed with status {status}")
    return elapsed, usage.ru_maxrss / 1024


def compare(folder, label):
    times = {decoder: [], reader: []}
    peaks = {decoder: 0.0, reader: 0.0}
    run(decoder, folder)  # warm the page cache
    for _ in range(runs):
        for program in (decoder, reader):
            elapsed, peak = run(program, folder)
            times[program].append(elapsed)
            peaks[program] = max(peaks[program], peak)
    d = statistics.median(times[decoder])
    r = statistics.median(times[reader])
    print(f"{label}: i2c-decode {d * 1000:.0f} ms, read_whole {r * 1000:.0f} ms, "
          f"ratio {d / r:.2f}; peak memory i2c-decode {peaks[decoder]:.0f} MiB, "
          f"read_whole {peaks[reader]:.0f} MiB")


with tempfile.TemporaryDirectory(prefix="i2c-whole-") as folder:
    capture = os.path.join(folder, "tmp_ravu.bin")
    subprocess.run([maker, capture, "1024", "40"], check=True)
    compare(folder, "1 GiB sparse capture")

with tempfile.TemporaryDirectory(prefix="i2c-whole-") as folder:
    # 3 GiB, mostly a hole: traffic in the first and last 64 MiB.
    capture = os.path.join(folder, "tmp_ravu.bin")
    part = os.path.join(folder, "part.bin")
    subprocess.run([maker, part, "64", "40"], check=True)
    with open(part, "rb") as f:
        traffic = f.read()
    with open(capture, "wb") as f:
        f.write(traffic)
        f.seek(3 * 1024 * MIB - len(traffic))
        f.write(traffic)
    os.remove(part)
    d, peak = run(decoder, folder)
    print(f"3 GiB capture, read in pieces: i2c-decode {d * 1000:.0f} ms, "
          f"peak memory {peak:.0f} MiB")
