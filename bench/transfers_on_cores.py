#!/usr/bin/env python3
"""Times `i2c-capture transfers CAPTURE --format jsonl -o OUT` against an earlier build, in pairs.

Usage: python3 bench/transfers_on_cores.py FOLDER BUILD EARLIER_I2C_CAPTURE [RUNS] [OUT] [CPUS]

FOLDER holds the captures, made there by bench's make_capture when missing: sparse (40 samples
a bit) and dense (3 samples a bit), 512 MiB each. BUILD is a build folder of the bench preset.
The listing goes to OUT (default /dev/null; a file name writes it on that file's disk). CPUS
(say 0,1) pins both programs to those processors. First each capture is listed once to a file
in FOLDER by both builds and by this one with --threads 1: this build's two listings must be the
same bytes, and the earlier build's the same as this one's less its "gap" fields (which builds
before 33dd115 do not write). Then the two builds and the single-core read of the capture (bench's read_pieces)
run in turn, RUNS times each (default 7), after one warm-up run each; printed are the medians of
the wall times, the median of the paired ratios (this build / the earlier one) with their
spread, the medians of the CPU times (user + system) and of their paired ratio, the read and
this build's paired ratio to it, and the peak memory of one run of each (/usr/bin/time).
"""
import filecmp
import itertools
import os
import re
import subprocess
import sys

import paired

if len(sys.argv) < 4:
    sys.exit(__doc__)
folder, build, earlier = sys.argv[1], sys.argv[2], sys.argv[3]
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
out = sys.argv[5] if len(sys.argv) > 5 else os.devnull
cpus = sys.argv[6] if len(sys.argv) > 6 else None
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)
GAP = re.compile(rb'"gap": (null|[0-9]+), ')


def command(program, capture, to=out, extra=()):
    cmd = [program, "transfers", capture, "--format", "jsonl", "-o", to, *extra]
    return (["taskset", "-c", cpus] if cpus else []) + cmd


def without_gaps(path):
    """The listing's lines less the "gap" field, which the listing gained after 5a35abd."""
    with open(path, "rb") as lines:
        for line in lines:
            yield GAP.sub(b"", line, count=1)


def same_listings(capture):
    listings = [os.path.join(folder, name) for name in ("new.jsonl", "old.jsonl", "one.jsonl")]
    for cmd in (command(tool, capture, listings[0]), command(earlier, capture, listings[1]),
                command(tool, capture, listings[2], ("--threads", "1"))):
        paired.timed(cmd)
    one_thread = filecmp.cmp(listings[0], listings[2], shallow=False)
    earlier_same = filecmp.cmp(listings[0], listings[1], shallow=False) or all(
        a == b for a, b in itertools.zip_longest(without_gaps(listings[0]), open(listings[1], "rb")))
    size = os.path.getsize(listings[0])
    for name in listings:
        os.remove(name)
    if not one_thread:
        sys.exit(f"{capture}: this build on one thread listed other bytes than on the cores")
    if not earlier_same:
        sys.exit(f"{capture}: the two builds listed different transfers")
    return size


print(f"{runs} runs each in turn, listing to {out}{', taskset -c ' + cpus if cpus else ''}; "
      "medians")
print(f"| capture | listing | {paired.HEADER} | peak memory |")
print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
for kind, samples_per_bit in (("sparse", 40), ("dense", 3)):
    capture = os.path.join(folder, f"{kind}.bin")
    if not os.path.exists(capture):
        subprocess.run([maker, capture, "512", str(samples_per_bit)], check=True)
    size = same_listings(capture)
    new, old = command(tool, capture), command(earlier, capture)
    floor, floor_folder = paired.read_floor(build, capture, cpus)
    walls, cpu = paired.compare([("new", new, None), ("old", old, None),
                                 ("floor", floor, floor_folder)], runs)
    cells = paired.row_cells(walls, cpu)
    print(f"| {kind} ({samples_per_bit} samples a bit), 512 MiB | {size / 1e6:.0f} MB | "
          f"{' | '.join(cells)} | {paired.peak_mib(new):.1f} MiB "
          f"(earlier {paired.peak_mib(old):.1f} MiB) |", flush=True)
