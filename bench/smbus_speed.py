#!/usr/bin/env python3
"""Times `i2c-capture smbus CAPTURE --format jsonl` against `transfers` on the same capture, in pairs.

Usage: python3 bench/smbus_speed.py FOLDER BUILD [RUNS] [OUT]

FOLDER holds the captures, made there by bench's make_capture when missing: sparse (40 samples
a bit) and dense (3 samples a bit), 512 MiB each. BUILD is a build folder of the bench preset.
The listings go to OUT (default /dev/null). For each capture, `transfers --format jsonl`, `smbus
--format jsonl` and `smbus --format jsonl --profile pmbus` run in turn, RUNS times each (default
7) after one warm-up run each; printed are the medians of the wall times, the medians of the
paired ratios (smbus / transfers) with their spread, and the peak memory of one run of each
(/usr/bin/time).
"""
import os
import statistics
import subprocess
import sys
import time

if len(sys.argv) < 3:
    sys.exit(__doc__)
folder, build = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
out = sys.argv[4] if len(sys.argv) > 4 else os.devnull
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)


def wall(cmd):
    start = time.monotonic()
    subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def peak_mib(cmd):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


print("| capture | transfers | smbus | ratio (paired) | smbus --profile pmbus | ratio (paired) "
      "| peak memory (transfers, smbus, pmbus) |")
print("| --- | --- | --- | --- | --- | --- | --- |")
for kind, samples_per_bit in (("sparse", 40), ("dense", 3)):
    capture = os.path.join(folder, f"{kind}.bin")
    if not os.path.exists(capture):
        subprocess.run([maker, capture, "512", str(samples_per_bit)], check=True)
    base = [tool, "transfers", capture, "--format", "jsonl", "-o", out]
    plain = [tool, "smbus", capture, "--format", "jsonl", "-o", out]
    pmbus = plain + ["--profile", "pmbus"]
    commands = (base, plain, pmbus)
    for c in commands:
        wall(c)
    times = [[], [], []]
    for _ in range(runs):
        for i, c in enumerate(commands):
            times[i].append(wall(c))
    ratio = [[s / t for s, t in zip(times[i], times[0])] for i in (1, 2)]
    m = [statistics.median(t) * 1e3 for t in times]
    peaks = ", ".join(f"{peak_mib(c):.1f}" for c in commands)
    print(f"| {kind}, 512 MiB | {m[0]:.0f} ms | {m[1]:.0f} ms | {statistics.median(ratio[0]):.2f} "
          f"({min(ratio[0]):.2f} to {max(ratio[0]):.2f}) | {m[2]:.0f} ms | "
          f"{statistics.median(ratio[1]):.2f} ({min(ratio[1]):.2f} to {max(ratio[1]):.2f}) | "
          f"{peaks} MiB |", flush=True)
