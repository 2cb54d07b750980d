#!/usr/bin/env python3
"""i2c-decode on every core against what reading the capture costs, side by side in one run.

Usage: python3 bench/parallel_decode.py FOLDER [BUILD_DIR] [RUNS] [CONTROL] [TASKSET_CPUS]
FOLDER holds the captures (made there by bench's make_capture when missing: sparse and dense,
512 MiB and 4 GiB, 9 GiB in all; use a disk, not /dev/shm). BUILD_DIR is the bench preset's
build folder (default build/bench); RUNS defaults to 7. CONTROL is `null` (the default: the
control file "I2C_ctl.txt" is a link to the null device, so that the figures are the program's and
not the disk's, which takes a GB of dense output at its own pace) or `disk` (a file beside the
capture, removed before each run: truncating a GB in place costs the file system seconds on a
busy disk). TASKSET_CPUS (e.g. 0,1) runs everything under `taskset -c`.

For each capture, in the page cache, these run alternately RUNS times each, with the console
to the null device and no terminal (no key wait):
- i2c-decode, the whole program;
- read_pieces: one thread reading the capture once in 1 MiB pieces (the single-core streaming
  limit);
- read_slices: one thread per core, each reading its own slice so (the N-thread read limit).
Prints the medians and the median ratios of the program's time to each limit's, and the
program's peak memory (`/usr/bin/time -f %M`).
"""
import os
import statistics
import subprocess
import sys
import time

if len(sys.argv) < 2:
    sys.exit(__doc__)
folder = os.path.abspath(sys.argv[1])
build = sys.argv[2] if len(sys.argv) > 2 else "build/bench"
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 7
control = sys.argv[4] if len(sys.argv) > 4 else "null"
cpus = sys.argv[5] if len(sys.argv) > 5 else None
decoder = os.path.abspath(os.path.join(build, "src", "i2c-decode"))
single = os.path.abspath(os.path.join(build, "bench", "read_pieces"))
slices = os.path.abspath(os.path.join(build, "bench", "read_slices"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
MIB = 1 << 20
CAPTURES = [("sparse", 512, 40), ("dense", 512, 3), ("sparse", 4096, 40), ("dense", 4096, 3)]


def command(program):
    return (["taskset", "-c", cpus] if cpus else []) + [program]


def place_control_file(where):
    path = os.path.join(where, "I2C_ctl.txt")
    if os.path.lexists(path):
        os.remove(path)
    if control == "null":
        os.symlink(os.devnull, path)


def run(program, where):
    place_control_file(where)
    with open(os.devnull, "wb") as console:
        start = time.perf_counter()
        status = subprocess.run(command(program), cwd=where, stdin=subprocess.DEVNULL,
                                stdout=console, start_new_session=True).returncode
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{program} failed with status {status}")
    return elapsed


def peak_memory_mib(where):
    with open(os.devnull, "wb") as console:
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command(decoder), cwd=where,
                              stdin=subprocess.DEVNULL, stdout=console, stderr=subprocess.PIPE,
                              start_new_session=True, check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def capture_folder(kind, mib, samples_per_bit):
    where = os.path.join(folder, f"{kind}{mib}")
    os.makedirs(where, exist_ok=True)
    capture = os.path.join(where, "tmp_ravu.bin")
    if not os.path.exists(capture) or os.path.getsize(capture) != mib * MIB:
        subprocess.run([maker, capture, str(mib), str(samples_per_bit)], check=True)
    return where


programs = [decoder, single, slices]
print(f"{runs} runs each, control file to {'the null device' if control == 'null' else 'disk'}"
      f"{', under taskset -c ' + cpus if cpus else ''}; medians")
print("| capture | i2c-decode | single-core read | ratio | N-thread read | ratio | peak memory |")
print("| --- | --- | --- | --- | --- | --- | --- |")
for kind, mib, spb in CAPTURES:
    where = capture_folder(kind, mib, spb)
    times = {p: [] for p in programs}
    for p in programs:
        run(p, where)  # into the page cache
    for _ in range(runs):
        for p in programs:
            times[p].append(run(p, where))
    med = {p: statistics.median(times[p]) for p in programs}
    ratio = {p: statistics.median(a / b for a, b in zip(times[decoder], times[p]))
             for p in programs[1:]}
    size = f"{mib} MiB" if mib < 1024 else f"{mib // 1024} GiB"
    print(f"| {kind} ({spb} samples a bit), {size} | {med[decoder] * 1000:.0f} ms "
          f"| {med[single] * 1000:.0f} ms | {ratio[single]:.2f} "
          f"| {med[slices] * 1000:.0f} ms | {ratio[slices]:.2f} "
          f"| {peak_memory_mib(where):.1f} MiB |", flush=True)
