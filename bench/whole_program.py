#!/usr/bin/env python3
"""Whole-program benchmark: i2c-decode against the streaming limit, peak memory, dense traffic.

Usage: python3 bench/whole_program.py [BUILD_DIR] [RUNS] [EARLIER_I2C_DECODE]
BUILD_DIR is the bench preset's build folder (default build/bench: `cmake --workflow --preset
bench`); RUNS defaults to 7. Every run has its console and control file going to files and no
terminal (so no key wait), with the capture in the page cache.

- Streaming limit: a 512 MiB sparse capture (40 samples per bit); i2c-decode and read_pieces (which
  only reads the capture once in 1 MiB pieces into one reused buffer: nothing can decode faster)
  run alternately RUNS times each; prints both medians and the median ratio.
- Peak memory (`/usr/bin/time -f %M`) of i2c-decode on that capture and on a sparse one of 4.5 GiB
  (traffic in the first and last 64 MiB, a hole between).
- Dense traffic: a 512 MiB capture of 3 samples per bit, median time, and side by side with
  EARLIER_I2C_DECODE (an earlier build of the program) when it is given.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
earlier = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
decoder = os.path.abspath(os.path.join(build, "src", "i2c-decode"))
limit = os.path.abspath(os.path.join(build, "bench", "read_pieces"))
maker = os.path.abspath(os.path.join(build, "bench", "make_capture"))
MIB = 1 << 20


def run(program, folder):
    """Wall time in seconds of one run."""
    with open(os.path.join(folder, "console.txt"), "wb") as console:
        start = time.perf_counter()
        status = subprocess.run([program], cwd=folder, stdin=subprocess.DEVNULL, stdout=console,
                                start_new_session=True).returncode  # no terminal: no key wait
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{program} failed with status {status}")
    return elapsed


def peak_memory_mib(program, folder):
    with open(os.path.join(folder, "console.txt"), "wb") as console:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", program], cwd=folder,
                              stdin=subprocess.DEVNULL, stdout=console, stderr=subprocess.PIPE,
                              start_new_session=True, check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def alternate(folder, programs):
    """Median wall time of each program, run alternately, and the median of the ratios of the
    first program's time to each other's in the same round."""
    times = {p: [] for p in programs}
    for p in programs:
        run(p, folder)  # warm the page cache
    for _ in range(runs):
        for p in programs:
            times[p].append(run(p, folder))
    medians = [statistics.median(times[p]) for p in programs]
    ratios = [statistics.median(a / b for a, b in zip(times[programs[0]], times[p]))
              for p in programs[1:]]
    return medians, ratios


def make(folder, mib, samples_per_bit):
    subprocess.run([maker, os.path.join(folder, "tmp_ravu.bin"), str(mib), str(samples_per_bit)],
                   check=True)


with tempfile.TemporaryDirectory(prefix="i2c-whole-") as folder:
    make(folder, 512, 40)
    (d, r), (ratio,) = alternate(folder, [decoder, limit])
    print(f"512 MiB sparse: i2c-decode {d * 1000:.0f} ms, streaming limit {r * 1000:.0f} ms, "
          f"median ratio {ratio:.2f} ({runs} runs each)")
    print(f"peak memory, 512 MiB sparse: {peak_memory_mib(decoder, folder):.1f} MiB")

with tempfile.TemporaryDirectory(prefix="i2c-whole-") as folder:
    capture = os.path.join(folder, "tmp_ravu.bin")
    part = os.path.join(folder, "part.bin")
    subprocess.run([maker, part, "64", "40"], check=True)
    with open(part, "rb") as f:
        traffic = f.read()
    with open(capture, "wb") as f:
        f.write(traffic)
        f.seek(4608 * MIB - len(traffic))
        f.write(traffic)
    os.remove(part)
    print(f"peak memory, 4.5 GiB sparse: {peak_memory_mib(decoder, folder):.1f} MiB")

with tempfile.TemporaryDirectory(prefix="i2c-whole-") as folder:
    make(folder, 512, 3)
    if earlier:
        (d, e), (ratio,) = alternate(folder, [decoder, earlier])
        print(f"512 MiB dense (3 samples per bit): i2c-decode {d * 1000:.0f} ms, earlier build "
              f"{e * 1000:.0f} ms, median ratio {ratio:.2f}")
    else:
        (d,), _ = alternate(folder, [decoder])
        print(f"512 MiB dense (3 samples per bit): i2c-decode {d * 1000:.0f} ms")
