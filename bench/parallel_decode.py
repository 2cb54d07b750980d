#!/usr/bin/env python3
"""i2c-decode on every core against what reading the capture costs, side by side in one run.

Usage: python3 bench/parallel_decode.py FOLDER [BUILD_DIR] [RUNS] [CONTROL] [TASKSET_CPUS]
       [CAPTURES] [EARLIER_DECODER]
FOLDER holds the captures (made there by bench's make_capture when missing: sparse and dense,
512 MiB and 4 GiB, 9 GiB in all; use a disk, not /dev/shm). BUILD_DIR is the bench preset's
build folder (default build/bench); RUNS defaults to 7. CONTROL is `disk` (the default: the
control file "I2C_ctl.txt" is a file beside the capture, removed before each run, as users have
it; truncating a GB in place costs the file system seconds on a busy disk) or `null` (a link to
the null device, so that the figures are the program's alone). TASKSET_CPUS (e.g. 0,1) runs
everything under `taskset -c`; `-` for none. CAPTURES picks some, as `dense4096,sparse512`
(`-` for all). EARLIER_DECODER, an i2c-decode of an earlier build, runs in turn with the others.

For each capture, in the page cache, these run alternately RUNS times each, with the console
to the null device and no terminal (no key wait):
- i2c-decode, the whole program;
- i2c-decode on two cores (`taskset -c 0,1`): all cores must be no slower than two;
- read_pieces: one thread reading the capture once in 1 MiB pieces (the single-core streaming
  limit);
- write_blocks (with CONTROL disk): one thread writing a new file of the control file's size in
  1 MiB blocks (the writing limit);
- read_slices: one thread per core, each reading its own slice so (the N-thread read limit).
Prints the medians and the median ratios of the program's time to each limit's (to the read and
the write together, measured apart, with the control file on disk), and the program's peak
memory (`/usr/bin/time -f %M`).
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
control = sys.argv[4] if len(sys.argv) > 4 else "disk"
cpus = sys.argv[5] if len(sys.argv) > 5 and sys.argv[5] != "-" else None
chosen = sys.argv[6].split(",") if len(sys.argv) > 6 and sys.argv[6] != "-" else None
earlier = os.path.abspath(sys.argv[7]) if len(sys.argv) > 7 else None
decoder = os.path.abspath(os.path.join(build, "src", "i2c-decode"))
single = os.path.abspath(os.path.join(build, "bench", "read_pieces"))
slices = os.path.abspath(os.path.join(build, "bench", "read_slices"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
writer = os.path.abspath(os.path.join(build, "bench", "write_blocks"))
TWO_CORES = "two cores"
MIB = 1 << 20
CAPTURES = [("sparse", 512, 40), ("dense", 512, 3), ("sparse", 4096, 40), ("dense", 4096, 3)]


def command(program, where=None):
    if program == TWO_CORES:
        return ["taskset", "-c", "0,1", decoder]
    if program == writer:
        size = os.path.getsize(os.path.join(where, "control_size"))
        return (["taskset", "-c", cpus] if cpus else []) + [
            writer, os.path.join(where, "written.bin"), str(size)]
    return (["taskset", "-c", cpus] if cpus else []) + [program]


def place_control_file(where):
    path = os.path.join(where, "I2C_ctl.txt")
    if os.path.lexists(path):
        os.remove(path)
    if control == "null":
        os.symlink(os.devnull, path)


def run(program, where):
    place_control_file(where)
    written = os.path.join(where, "written.bin")
    if os.path.lexists(written):
        os.remove(written)
    with open(os.devnull, "wb") as console:
        start = time.perf_counter()
        status = subprocess.run(command(program, where), cwd=where, stdin=subprocess.DEVNULL,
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


programs = [decoder, TWO_CORES, single] + ([writer] if control == "disk" else []) + [slices]
if earlier:
    programs.append(earlier)
print(f"{runs} runs each, control file to {'the null device' if control == 'null' else 'disk'}"
      f"{', under taskset -c ' + cpus if cpus else ''}; medians")
print("| capture | i2c-decode | on two cores | ratio | single-core read | ratio | write floor "
      "| ratio to read + write | N-thread read | ratio | peak memory |"
      + (" earlier build | ratio |" if earlier else ""))
print("| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
      + (" --- | --- |" if earlier else ""))
for kind, mib, spb in CAPTURES:
    if chosen and f"{kind}{mib}" not in chosen:
        continue
    where = capture_folder(kind, mib, spb)
    # The write floor writes as many bytes as the program's control file holds.
    place_control_file(where)
    run(decoder, where)  # into the page cache
    size = os.path.getsize(os.path.join(where, "I2C_ctl.txt")) if control == "disk" else 0
    with open(os.path.join(where, "control_size"), "wb") as marker:
        marker.truncate(size)
    times = {p: [] for p in programs}
    for p in programs:
        run(p, where)
    for _ in range(runs):
        for p in programs:
            times[p].append(run(p, where))
    med = {p: statistics.median(times[p]) for p in programs}
    ratio = {p: statistics.median(a / b for a, b in zip(times[decoder], times[p]))
             for p in programs[1:]}
    if control == "disk":
        floor = statistics.median(d / (r + w) for d, r, w in
                                  zip(times[decoder], times[single], times[writer]))
        write_cells = f"{med[writer] * 1000:.0f} ms ({size / 1e6:.0f} MB) | {floor:.2f}"
    else:
        write_cells = "- | -"
    label = f"{mib} MiB" if mib < 1024 else f"{mib // 1024} GiB"
    print(f"| {kind} ({spb} samples a bit), {label} | {med[decoder] * 1000:.0f} ms "
          f"| {med[TWO_CORES] * 1000:.0f} ms | {ratio[TWO_CORES]:.2f} "
          f"| {med[single] * 1000:.0f} ms | {ratio[single]:.2f} | {write_cells} "
          f"| {med[slices] * 1000:.0f} ms | {ratio[slices]:.2f} "
          f"| {peak_memory_mib(where):.1f} MiB |"
          + (f" {med[earlier] * 1000:.0f} ms | {ratio[earlier]:.2f} |" if earlier else ""),
          flush=True)
    for name in ("control_size", "written.bin", "I2C_ctl.txt"):
        path = os.path.join(where, name)
        if os.path.lexists(path):
            os.remove(path)
