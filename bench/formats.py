#!/usr/bin/env python3
"""Speed of i2c-capture's readers of other tools' formats on 1 GiB inputs.

Usage: python3 bench/formats.py [BUILD_DIR] [RUNS] [FOLDER]
BUILD_DIR is the bench preset's build folder (default build/bench: `cmake --workflow --preset
bench`). Writes I2C traffic at 400 kHz as a VCD, a Saleae Logic 2 CSV and a Saleae Logic 2 binary
export (two digital_N.bin files together), 1 GiB each, in FOLDER (default a temporary folder; it
needs about 6 GiB), converts each RUNS times (default 5) at 4 MHz after one run that warms the page
cache, and prints the median wall time, the input's MB/s (10^6 bytes) and the peak memory.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
maker = os.path.abspath(os.path.join(build, "bench", "make_formats"))
converter = os.path.abspath(os.path.join(build, "bench", "convert_format"))
RATE = "4000000"


def size_of(path):
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(path, f)) for f in os.listdir(path))
    return os.path.getsize(path)


def run(format, source, output):
    """Wall time in seconds and peak resident memory in MiB of one conversion."""
    start = time.perf_counter()
    child = subprocess.Popen([converter, format, source, output, RATE], stdout=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"convert_format {format} failed with status {status}")
    return elapsed, usage.ru_maxrss / 1024


def bench(folder):
    inputs = [("vcd", "capture.vcd"), ("saleae-csv", "export.csv"), ("saleae-bin", "binary")]
    for format, name in inputs:
        source = os.path.join(folder, name)
        subprocess.run([maker, format, source, "1024"], check=True)
        output = os.path.join(folder, "tmp_ravu.bin")
        run(format, source, output)  # warm the page cache
        times, peak = [], 0.0
        for _ in range(runs):
            elapsed, memory = run(format, source, output)
            times.append(elapsed)
            peak = max(peak, memory)
        median = statistics.median(times)
        megabytes = size_of(source) / 1e6
        print(f"{format:10} {megabytes:7.0f} MB in, {os.path.getsize(output) / 1e6:6.0f} MB out: "
              f"median {median:6.2f} s, {megabytes / median:5.0f} MB/s, peak memory {peak:.0f} MiB"
              f" (runs: {', '.join(f'{t:.2f}' for t in times)})")
        os.remove(output)
        subprocess.run(["rm", "-rf", source], check=True)


if len(sys.argv) > 3:
    os.makedirs(sys.argv[3], exist_ok=True)
    bench(sys.argv[3])
else:
    with tempfile.TemporaryDirectory(prefix="i2c-formats-") as folder:
        bench(folder)
