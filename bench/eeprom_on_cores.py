#!/usr/bin/env python3
"""Times `i2c-capture eeprom CAPTURE --chip 24c02 -o OUT` against an earlier build, in pairs.

Usage: python3 bench/eeprom_on_cores.py FOLDER BUILD EARLIER_I2C_CAPTURE [RUNS] [CPUS]

FOLDER holds the captures, made there by bench's make_capture when missing: dense (3 samples a
bit) and sparse (40 samples a bit), 512 MiB each, of random reads from a 24C02 (one word address
byte, so the chip fits); the image, map and report go to FOLDER too. BUILD is a build folder of
the bench preset. Each row runs both builds in turn, RUNS times each (default 7) after one warm-up
run each, and checks that they wrote the same files and said the same; printed are the medians of
the wall times, the median of the paired ratios (this build / the earlier one), their spread, and
the peak memory of one run of each (/usr/bin/time). CPUS (say 0,1) pins both to those processors.
"""
import filecmp
import os
import statistics
import subprocess
import sys
import time

if len(sys.argv) < 4:
    sys.exit(__doc__)
folder, build, earlier = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
cpus = sys.argv[5] if len(sys.argv) > 5 else None
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)


def command(program, capture, side, report):
    out = os.path.join(folder, side)
    cmd = [program, "eeprom", capture, "--chip", "24c02", "-o", out + ".bin"]
    if report:
        cmd += ["--map", out + ".map", "--report", out + ".json"]
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def wall(cmd):
    start = time.monotonic()
    done = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=True)
    return time.monotonic() - start, done.stdout + done.stderr


def peak_mib(cmd):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


print("| capture | options | this build | earlier build | ratio (paired) | spread | peak memory |")
print("| --- | --- | --- | --- | --- | --- | --- |")
for kind, samples_per_bit in (("dense", 3), ("sparse", 40)):
    capture = os.path.join(folder, f"{kind}.bin")
    if not os.path.exists(capture):
        subprocess.run([maker, capture, "512", str(samples_per_bit)], check=True)
    for report in (False, True):
        new = command(tool, capture, "new", report)
        old = command(earlier, capture, "old", report)
        _, said_new = wall(new)
        _, said_old = wall(old)
        same = said_new.replace(b"new.", b"old.") == said_old and all(
            filecmp.cmp(os.path.join(folder, "new" + e), os.path.join(folder, "old" + e),
                        shallow=False)
            for e in ([".bin", ".map", ".json"] if report else [".bin"]))
        if not same:
            sys.exit(f"{kind}: the two builds wrote or said different things")
        a, b = [], []
        for _ in range(runs):
            a.append(wall(new)[0])
            b.append(wall(old)[0])
        ratios = [x / y for x, y in zip(a, b)]
        options = "--chip 24c02" + (" --map --report" if report else "")
        print(f"| {kind}, 512 MiB | {options} | {statistics.median(a) * 1e3:.0f} ms | "
              f"{statistics.median(b) * 1e3:.0f} ms | {statistics.median(ratios):.2f} | "
              f"{min(ratios):.2f} to {max(ratios):.2f} | "
              f"{peak_mib(new):.1f} MiB (earlier {peak_mib(old):.1f} MiB) |", flush=True)
