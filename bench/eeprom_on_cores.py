#!/usr/bin/env python3
"""Times `i2c-capture eeprom CAPTURE --chip 24c02 -o OUT` against an earlier build, in pairs.

Usage: python3 bench/eeprom_on_cores.py FOLDER BUILD EARLIER_I2C_CAPTURE [RUNS] [CPUS]

FOLDER holds the captures, made there by bench's make_capture when missing: dense (3 samples a
bit) and sparse (40 samples a bit), 512 MiB each, of random reads from a 24C02 (one word address
byte, so the chip fits); the image, map and report go to FOLDER too. BUILD is a build folder of
the bench preset. Each row first checks that both builds, and this one with --threads 1, wrote
the same files and said the same; then it runs both builds and the single-core read of the
capture (bench's read_pieces) in turn, RUNS times each (default 7) after one warm-up run each.
Printed are the medians of the wall times, the median of the paired ratios (this build / the
earlier one) with their spread, the medians of the CPU times (user + system) and of their paired
ratio, the read and this build's paired ratio to it, and the peak memory of one run of each
(/usr/bin/time). CPUS (say 0,1) pins all of them to those processors.
"""
import filecmp
import os
import subprocess
import sys

import paired

if len(sys.argv) < 4:
    sys.exit(__doc__)
folder, build, earlier = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
cpus = sys.argv[5] if len(sys.argv) > 5 else None
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)


def command(program, capture, side, report, extra=()):
    out = os.path.join(folder, side)
    cmd = [program, "eeprom", capture, "--chip", "24c02", "-o", out + ".bin", *extra]
    if report:
        cmd += ["--map", out + ".map", "--report", out + ".json"]
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def same_files(capture, report):
    """Whether this build on the cores, the earlier one and this one on one thread agree."""
    said = {side: paired.timed(command(program, capture, side, report, extra))[2]
            for side, program, extra in (("new", tool, ()), ("old", earlier, ()),
                                         ("one", tool, ("--threads", "1")))}
    ends = [".bin", ".map", ".json"] if report else [".bin"]
    return all(
        said["new"].replace(b"new.", side.encode() + b".") == said[side] and all(
            filecmp.cmp(os.path.join(folder, "new" + e), os.path.join(folder, side + e),
                        shallow=False) for e in ends)
        for side in ("old", "one"))


print(f"{runs} runs each in turn{', taskset -c ' + cpus if cpus else ''}; medians")
print(f"| capture | options | {paired.HEADER} | peak memory |")
print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
for kind, samples_per_bit in (("dense", 3), ("sparse", 40)):
    capture = os.path.join(folder, f"{kind}.bin")
    if not os.path.exists(capture):
        subprocess.run([maker, capture, "512", str(samples_per_bit)], check=True)
    floor, floor_folder = paired.read_floor(build, capture, cpus)
    for report in (False, True):
        if not same_files(capture, report):
            sys.exit(f"{kind}: the builds, or this one on one thread, wrote or said different "
                     "things")
        new = command(tool, capture, "new", report)
        old = command(earlier, capture, "old", report)
        walls, cpu = paired.compare([("new", new, None), ("old", old, None),
                                     ("floor", floor, floor_folder)], runs)
        options = "--chip 24c02" + (" --map --report" if report else "")
        print(f"| {kind} ({samples_per_bit} samples a bit), 512 MiB | {options} | "
              f"{' | '.join(paired.row_cells(walls, cpu))} | {paired.peak_mib(new):.1f} MiB "
              f"(earlier {paired.peak_mib(old):.1f} MiB) |", flush=True)
