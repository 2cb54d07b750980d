#!/usr/bin/env python3
"""Runs i2c-capture's fuzz targets for a bounded time each, from seeds made here out of the
example capture and the real sigrok sessions of tests/capture/zip.

Usage: tools/fuzz_capture.py BUILD_DIR SECONDS_EACH [SEED]

The seed of libFuzzer's random choices is SEED, else $I2C_FUZZ_SEED, else new each run; it is
printed, so that a run's findings can be made again. The regression corpus of tests/fuzz/corpus
is added to the seeds; what a run finds is written to BUILD_DIR/fuzz-artifacts/, to be added to
that corpus once mended (ctest replays it).

Each target's first input byte chooses its options (see tests/fuzz); the seeds put 0 there and
one more seed of each with the byte that asks for a sample rate. -rss_limit_mb is kept low, so
that an input which makes a reader hold memory out of proportion to its size is a finding.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RSS_LIMIT_MB = 192  # a reader holds a few MiB whatever its input; sanitizers add their own
MAX_LEN = 1 << 18


def example_levels():
    with open(os.path.join(ROOT, "examples", "tmp_ravu.bin"), "rb") as f:
        words = f.read()
    return [struct.unpack_from("<H", words, i)[0] & 3 for i in range(0, len(words) - 1, 2)]


def vcd(levels):
    out = ["$timescale 1 us $end", "$scope module bus $end", "$var wire 1 ! SCL $end",
           "$var wire 1 \" SDA $end", "$upscope $end", "$enddefinitions $end"]
    previous = None
    for t, level in enumerate(levels):
        if level == previous:
            continue
        out.append("#%d %d! %d\"" % (t, level & 1, level >> 1))
        previous = level
    out.append("#%d" % len(levels))
    return ("\n".join(out) + "\n").encode()


def csv(levels):
    rows = ["Time [s],SCL,SDA"]
    previous = None
    for t, level in enumerate(levels):
        if level != previous:
            rows.append("%.6f,%d,%d" % (t * 1e-6, level & 1, level >> 1))
            previous = level
    return ("\r\n".join(rows) + "\r\n").encode()


def saleae_pair(levels):
    """Version 0 files of SCL and SDA, joined as the Saleae binary target splits them."""
    files = []
    for bit in (0, 1):
        times = [t * 1e-6 for t in range(1, len(levels)) if (levels[t] >> bit) & 1 != (levels[t - 1] >> bit) & 1]
        head = b"<SALEAE>" + struct.pack("<iiIddQ", 0, 0, (levels[0] >> bit) & 1, 0.0,
                                         len(levels) * 1e-6, len(times))
        files.append(head + b"".join(struct.pack("<d", t) for t in times))
    # The target splits at first byte × size / 255: choose the byte nearest the join.
    total = len(files[0]) + len(files[1])
    choice = min(255, round(len(files[0]) * 255 / total))
    return bytes([choice]) + files[0] + files[1]


def seeds():
    levels = example_levels()
    with open(os.path.join(ROOT, "examples", "tmp_ravu.bin"), "rb") as f:
        words = f.read()
    sessions = []
    for name in ("sigrok-i2c.sr", "sigrok-demo-random.sr"):
        with open(os.path.join(ROOT, "tests", "capture", "zip", name), "rb") as f:
            sessions.append(f.read())
    raw = bytes(level for level in levels)
    return {
        "sigrok_session_fuzzer": [b"\x00" + s for s in sessions] + [b"\x80" + sessions[0]],
        "vcd_fuzzer": [b"\x00" + vcd(levels), b"\x80" + vcd(levels)],
        "saleae_csv_fuzzer": [b"\x00" + csv(levels)],
        "saleae_binary_fuzzer": [saleae_pair(levels)],
        "raw_samples_fuzzer": [b"\x00" + raw, b"\x02" + words],
        "analysis_fuzzer": [bytes([c]) + words for c in (0, 1, 2, 0x29, 0xe6)],
    }


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, seconds = sys.argv[1], int(sys.argv[2])
    given = sys.argv[3] if len(sys.argv) == 4 else os.environ.get("I2C_FUZZ_SEED", "")
    seed = int(given) if given else random.randrange(1, 1 << 31)
    print("== seed %d (again: tools/fuzz_capture.py %s %d %d)" % (seed, build, seconds, seed),
          flush=True)
    artifacts = os.path.abspath(os.path.join(build, "fuzz-artifacts"))
    os.makedirs(artifacts, exist_ok=True)
    failed = []
    for target, inputs in seeds().items():
        program = os.path.abspath(os.path.join(build, "tests", "fuzz", target))
        with tempfile.TemporaryDirectory() as corpus, tempfile.TemporaryDirectory() as work:
            for i, data in enumerate(inputs):
                with open(os.path.join(corpus, "seed-%d" % i), "wb") as f:
                    f.write(data)
            kept = os.path.join(ROOT, "tests", "fuzz", "corpus", target)
            print("== %s, %d s" % (target, seconds), flush=True)
            run = subprocess.run(
                [program, "-seed=%d" % seed, "-max_total_time=%d" % seconds,
                 "-max_len=%d" % MAX_LEN, "-rss_limit_mb=%d" % RSS_LIMIT_MB,
                 "-print_final_stats=1",
                 "-artifact_prefix=" + os.path.join(artifacts, target + "-"), corpus]
                + ([kept] if os.path.isdir(kept) else []),
                cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                errors="replace")
            lines = run.stdout.splitlines()
            print("\n".join(lines[-40:] if run.returncode else lines[-6:]), flush=True)
            if run.returncode != 0:
                failed.append(target)
    if failed:
        sys.exit("fuzzing found faults in: %s (seed %d; the inputs are in %s)"
                 % (", ".join(failed), seed, artifacts))


if __name__ == "__main__":
    main()
