#!/usr/bin/env python3
"""Per-frame checksums of a stage proof's trace (quorvane-replay --trace).

  trace_sums.py record TRACE SUMS   writes SUMS from TRACE
  trace_sums.py check TRACE SUMS    compares TRACE with SUMS; on a difference
                                    prints the first frame and field that
                                    leave the recorded run and exits 1

SUMS holds a header naming the trace's fields, then one line a frame: the
CRC-32 of the frame's trace line, then the fields that changed since the
frame before as INDEX=VALUE (every field on the first frame; the frame
number, which counts up by one, only there). The checksum
finds the first frame that differs; the values name the field and what it
held.
"""
import sys
import zlib

HEADER = "# Per-frame checksums of a stage proof (tests/stages/trace_sums.py).\n"


def parse(line):
    names, values = [], []
    for item in line.rstrip("\n").split(" "):
        name, _, value = item.partition("=")
        names.append(name)
        values.append(value)
    return names, values


def record(trace_path, sums_path):
    out = [HEADER]
    names0, previous = None, None
    with open(trace_path, encoding="utf-8") as trace:
        for line in trace:
            names, values = parse(line)
            if names0 is None:
                names0 = names
                out.append("fields " + " ".join(names) + "\n")
            elif names != names0:
                sys.exit(f"{trace_path}: the fields change at '{line[:40]}'")
            changed = [f"{i}={v}" for i, v in enumerate(values)
                       if previous is None or (i > 0 and previous[i] != v)]
            crc = zlib.crc32(line.rstrip("\n").encode("utf-8"))
            out.append(f"{crc:08x} " + " ".join(changed) + "\n")
            previous = values
    with open(sums_path, "w", encoding="utf-8") as sums:
        sums.writelines(out)


def check(trace_path, sums_path):
    with open(sums_path, encoding="utf-8") as sums:
        lines = [l.rstrip("\n") for l in sums if not l.startswith("#")]
    if not lines or not lines[0].startswith("fields "):
        print(f"{sums_path}: no field list")
        return 1
    names = lines[0].split(" ")[1:]
    recorded = lines[1:]
    expected = [""] * len(names)
    with open(trace_path, encoding="utf-8") as trace:
        frames = [l.rstrip("\n") for l in trace]
    for n, line in enumerate(frames):
        if n >= len(recorded):
            print(f"frame {n + 1}: the run goes on past the {len(recorded)} recorded frames")
            return 1
        crc, _, changes = recorded[n].partition(" ")
        if n > 0:
            expected[0] = str(int(expected[0]) + 1)
        for change in changes.split(" ") if changes else []:
            index, _, value = change.partition("=")
            expected[int(index)] = value
        if f"{zlib.crc32(line.encode('utf-8')):08x}" == crc:
            continue
        actual_names, actual = parse(line)
        if actual_names != names:
            print(f"frame {n + 1}: the trace's fields differ from the recorded ones")
            return 1
        diffs = [i for i in range(len(names)) if actual[i] != expected[i]]
        if not diffs:
            print(f"frame {n + 1}: the checksum differs but no field does (a damaged record)")
            return 1
        first = diffs[0]
        print(f"frame {n + 1}: {names[first]}={actual[first]}, recorded {expected[first]}")
        others = [f"{names[i]}={actual[i]} (recorded {expected[i]})" for i in diffs[1:]]
        if others:
            print("  also: " + ", ".join(others))
        return 1
    if len(frames) < len(recorded):
        print(f"frame {len(frames) + 1}: the run ends, {len(recorded)} frames were recorded")
        return 1
    return 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("record", "check"):
        sys.exit(__doc__)
    if sys.argv[1] == "record":
        record(sys.argv[2], sys.argv[3])
        return 0
    return check(sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    sys.exit(main())
