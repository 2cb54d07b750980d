#!/usr/bin/env python3
"""Speed of `i2c-capture convert` on 1 GiB inputs (raw samples, sigrok sessions) and of export.

Usage: python3 bench/convert_speed.py [BUILD_DIR] [RUNS]
BUILD_DIR holds the built i2c-capture (default build/bench: `cmake --workflow --preset bench`).
Makes, in a temporary folder, 1 GiB of 1-byte samples (8 channels: a busy I2C bus on channels 0
and 1, ten samples per bit, slow square waves on the others), the same samples as raw input and
as .sr sessions in 4 MiB chunks (deflated, as PulseView writes them, and stored), then converts
each RUNS times (default 5) into a capture file beside it, with no terminal, exports that 2 GiB
capture to VCD as many times, and prints the median time, MB/s of input, and the peak memory.
Two floors are timed too: reading the raw input
(`cat INPUT > /dev/null`) and writing a 2 GiB file of zeros (`dd`), what the output alone costs.
Set TMPDIR to choose the disk (TMPDIR=/dev/shm: memory only).
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
MIB = 1 << 20
CHUNK = 4 * MIB
TOTAL = 1024 * MIB


def block():
    """4 MiB of samples: SCL (bit 0) low 5 samples, high 5; SDA (bit 1) random, set while SCL
    is low; bits 2 to 7 square waves of other periods."""
    rng = random.Random(1)
    out = bytearray(CHUNK)
    sda = 1
    for i in range(CHUNK):
        phase = i % 10
        if phase == 2:
            sda = rng.getrandbits(1)
        scl = 1 if phase >= 5 else 0
        others = ((i >> 9) & 1) << 2 | ((i >> 13) & 1) << 5
        out[i] = scl | sda << 1 | others
    return bytes(out)


def run(args, folder):
    """Wall time in seconds and peak resident memory in MiB (as /usr/bin/time sees it)."""
    memory = os.path.join(folder, "memory.txt")
    start = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory] + args, cwd=folder,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, start_new_session=True,
                   check=True)
    elapsed = time.perf_counter() - start
    with open(memory) as f:
        return elapsed, int(f.read().split()[-1]) / 1024


def measure(label, args, folder, input_bytes=TOTAL):
    run(args, folder)  # warm the page cache
    results = [run(args, folder) for _ in range(runs)]
    t = statistics.median(r[0] for r in results)
    peak = max(r[1] for r in results)
    print(f"{label}: {t * 1000:.0f} ms, {input_bytes / 1e6 / t:.0f} MB/s of input, "
          f"peak memory {peak:.0f} MiB")


with tempfile.TemporaryDirectory(prefix="i2c-convert-") as folder:
    samples = block()
    raw = os.path.join(folder, "capture.raw")
    with open(raw, "wb") as f:
        for _ in range(TOTAL // CHUNK):
            f.write(samples)
    metadata = ("[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                "total probes=8\nsamplerate=10 MHz\ntotal analog=0\nprobe1=SCL\nprobe2=SDA\n"
                + "".join(f"probe{n}=D{n - 1}\n" for n in range(3, 9)) + "unitsize=1\n")
    for name, method in (("deflated.sr", zipfile.ZIP_DEFLATED), ("stored.sr", zipfile.ZIP_STORED)):
        with zipfile.ZipFile(os.path.join(folder, name), "w", method) as z:
            z.writestr("version", "2")
            z.writestr("metadata", metadata)
            for n in range(TOTAL // CHUNK):
                z.writestr(f"logic-1-{n + 1}", samples)
    measure("floor: reading the input (cat)", ["sh", "-c", "cat capture.raw > /dev/null"], folder)
    measure("floor: writing 2 GiB (dd)", ["dd", "if=/dev/zero", "of=out.bin", "bs=1M",
                                          "count=2048", "status=none"], folder)
    measure("raw", [tool, "convert", "capture.raw", "--format", "raw", "--unitsize", "1",
                    "--scl", "0", "--sda", "1", "-o", "out.bin"], folder)
    measure(".sr, stored", [tool, "convert", "stored.sr", "-o", "out.bin"], folder)
    measure(".sr, deflated", [tool, "convert", "deflated.sr", "-o", "out.bin"], folder)
    os.remove(os.path.join(folder, "capture.raw"))
    measure("export of the 2 GiB capture", [tool, "export", "out.bin", "-o", "out.vcd",
                                            "--samplerate", "10M"], folder, 2 * TOTAL)
