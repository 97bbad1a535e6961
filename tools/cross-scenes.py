#!/usr/bin/python3
"""Renders the scene table on several machines and compares the results.

Usage:
  tools/cross-scenes.py [--table FILE] [--only REGEX] [--report-only] [--keep DIR]
                        --machine NAME=COMMAND [--machine NAME=COMMAND ...]

Each machine is a command that runs vormwaas-render, e.g.
  --machine native=build/vormwaas-render
  --machine "nehalem=qemu-x86_64 -cpu Nehalem build/vormwaas-render"
The first machine is the reference. Every case of the table (tests/cross/scenes.txt)
runs once per machine in an empty folder; then every file it wrote, its standard
output and error and its exit status must be the same, byte for byte, as the
reference's. What differs is printed case by case, then a table of cases against
machines. The exit status is 1 when anything differs, unless --report-only,
and 2 when the reference refuses a case's command line (exit status 2) or
accepts that of a case named refused-...: the table itself is wrong then.
"""

import argparse
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
TIMEOUT = 300  # seconds for one case on one machine; a hang is reported as such


def read_table(path):
    cases = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, _, rest = line.partition(" ")
        args = [a.replace("{here}", str(path.parent)) for a in shlex.split(rest)]
        if not args:
            sys.exit(f"{path}:{number}: case '{name}' has no arguments")
        if any(name == c[0] for c in cases):
            sys.exit(f"{path}:{number}: case '{name}' appears twice")
        cases.append((name, args))
    return cases


@dataclass
class Outcome:
    """What one case did on one machine."""
    status: object  # the exit status, or why there is none
    stdout: bytes
    stderr: bytes
    files: dict  # name -> bytes of every file the case left in its folder
    seconds: float


def run_case(command, args, folder):
    if folder.exists():  # left by an earlier run with --keep
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    start = time.monotonic()
    try:
        done = subprocess.run(command + args, cwd=folder, capture_output=True, timeout=TIMEOUT)
        status, stdout, stderr = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as e:
        status, stdout, stderr = f"no end within {TIMEOUT} s", e.stdout or b"", e.stderr or b""
    seconds = time.monotonic() - start
    files = {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.is_file()}
    return Outcome(status, stdout, stderr, files, seconds)


# --- describing a difference -------------------------------------------------

def npy_values(data):
    """The float64 values of a .npy file, or None when it is not one."""
    if not data.startswith(b"\x93NUMPY\x01\x00"):
        return None
    (length,) = struct.unpack_from("<H", data, 8)
    header = data[10:10 + length].decode("latin-1")
    if "'<f8'" not in header:
        return None
    body = data[10 + length:]
    shape = re.search(r"'shape': \((\d+), (\d+)\)", header)
    values = struct.unpack(f"<{len(body) // 8}d", body)
    width = int(shape.group(2)) if shape else len(values)
    return values, width


def describe_npy(ref, other):
    a, b = npy_values(ref), npy_values(other)
    if a is None or b is None or len(a[0]) != len(b[0]) or a[1] != b[1]:
        return None
    (va, width), (vb, _) = a, b
    differ = [i for i in range(len(va)) if struct.pack("<d", va[i]) != struct.pack("<d", vb[i])]
    if not differ:
        return "same values, other bytes"
    worst = 0.0
    for i in differ:
        x, y = va[i], vb[i]
        if x != x or y != y or abs(x) == float("inf") or abs(y) == float("inf"):
            worst = float("inf")
        else:
            scale = max(abs(x), abs(y))
            worst = max(worst, abs(x - y) / scale if scale else 0.0)
    first = differ[0]
    return (f"{len(differ)} of {len(va)} densities differ, largest relative difference {worst:.3g}; "
            f"first at x={first % width} y={first // width}: {va[first]!r} vs {vb[first]!r}")


def gray_levels(name, data):
    """The 8-bit levels of a PGM (P5) or a 24-bit BMP, with the picture's width."""
    if name.endswith(".pgm") and data.startswith(b"P5"):
        fields, pos = [], 2
        while len(fields) < 3:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[pos:end]))
            pos = end
        return data[pos + 1:], fields[0]
    if name.endswith(".bmp") and data.startswith(b"BM"):
        offset, = struct.unpack_from("<I", data, 10)
        width, = struct.unpack_from("<i", data, 18)
        return data[offset:], width * 3
    return None


def describe_gray(name, ref, other):
    a, b = gray_levels(name, ref), gray_levels(name, other)
    if a is None or b is None or len(a[0]) != len(b[0]):
        return None
    (la, width), (lb, _) = a, b
    differ = [i for i in range(len(la)) if la[i] != lb[i]]
    if not differ:
        head_a, head_b = ref[:len(ref) - len(la)], other[:len(other) - len(lb)]
        if name.endswith(".pgm"):
            lines = [(x, y) for x, y in zip(head_a.splitlines(), head_b.splitlines()) if x != y]
            if lines:
                return f"same pixels, header line {show(lines[0][1])!r}, reference {show(lines[0][0])!r}"
        return "same pixels, other header bytes"
    unit = "bytes of pixels" if name.endswith(".bmp") else "levels"
    worst = max(abs(la[i] - lb[i]) for i in differ)
    return f"{len(differ)} of {len(la)} {unit} differ, by up to {worst}"


