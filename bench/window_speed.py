#!/usr/bin/env python3
"""Times a window at the end of a large capture against the whole listing and the window alone.

Usage: python3 bench/window_speed.py FOLDER BUILD [GIB] [RUNS]

FOLDER gets big.bin, GIB GiB (default 4) of dense traffic (bench's make_capture, 3 samples a
bit, 1 GiB made once and repeated), and tail.bin, its last 483648 samples (convert --from). BUILD
is a build folder of the bench preset. In turn, RUNS times each (default 7) after a warm-up:
  window: i2c-capture transfers big.bin --summary --from #(samples - 483648)
  whole:  i2c-capture transfers big.bin --summary            (every core)
  alone:  i2c-capture transfers tail.bin --summary           (the window as a file of its own)
Printed: the median wall time of each and the medians of the paired ratios. The window's output
is checked against the whole listing's transfers that start in it (CSV) before the timing.
"""
import os
import statistics
import subprocess
import sys
import time

if len(sys.argv) < 3:
    sys.exit(__doc__)
folder, build = sys.argv[1], sys.argv[2]
gib = int(sys.argv[3]) if len(sys.argv) > 3 else 4
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 7
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
os.makedirs(folder, exist_ok=True)
big = os.path.join(folder, "big.bin")
tail = os.path.join(folder, "tail.bin")
WINDOW = 483648

if not os.path.exists(big) or os.path.getsize(big) != gib << 30:
    one = os.path.join(folder, "one.bin")
    subprocess.run([maker, one, "1024", "3"], check=True)
    with open(big, "wb") as out:
        for _ in range(gib):
            with open(one, "rb") as f:
                while True:
                    block = f.read(1 << 24)
                    if not block:
                        break
                    out.write(block)
    os.remove(one)
first = os.path.getsize(big) // 2 - WINDOW
subprocess.run([tool, "convert", big, "-I", "capture", "-o", tail, "--from", "#%d" % first],
               check=True, stdout=subprocess.DEVNULL)

window = [tool, "transfers", big, "--summary", "--from", "#%d" % first]
whole = [tool, "transfers", big, "--summary"]
alone = [tool, "transfers", tail, "--summary"]

# The same transfers as the whole listing gives from that sample on.
part = subprocess.run(window[:3] + ["--format", "csv"] + window[4:], check=True,
                      capture_output=True, text=True).stdout.splitlines()
rows = subprocess.run([tool, "transfers", big, "--format", "csv"], check=True,
                      capture_output=True, text=True).stdout.splitlines()
expected = rows[:1] + [r for r in rows[1:] if int(r.split(",", 1)[0]) >= first]
assert part == expected, "the window's transfers differ from the whole listing's"


def wall(cmd):
    start = time.monotonic()
    subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.monotonic() - start


for cmd in (window, whole, alone):
    wall(cmd)
times = {"window": [], "whole": [], "alone": []}
for _ in range(runs):
    for name, cmd in (("window", window), ("whole", whole), ("alone", alone)):
        times[name].append(wall(cmd))
for name in times:
    print("%-7s median %.3f s" % (name, statistics.median(times[name])))
print("window / whole: %.4f" % statistics.median(a / b for a, b in zip(times["window"], times["whole"])))
print("window / alone: %.2f" % statistics.median(a / b for a, b in zip(times["window"], times["alone"])))
