"""What transfers_on_cores.py and eeprom_on_cores.py share: timing a command's wall and CPU time,
its peak memory, the single-core read of a capture (bench's read_pieces), and a table row of two
builds timed in turn."""
import os
import resource
import statistics
import subprocess
import time


def timed(cmd, cwd=None):
    """Runs cmd (its output kept); gives the wall time, the CPU time (user + system, of it and its
    children) in seconds, and what it wrote to standard output and standard error."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed with status {done.returncode}: "
                         f"{done.stderr.decode(errors='replace')}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout + done.stderr


def peak_mib(cmd):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024


def read_floor(build, capture, cpus=None):
    """The command that reads `capture` once on one thread in 1 MiB pieces, and its folder: a
    folder beside the capture where it is linked as the name read_pieces opens."""
    where = capture + ".floor"
    os.makedirs(where, exist_ok=True)
    link = os.path.join(where, "tmp_ravu.bin")
    if not os.path.lexists(link):
        os.symlink(os.path.abspath(capture), link)
    cmd = [os.path.abspath(os.path.join(build, "bench", "read_pieces"))]
    return (["taskset", "-c", cpus] if cpus else []) + cmd, where


def compare(commands, runs):
    """Runs each (label, cmd, cwd) once to warm up, then all in turn `runs` times; gives the wall
    and CPU times of each, as lists."""
    for _, cmd, cwd in commands:
        timed(cmd, cwd)
    walls = {label: [] for label, _, _ in commands}
    cpus = {label: [] for label, _, _ in commands}
    for _ in range(runs):
        for label, cmd, cwd in commands:
            wall, cpu, _ = timed(cmd, cwd)
            walls[label].append(wall)
            cpus[label].append(cpu)
    return walls, cpus


def row_cells(walls, cpus, new="new", old="old", floor="floor"):
    """The cells of a row: the medians of the walls of the two builds, the median of their paired
    ratios with its spread, the medians of their CPU times and of their ratio, the read floor and
    this build's paired ratio to it."""
    ms = lambda seconds: f"{seconds * 1e3:.0f} ms"
    paired = [a / b for a, b in zip(walls[new], walls[old])]
    cpu_paired = [a / b for a, b in zip(cpus[new], cpus[old])]
    to_floor = [a / b for a, b in zip(walls[new], walls[floor])]
    return [ms(statistics.median(walls[new])), ms(statistics.median(walls[old])),
            f"{statistics.median(paired):.2f} ({min(paired):.2f} to {max(paired):.2f})",
            f"{ms(statistics.median(cpus[new]))} / {ms(statistics.median(cpus[old]))}: "
            f"{statistics.median(cpu_paired):.2f}",
            ms(statistics.median(walls[floor])), f"{statistics.median(to_floor):.2f}"]


HEADER = ("this build | earlier build | wall ratio (spread) | CPU: this / earlier: ratio "
          "| single-core read | this / read")