def describe_file(name, ref, other):
    if ref is None:
        return f"{name}: written only here ({len(other)} bytes)"
    if other is None:
        return f"{name}: not written here"
    detail = describe_npy(ref, other) or describe_gray(name, ref, other)
    if detail is None:
        count = sum(x != y for x, y in zip(ref, other)) + abs(len(ref) - len(other))
        detail = f"{count} of {max(len(ref), len(other))} bytes differ"
    return f"{name}: {detail}"


def show(text):
    return text.decode("utf-8", "replace").strip().replace("\n", " | ") or "(nothing)"


def differences(ref, other):
    found = []
    if ref.status != other.status:
        found.append(f"exit status {other.status}, reference {ref.status}")
    for stream in ("stdout", "stderr"):
        a, b = getattr(ref, stream), getattr(other, stream)
        if a != b:
            found.append(f"{stream}: {show(b)}\n{'':12}reference: {show(a)}")
    for name in sorted(set(ref.files) | set(other.files)):
        a, b = ref.files.get(name), other.files.get(name)
        if a != b:
            found.append(describe_file(name, a, b))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", type=Path, default=REPO / "tests/cross/scenes.txt")
    parser.add_argument("--machine", action="append", default=[], metavar="NAME=COMMAND")
    parser.add_argument("--only", metavar="REGEX", help="run only the cases whose name matches")
    parser.add_argument("--report-only", action="store_true",
                        help="print the differences but exit 0 (while known differences remain)")
    parser.add_argument("--keep", type=Path, metavar="DIR", help="keep every case's files in DIR/machine/case")
    options = parser.parse_args()
    if len(options.machine) < 2:
        parser.error("give at least two --machine NAME=COMMAND, the first being the reference")
    machines = []
    for m in options.machine:
        name, sep, command = m.partition("=")
        if not sep or not name or not command:
            parser.error(f"--machine '{m}': expected NAME=COMMAND")
        # The cases run in folders of their own: paths are made absolute.
        words = [str(Path(w).resolve()) if "/" in w and Path(w).exists() else w for w in shlex.split(command)]
        machines.append((name, words))
    cases = read_table(options.table)
    if options.only:
        cases = [c for c in cases if re.search(options.only, c[0])]
        if not cases:
            parser.error(f"--only '{options.only}' matches no case")

    with tempfile.TemporaryDirectory(prefix="vormwaas-scenes-") as scratch:
        root = options.keep or Path(scratch)
        seconds = {name: 0.0 for name, _ in machines}
        verdict = {}  # (case, machine) -> True when the same as the reference
        refused = []  # cases whose command line the reference refuses
        for case, args in cases:
            outcomes = {}
            for name, command in machines:
                outcomes[name] = run_case(command, args, root / name / case)
                seconds[name] += outcomes[name].seconds
            ref_name = machines[0][0]
            ref = outcomes[ref_name]
            lines = []
            for name, _ in machines[1:]:
                found = differences(ref, outcomes[name])
                verdict[case, name] = not found
                lines += [f"  {name:9} {f}" for f in found]
            state = "same" if not lines else "DIFFERS"
            if (ref.status == 2) != case.startswith("refused-"):
                refused.append(case)
                state = f"REFUSED: {show(ref.stderr)}" if ref.status == 2 else "NOT REFUSED"
            print(f"{case}: {state} (exit {ref.status}, {len(ref.files)} file(s))", flush=True)
            for line in lines:
                print(line, flush=True)

    others = [name for name, _ in machines[1:]]
    width = max(len(c) for c, _ in cases)
    print(f"\n{'case':{width}}  " + "  ".join(f"{n:9}" for n in others))
    for case, _ in cases:
        print(f"{case:{width}}  " + "  ".join(f"{'same' if verdict[case, n] else 'DIFFERS':9}" for n in others))
    bad = {n: sum(not verdict[c, n] for c, _ in cases) for n in others}
    print("\n" + ", ".join(f"{n}: {bad[n]} of {len(cases)} cases differ" for n in others)
          + f"  (reference {machines[0][0]})")
    print("time: " + ", ".join(f"{n} {seconds[n]:.1f} s" for n, _ in machines))
    if refused:
        print(f"the table is wrong: {machines[0][0]} refuses, or does not refuse as it should, "
              f"{', '.join(refused)}")
        return 2
    if any(bad.values()):
        if options.report_only:
            print("report only: the differences above do not fail this run")
            return 0
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
