#!/usr/bin/env python3
"""Speed of a subcommand reading a .sr directly against converting it first and running the
subcommand on the converted capture.

Usage: python3 bench/direct_speed.py [BUILD_DIR] [SESSION...]
BUILD_DIR holds the built i2c-capture (default build/release). Without sessions, makes a 1 GiB
session of 1-byte samples in 4 MiB deflated members, as PulseView writes them (the example's
traffic repeated on channels 0 and 1: 2.7 million transfers), in TMPDIR (put it on a disk: the converted
capture is twice the input's size). The two sides of each pair run in turn, 5 times each after one
warm-up run each; printed are the medians of the wall times, the ratio of the medians and the
median of the paired ratios direct / convert-then-run.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
tool = os.path.abspath(os.path.join(build, "src", "tool", "i2c-capture"))
MIB = 1 << 20
CHUNK = 4 * MIB


def block():
    """4 MiB of samples: the bundled example's bus (four EEPROM transfers in 1585 samples) over
    and over on bits 0 (SCL) and 1 (SDA), square waves on bits 2 and 5."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "examples", "tmp_ravu.bin"), "rb") as f:
        example = f.read()
    lines = [example[i] & 3 for i in range(0, len(example) - 1, 2)]
    out = bytearray(CHUNK)
    for i in range(CHUNK):
        out[i] = lines[i % len(lines)] | ((i >> 9) & 1) << 2 | ((i >> 13) & 1) << 5
    return bytes(out)


def make_session(path, total=1024 * MIB):
    samples = block()
    metadata = ("[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
                "total probes=8\nsamplerate=10 MHz\ntotal analog=0\nprobe1=SCL\nprobe2=SDA\n"
                + "".join(f"probe{n}=D{n - 1}\n" for n in range(3, 9)) + "unitsize=1\n")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("version", "2")
        z.writestr("metadata", metadata)
        for n in range(total // CHUNK):
            z.writestr(f"logic-1-{n + 1}", samples)


def wall(command, folder):
    start = time.monotonic()
    subprocess.run(["sh", "-c", command], cwd=folder, check=True, stdin=subprocess.DEVNULL)
    return time.monotonic() - start


def compare(session, folder, runs):
    for name, args in (("transfers", ["transfers", "--format", "jsonl"]),
                       ("eeprom", ["eeprom", "--chip", "24c02", "-o", "image.bin"])):
        direct = " ".join([tool, args[0], session] + args[1:]) + " > /dev/null"
        staged = (f"{tool} convert {session} -o staged.bin > /dev/null && "
                  + " ".join([tool, args[0], "staged.bin", "--samplerate", "10M"] + args[1:])
                  + " > /dev/null")
        wall(direct, folder)
        wall(staged, folder)
        pairs = [(wall(direct, folder), wall(staged, folder)) for _ in range(runs)]
        a = statistics.median(p[0] for p in pairs)
        b = statistics.median(p[1] for p in pairs)
        ratio = statistics.median(p[0] / p[1] for p in pairs)
        print(f"{name} of {os.path.basename(session)}: direct {a * 1000:.0f} ms, "
              f"convert-then-run {b * 1000:.0f} ms, ratio of medians {a / b:.2f}, "
              f"median of paired ratios {ratio:.2f}", flush=True)


with tempfile.TemporaryDirectory(prefix="i2c-direct-") as folder:
    sessions = [os.path.abspath(s) for s in sys.argv[2:]]
    if not sessions:
        sessions = [os.path.join(folder, "deflated.sr")]
        make_session(sessions[0])
    for s in sessions:
        compare(s, folder, 5)
