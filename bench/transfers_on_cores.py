#!/usr/bin/env python3
"""Times `i2c-capture transfers CAPTURE --format jsonl -o OUT` against an earlier build, in pairs.

Usage: python3 bench/transfers_on_cores.py FOLDER BUILD EARLIER_I2C_CAPTURE [RUNS] [OUT] [CPUS]

FOLDER holds the captures, made there by bench's make_capture when missing: sparse (40 samples
a bit) and dense (3 samples a bit), 512 MiB each. BUILD is a build folder of the bench preset.
The listing goes to OUT (default /dev/null; a file name writes it on that file's disk). CPUS
(say 0,1) pins both programs to those processors. The two builds run in turn, RUNS times each
(default 7), after one warm-up run each; printed are the medians of the wall times, the median
of the paired ratios (this build / the earlier one), their spread, and the peak memory of one
run of each (/usr/bin/time).
"""
import os
import statistics
import subprocess
import sys
import time

if len(sys.argv) < 4:
    sys.exit(__doc__)
folder, build, earlier = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
out = sys.argv[5] if len(sys.argv) > 5 else os.devnull
cpus = sys.argv[6] if len(sys.argv) > 6 else None
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)


def command(program, capture):
    cmd = [program, "transfers", capture, "--format", "jsonl", "-o", out]
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def wall(cmd):
    start = time.monotonic()
    subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


def peak_mib(cmd):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


print("| capture | this build | earlier build | ratio (paired) | spread | peak memory |")
print("| --- | --- | --- | --- | --- | --- |")
for kind, samples_per_bit in (("sparse", 40), ("dense", 3)):
    capture = os.path.join(folder, f"{kind}.bin")
    if not os.path.exists(capture):
        subprocess.run([maker, capture, "512", str(samples_per_bit)], check=True)
    new, old = command(tool, capture), command(earlier, capture)
    wall(new)
    wall(old)
    a, b = [], []
    for _ in range(runs):
        a.append(wall(new))
        b.append(wall(old))
    ratios = [x / y for x, y in zip(a, b)]
    print(f"| {kind}, 512 MiB | {statistics.median(a) * 1e3:.0f} ms | "
          f"{statistics.median(b) * 1e3:.0f} ms | {statistics.median(ratios):.2f} | "
          f"{min(ratios):.2f} to {max(ratios):.2f} | "
          f"{peak_mib(new):.1f} MiB (earlier {peak_mib(old):.1f} MiB) |", flush=True)
