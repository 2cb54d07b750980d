#!/usr/bin/env python3
"""i2c-capture report loaded in headless Chromium: the page of the example capture and of a
synthesized one with NACKs, an EEPROM conflict and timing violations has its sections and
figures, the summary's numbers are those of `transfers`, the page logs nothing to the console, every
text of its drawings lies inside them with no two tick labels alike, and its screenshot is not
blank. Exits 77 (skipped) when Chromium is not installed, unless
I2C_REQUIRE_BROWSER is set."""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77


def synthesized_capture(path):
    """A 24c02's bus, 2 samples a phase: a random read the master ends with a NACK, a write of 0x5a
    at 0x20 and that byte read back as 0x5b (a conflict, the read ended with a NACK), a write the
    device refuses at its second data byte, an address nobody answers. At 1 MHz each SCL high period
    is 2 us, below Standard-mode's t_HIGH."""
    words = []
    scl, sda = 1, 1

    def put(c, d, n=2):
        nonlocal scl, sda
        scl, sda = c, d
        words.extend([c | d << 1] * n)

    def start():
        if not scl:  # repeated START: SDA up while SCL low, then SCL up
            put(0, 1)
            put(1, 1)
        put(1, 0)
        put(0, 0)

    def stop():
        put(0, 0)
        put(1, 0)
        put(1, 1, 6)

    def bit(v):
        put(0, v)
        put(1, v)
        put(0, v)

    def byte(v, ack=True):
        for i in range(7, -1, -1):
            bit(v >> i & 1)
        bit(0 if ack else 1)

    put(1, 1, 8)
    start(); byte(0xA0); byte(0x00); start(); byte(0xA1)
    for v in (0x10, 0x11, 0x12):
        byte(v)
    byte(0x13, ack=False); stop()
    start(); byte(0xA0); byte(0x20); byte(0x5A); stop()
    start(); byte(0xA0); byte(0x20); start(); byte(0xA1); byte(0x5B, ack=False); stop()
    start(); byte(0xA0); byte(0x30); byte(0x77, ack=False); stop()
    start(); byte(0xE0, ack=False); stop()
    put(1, 1, 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<%dH" % len(words), *words))


def png_colours(path):
    """The distinct colours of an 8-bit RGB or RGBA PNG, and the share of pixels not white."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "unexpected PNG kind %d/%d" % (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    colours, not_white, pixels = set(), 0, 0
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(0, stride, channels):
            rgb = bytes(line[x:x + 3])
            colours.add(rgb)
            pixels += 1
            not_white += rgb != b"\xff\xff\xff"
        previous = line
    return len(colours), not_white / max(pixels, 1)


def chromium(binary, page, *extra):
    profile = tempfile.mkdtemp(prefix="i2c-browser-")
    try:
        args = [binary, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--enable-logging=stderr", "--v=0", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        r = subprocess.run(args + list(extra) + ["file://" + os.path.abspath(page)],
                           capture_output=True, text=True, timeout=120)
        return r
    finally:
        shutil.rmtree(profile, ignore_errors=True)


# Laid out by the browser: every text of every drawing inside its view box, and the tick labels of
# each axis unlike each other and apart.
SVG_CHECK = """<script>
const bad = [];
for (const svg of document.querySelectorAll("svg")) {
  const v = svg.viewBox.baseVal;
  const ticks = [];
  for (const t of svg.querySelectorAll("text")) {
    const b = t.getBBox();
    if (b.x < v.x - 0.5 || b.y < v.y - 0.5 || b.x + b.width > v.x + v.width + 0.5 ||
        b.y + b.height > v.y + v.height + 0.5) {
      bad.push("outside its drawing: " + t.textContent);
    }
    if (t.classList.contains("tick")) ticks.push([b.x, b.x + b.width, t.textContent]);
  }
  ticks.sort((a, b) => a[0] - b[0]);
  const seen = new Set();
  ticks.forEach((t, i) => {
    if (seen.has(t[2])) bad.push("a tick label twice: " + t[2]);
    seen.add(t[2]);
    if (i > 0 && ticks[i - 1][1] > t[0]) bad.push("tick labels overlap: " + ticks[i - 1][2] + " " + t[2]);
  });
}
const out = document.createElement("pre");
out.id = "svg-check";
out.textContent = bad.length ? bad.join("; ") : "ok";
document.body.appendChild(out);
</script>"""


def check_drawings(browser, page):
    checked = page + ".checked.html"
    with open(page) as f:
        html = f.read()
    with open(checked, "w") as f:
        f.write(html.replace("</body>", SVG_CHECK + "</body>"))
    dom = chromium(browser, checked, "--dump-dom")
    assert dom.returncode == 0, dom.stderr
    found = re.search(r'<pre id="svg-check">([^<]*)</pre>', dom.stdout)
    assert found, "the drawings were not checked"
    assert found.group(1) == "ok", found.group(1)


def check_page(browser, tool, capture, page, args, work, figures):
    r = subprocess.run([tool, "report", capture, "-o", page] + args, capture_output=True, text=True)
    assert r.returncode == 0, "report failed: " + r.stderr
    listed = subprocess.run([tool, "transfers", capture], capture_output=True, text=True, check=True)
    summary = listed.stdout.strip().splitlines()[-1]

    dom = chromium(browser, page, "--dump-dom")
    assert dom.returncode == 0, dom.stderr
    html = dom.stdout
    for section in ("summary", "timeline", "waveforms", "timing"):
        assert '<section id="%s"' % section in html, "no section " + section
    found = re.findall(r'<figure id="(wave-\d+)"', html)
    assert len(found) >= figures, "%d figures, expected at least %d" % (len(found), figures)
    for link in re.findall(r'href="#(wave-\d+)"', html):
        assert link in found, "a link to no figure: " + link
    assert html.count("<svg") >= 2 + len(found), "figures without their drawing"

    transfers = re.search(r'id="transfers">(\d+)<', html).group(1)
    nacks = re.search(r'id="address-nacks">(\d+)<', html).group(1)
    data_nacks = re.search(r'id="data-nacks">(\d+)<', html).group(1)
    ended = re.search(r'id="reads-ended">(\d+)<', html).group(1)
    assert summary.startswith(transfers + " transfer"), (summary, transfers)
    plural = lambda n: "" if n == "1" else "s"
    assert summary.endswith("; %s address NACK%s; %s data NACK%s; %s read%s ended by the master's "
                            "NACK" % (nacks, plural(nacks), data_nacks, plural(data_nacks), ended,
                                      plural(ended))), (summary, nacks, data_nacks, ended)
    for address, reads, writes in re.findall(r"(0x[0-9A-F]{2}): (\d+) reads?, (\d+) writes?",
                                             summary):
        row = '<tr id="device-%s"><td>%s</td><td class="reads">%s</td><td class="writes">%s<' % (
            address, address, reads, writes)
        assert row in html, "device row differs from transfers: " + summary

    console = [line for line in dom.stderr.splitlines() if "CONSOLE" in line or "net::ERR" in line]
    assert not console, "console: " + "\n".join(console)
    check_drawings(browser, page)

    shot = os.path.join(work, os.path.basename(page) + ".png")
    r = chromium(browser, page, "--screenshot=" + shot, "--window-size=1000,1400",
                 "--hide-scrollbars")
    assert r.returncode == 0 and os.path.exists(shot), r.stderr
    colours, inked = png_colours(shot)
    assert colours >= 8 and inked > 0.02, "blank screenshot: %d colours, %.3f inked" % (
        colours, inked)
    return html


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--example", required=True)
    o = p.parse_args()
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        if os.environ.get("I2C_REQUIRE_BROWSER"):
            print("chromium is not installed (the browser group of packages.txt)")
            return 1
        print("skipped: chromium is not installed")
        return SKIPPED
    work = tempfile.mkdtemp(prefix="i2c-report-")
    try:
        check_page(browser, o.tool, o.example, os.path.join(work, "example.html"),
                   ["--samplerate", "1M", "--chip", "24c02"], work, 1)
        synthesized = os.path.join(work, "troubled.bin")
        synthesized_capture(synthesized)
        html = check_page(browser, o.tool, synthesized, os.path.join(work, "troubled.html"),
                          ["--samplerate", "1M", "--mode", "standard", "--chip", "24c02"], work,
                          1 + 2 + 1)
        assert "<figcaption>EEPROM conflict at " in html, "no conflict figure"
        assert "<figcaption>Timing violation at " in html, "no violation figure"
        # The devices' two NACKs, not the master's at the end of the two reads.
        assert html.count("<figcaption>NACK at ") == 2, "not two NACK figures"
        assert re.search(r'id="reads-ended">2<', html), "not two reads ended by the master"
        assert '<section id="eeprom"' in html
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
