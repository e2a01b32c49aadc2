#!/usr/bin/env python3
"""The window's cost, measured: the real game on its title screen and a floor
(bench/window_floor.c, the least an SDL2 program needs to show a 640 x 480
picture at 60 frames a second), alternating, each under the same private
Xvfb, for a number of rounds. For each run: CPU as % of one core (all
threads, from /proc), peak RSS (VmHWM), time from start to the first frame
on screen, the frame rate and the frame-interval percentiles over the
measured stretch.

  python3 bench/window_bench.py BUILD_DIR [--seconds 15] [--settle 3] [--rounds 2]

Extra environment for the game (QUORVANE_PRESENT=texture, ...) passes through.
Audio goes to SDL's dummy driver, which still mixes in real time, so the
music's synthesis is counted. Goals: the game at most 10 % of a core and 3x
the floor, peak RSS at most 48 MB, first frame at most 300 ms, 60.0 +- 0.5
frames a second."""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])   # utime + stime of every thread


def thread_ticks(pid):
    ticks = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            ticks[name] = ticks.get(name, 0) + cpu_ticks(f"{pid}/task/{task}")
        except OSError:
            pass
    return ticks


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def start_xvfb(work):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x960x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "w"))
    os.close(write)
    number = os.read(read, 32).decode().strip()
    # The read end stays open: Xvfb may write to it again, and quits if it cannot.
    return xvfb, ":" + number


def run(name, command, cwd, env, seconds, settle, work):
    times_path = os.path.join(work, name + ".times")
    if os.path.exists(times_path):
        os.remove(times_path)
    env = dict(env, QUORVANE_FRAME_TIMES=times_path)
    started = time.monotonic_ns()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, name + ".err"), "w"))
    time.sleep(settle)
    first_tick, first_at, first_threads = cpu_ticks(process.pid), time.monotonic_ns(), thread_ticks(process.pid)
    time.sleep(seconds)
    last_tick, last_at, last_threads = cpu_ticks(process.pid), time.monotonic_ns(), thread_ticks(process.pid)
    rss = peak_rss_kb(process.pid)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    if not os.path.exists(times_path):
        with open(os.path.join(work, name + ".err")) as f:
            sys.exit(f"{name} showed no frame: {f.read()}")
    with open(times_path, "rb") as f:
        data = f.read()
    shown = [v for (v,) in struct.iter_unpack("<q", data[: len(data) // 8 * 8])]
    measured = [t for t in shown if first_at <= t <= last_at]
    intervals = [(b - a) / 1e6 for a, b in zip(measured, measured[1:])]
    span = (last_at - first_at) / 1e9
    threads = {name: 100.0 * (ticks - first_threads.get(name, 0)) / TICKS / span for name, ticks in last_threads.items()}
    return {
        "threads": threads,
        "cpu": 100.0 * (last_tick - first_tick) / TICKS / span,
        "rss": rss / 1024.0,
        "first": (shown[0] - started) / 1e6 if shown else float("nan"),
        "fps": (len(measured) - 1) / ((measured[-1] - measured[0]) / 1e9) if len(measured) > 1 else 0.0,
        "p50": percentile(intervals, 50) if intervals else 0.0,
        "p90": percentile(intervals, 90) if intervals else 0.0,
        "p99": percentile(intervals, 99) if intervals else 0.0,
        "max": max(intervals) if intervals else 0.0,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=15)
    parser.add_argument("--settle", type=float, default=3)
    parser.add_argument("--rounds", type=int, default=2)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="quorvane-window-bench-")
    xvfb = None
    try:
        floor = os.path.join(work, "window_floor")
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "sdl2"], text=True).split()
        subprocess.check_call(["cc", "-O2", os.path.join(HERE, "window_floor.c"), "-o", floor] + flags)
        data = os.path.join(work, "data")
        shutil.copytree(os.path.join(build, "data"), data)
        xvfb, display = start_xvfb(work)
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=runtime, SDL_AUDIODRIVER="dummy")
        print(f"load average before: {load()}  ({os.cpu_count()} cores)")
        results = {"game": [], "floor": []}
        for round_number in range(args.rounds):
            results["game"].append(run("game", [os.path.join(build, "quorvane")], data, env, args.seconds, args.settle, work))
            results["floor"].append(run("floor", [floor], work, env, args.seconds, args.settle, work))
        print(f"load average after:  {load()}")
        with open(os.path.join(data, "Log.txt")) as f:
            shown = [line.strip() for line in f if line.startswith("Window:")]
        if shown:
            print(shown[-1])
        print(f"{'run':<8} {'CPU %':>6} {'RSS MB':>7} {'first ms':>9} {'fps':>7} {'p50 ms':>7} {'p90 ms':>7} {'p99 ms':>7} {'max ms':>7}")
        for round_number in range(args.rounds):
            for name in ("game", "floor"):
                r = results[name][round_number]
                print(f"{name + ' ' + str(round_number + 1):<8} {r['cpu']:6.2f} {r['rss']:7.1f} {r['first']:9.1f} {r['fps']:7.2f} "
                      f"{r['p50']:7.2f} {r['p90']:7.2f} {r['p99']:7.2f} {r['max']:7.2f}")
        for round_number in range(args.rounds):
            threads = results["game"][round_number]["threads"]
            print(f"game {round_number + 1} by thread: " + ", ".join(f"{name} {cpu:.2f} %" for name, cpu in sorted(threads.items())))
        game_cpu = sum(r["cpu"] for r in results["game"]) / args.rounds
        floor_cpu = sum(r["cpu"] for r in results["floor"]) / args.rounds
        print(f"game CPU {game_cpu:.2f} % of a core, floor {floor_cpu:.2f} %: {game_cpu / floor_cpu:.2f}x the floor")
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        if os.environ.get("KEEP"): print(work)
        else: shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
