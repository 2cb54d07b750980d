#!/usr/bin/env python3
"""`i2c-capture convert` of raw samples, sigrok sessions, a VCD and a Saleae CSV against the disk.

Usage: python3 bench/convert_floor.py [BUILD_DIR] [RUNS] [FOLDER] [EARLIER_I2C_CAPTURE]
BUILD_DIR is the bench preset's build folder (default build/bench: `cmake --workflow --preset
bench`); RUNS defaults to 5; FOLDER (default /work/tmp-textspeed) is where the inputs and outputs
go, on the disk under test: about 8 GB.

Makes five inputs: 1 GiB of 1-byte raw samples (a busy bus on bits 0 and 1, a change every five
samples), the same as sigrok sessions in 4 MiB members, stored and deflated, and a VCD and a
Saleae CSV of about 1 GB each of 400 kHz traffic (bench/make_formats), converted at 4 MHz. Each conversion's floor is reading its input and writing an output of the
same size: `cat INPUT > /dev/null; dd if=/dev/zero of=OUT bs=1M ...` in one shell. The conversion
and its floor run in turn, RUNS times each after one warm-up pair, every output removed before
the next run; prints the medians, their ratio and the median of the pairs' ratios. With
EARLIER_I2C_CAPTURE (an earlier build of the tool) its conversion runs in the same turns, and its
median and ratio to the floor are printed below.
"""
import os
import statistics
import subprocess
import sys
import time
import zipfile

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
folder = os.path.abspath(sys.argv[3] if len(sys.argv) > 3 else "/work/tmp-textspeed")
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
earlier = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
maker = os.path.abspath(os.path.join(build, "bench", "make_formats"))
MIB = 1 << 20
CHUNK = 4 * MIB
RAW_BYTES = 1024 * MIB


def raw_block():
    """4 MiB of samples: SCL (bit 0) low 5 samples, high 5; SDA (bit 1) changing while SCL is
    low; bits 2 to 7 slow square waves."""
    out = bytearray(CHUNK)
    state = 12345
    sda = 1
    for i in range(CHUNK):
        phase = i % 10
        if phase == 2:
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            sda = state >> 30
        scl = 1 if phase >= 5 else 0
        out[i] = scl | sda << 1 | ((i >> 9) & 1) << 2 | ((i >> 13) & 1) << 5
    return bytes(out)


def make_inputs():
    os.makedirs(folder, exist_ok=True)
    raw = os.path.join(folder, "capture.raw")
    if not os.path.exists(raw) or os.path.getsize(raw) != RAW_BYTES:
        block = raw_block()
        with open(raw, "wb") as f:
            for _ in range(RAW_BYTES // CHUNK):
                f.write(block)
    # The same samples as sigrok sessions in 4 MiB members, stored and deflated.
    metadata = ("[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                "total probes=8\nsamplerate=10 MHz\ntotal analog=0\nprobe1=SCL\nprobe2=SDA\n"
                + "".join(f"probe{n}=D{n - 1}\n" for n in range(3, 9)) + "unitsize=1\n")
    for name, method in (("stored.sr", zipfile.ZIP_STORED), ("deflated.sr", zipfile.ZIP_DEFLATED)):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            continue
        with zipfile.ZipFile(path + ".part", "w", method) as z, open(raw, "rb") as f:
            z.writestr("version", "2")
            z.writestr("metadata", metadata)
            for n in range(RAW_BYTES // CHUNK):
                z.writestr(f"logic-1-{n + 1}", f.read(CHUNK))
        os.rename(path + ".part", path)
    for format, name in (("vcd", "capture.vcd"), ("saleae-csv", "export.csv")):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            subprocess.run([maker, format, path, "1024"], check=True)


def timed(args):
    if os.path.exists(out):
        os.remove(out)
    start = time.perf_counter()
    subprocess.run(args, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   start_new_session=True, check=True)
    return time.perf_counter() - start


make_inputs()
out = os.path.join(folder, "out.bin")
conversions = [
    ("raw, 1 GiB, 1-byte samples", "capture.raw",
     ["--format", "raw", "--unitsize", "1", "--scl", "0", "--sda", "1"]),
    (".sr, the same in stored members", "stored.sr", []),
    (".sr, the same in deflated members", "deflated.sr", []),
    ("VCD, 400 kHz traffic at 4 MHz", "capture.vcd", ["--samplerate", "4MHz"]),
    ("Saleae CSV, the same traffic", "export.csv", ["--samplerate", "4MHz"]),
]
print(f"{'input':32} {'MB in':>6} {'MB out':>7} {'convert':>8} {'floor':>7} {'ratio':>6}"
      f"  pairs' ratios")
for label, name, options in conversions:
    convert = [tool, "convert", name, "-o", out] + options
    timed(convert)
    out_bytes = os.path.getsize(out)
    floor = ["sh", "-c", f"cat {name} > /dev/null && dd if=/dev/zero of={out} bs=1M "
             f"count={out_bytes} iflag=count_bytes status=none"]
    before = [earlier] + convert[1:] if earlier else None
    timed(floor)  # the warm-up turn
    if before:
        timed(before)
    turns = [(timed(convert), timed(floor), timed(before) if before else 0) for _ in range(runs)]
    f = statistics.median(t[1] for t in turns)
    shown = [(0, label)] + ([(2, "  the earlier build")] if before else [])
    for column, what in shown:
        c = statistics.median(t[column] for t in turns)
        ratios = [t[column] / t[1] for t in turns]
        print(f"{what:32} {os.path.getsize(os.path.join(folder, name)) / 1e6:6.0f} "
              f"{out_bytes / 1e6:7.0f} {c:7.2f}s {f:6.2f}s {c / f:6.2f}  median "
              f"{statistics.median(ratios):.2f} ({', '.join(f'{r:.2f}' for r in ratios)})",
              flush=True)
    os.remove(out)
