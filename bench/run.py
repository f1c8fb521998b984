#!/usr/bin/env python3
"""Benchmarks the program side by side with the plain-Xlib floor and a keep-awake peer.

    bench/run.py BUILD_DIR [--seconds 60] [--starts 5] [--out bench/RESULTS.md]

Everything runs on a private Xvfb + openbox started here. Each subject is started through
lamp_probe, which times exec to viewable and reports every rectangle drawn into its window; CPU
and wake-ups come from /proc, sampled once a second over the measuring window."""

import argparse
import datetime
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def layout_pixels(*names):
    """Client rectangles (x, y, w, h) in pixels, from the tests' list of where the main window's
    controls stand in twips, the one the floor is built from too."""
    text = (Path(__file__).resolve().parent.parent / "tests/support/layout.h").read_text()
    per_pixel = int(re.search(r"\bzarnTwipsPerPixel = (\d+)", text).group(1))
    rects = []
    for name in names:
        values = re.search(rf"\b{name} = \{{([^}}]*)\}}", text).group(1)
        twips = [int(v) for v in values.split(",")]
        if any(v % per_pixel for v in twips):
            raise SystemExit(f"bench: {name} does not fall on whole pixels")
        rects.append(tuple(v // per_pixel for v in twips))
    return rects


LAMPS, COUNTDOWN = layout_pixels("zarnLampRow", "zarnCountdownBox")
SETTLE_S = 3  # after the window is viewable, before the measuring window opens


def intersects(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x < ax + aw and ax < x + w and y < ay + ah and ay < y + h


def percentile(values, p):
    """Nearest rank."""
    ordered = sorted(values)
    return ordered[max(0, min(len(ordered) - 1, int(round(p / 100 * len(ordered) + 0.5)) - 1))]


# ---- /proc ---------------------------------------------------------------------------------

def task_counters(pid):
    """{tid: (cpu ms, voluntary switches)} for every thread of pid."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return result
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            cpu = None
            try:
                with open(f"{base}/sched") as f:
                    for line in f:
                        if line.startswith("se.sum_exec_runtime"):
                            cpu = float(line.split(":")[1])
            except OSError:
                pass
            if cpu is None:  # no scheduler statistics: clock ticks from stat
                with open(f"{base}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                cpu = (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")
            with open(f"{base}/status") as f:
                switches = next(int(l.split()[1]) for l in f
                                if l.startswith("voluntary_ctxt_switches"))
            result[tid] = (cpu, switches)
        except (OSError, StopIteration, ValueError):
            pass
    return result


class Counter:
    """Sums per-thread counters over a window; a thread seen once keeps its last values, so one
    that ends inside the window still counts up to its last sample."""

    def __init__(self, pid):
        self.pid = pid
        self.start = task_counters(pid)
        self.last = dict(self.start)
        self.t0 = time.monotonic()
        self.t1 = self.t0

    def sample(self):
        self.last.update(task_counters(self.pid))
        self.t1 = time.monotonic()

    def totals(self):
        cpu = sum(v[0] - self.start.get(t, (0, 0))[0] for t, v in self.last.items())
        wakeups = sum(v[1] - self.start.get(t, (0, 0))[1] for t, v in self.last.items())
        seconds = self.t1 - self.t0
        return {"cpu_ms_per_min": cpu * 60 / seconds, "wakeups_per_s": wakeups / seconds,
                "threads": len(self.last)}


def memory_mb(pid):
    """Peak resident memory (VmHWM); what is resident now counted proportionally (PSS: each
    shared page divided among the processes that map it); the private part of it, clean and
    dirty (the pages no other process maps); and its dirty part alone."""
    result = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM"):
                result["peak_rss_mb"] = int(line.split()[1]) / 1024
    fields = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                name, _, value = line.partition(":")
                if value.strip().endswith("kB"):
                    fields[name] = int(value.split()[0]) / 1024
    except OSError:
        pass
    if "Pss" in fields:
        result["pss_mb"] = fields["Pss"]
        result["private_mb"] = fields["Private_Clean"] + fields["Private_Dirty"]
        result["private_dirty_mb"] = fields["Private_Dirty"]
    return result


# ---- the display ---------------------------------------------------------------------------

class Display:
    def __init__(self, work):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("bench: Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(self.env, XDG_CACHE_HOME=work,
                                                  XDG_CONFIG_HOME=work),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True)
            if "window id" in check.stdout:
                return
            time.sleep(0.05)
        raise SystemExit("bench: openbox did not start")

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


# ---- one run of a subject ------------------------------------------------------------------

class Run:
    """One subject started under lamp_probe."""

    def __init__(self, probe, command, env):
        self.proc = subprocess.Popen([probe, "--", *command], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.user_window = int(self.proc.stdout.readline().split()[1])
        self.pid = int(self.proc.stdout.readline().split()[1])
        self.exec_ns = int(self.proc.stdout.readline().split()[1])
        self.viewable_ns = None

    def wait_viewable(self, timeout):
        """Start-up in ms, or None when no window became viewable in time."""
        import selectors
        sel = selectors.DefaultSelector()
        sel.register(self.proc.stdout, selectors.EVENT_READ)
        if sel.select(timeout):
            line = self.proc.stdout.readline().split()
            if line and line[0] == "viewable":
                self.viewable_ns = int(line[1])
        sel.close()
        return None if self.viewable_ns is None else (self.viewable_ns - self.exec_ns) / 1e6

    def stop(self):
        """Ends the subject and returns the probe's damage records: (t ns, (x, y, w, h))."""
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            out, _ = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            out, _ = self.proc.communicate()
        damage = []
        for line in out.splitlines():
            f = line.split()
            if f and f[0] == "damage":
                damage.append((int(f[1]), tuple(int(v) for v in f[2:6])))
        return damage


def changes(damage, area, t0, t1, gap_ms):
    """Times (ms) at which the area changed: rectangles closer than gap_ms are one change."""
    times = []
    for t, rect in damage:
        if t0 <= t <= t1 and intersects(rect, area):
            ms = t / 1e6
            if not times or ms - last > gap_ms:
                times.append(ms)
            last = ms
    return times


def periods(times):
    p = [b - a for a, b in zip(times, times[1:])]
    if not p:
        return {}
    return {"median": statistics.median(p), "p99": percentile(p, 99), "max": max(p),
            "n": len(p)}


def startup_instructions(probe, command, env, work):
    """User-space instructions (millions) from exec to the first viewable window, counted by
    callgrind and dumped the moment the probe sees the window; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    out = os.path.join(work, "callgrind.out")
    run = Run(probe, ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                      *command], env)
    if run.wait_viewable(60) is None:
        run.stop()
        return None
    subprocess.run(["callgrind_control", "--dump", str(run.pid)], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=30)
    run.stop()
    dumps = sorted(Path(work).glob("callgrind.out.*"))
    total = None
    if dumps:  # the first dump is the one asked for; the last is written at the exit
        for line in dumps[0].read_text(errors="replace").splitlines():
            if line.startswith(("summary:", "totals:")):
                total = int(line.split()[1]) / 1e6
    for f in Path(work).glob("callgrind.out*"):
        f.unlink()
    return total


def measure(name, command, args, display):
    env = display.env
    print(f"bench: {name}: start-up x{args.starts}", file=sys.stderr, flush=True)
    starts = []
    for _ in range(args.starts):
        run = Run(args.probe, command, env)
        ms = run.wait_viewable(5)
        run.stop()
        if ms is None:
            break  # no window at all: nothing to time
        starts.append(ms)
        time.sleep(0.3)

    print(f"bench: {name}: {args.seconds} s", file=sys.stderr, flush=True)
    run = Run(args.probe, command, env)
    run.wait_viewable(5)
    time.sleep(SETTLE_S)
    # The user works in another program: the subject's keeper finds that one in front.
    subprocess.run(["xdotool", "windowactivate", "--sync", str(run.user_window)], env=env,
                   timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    active = subprocess.run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], env=env,
                            capture_output=True, text=True).stdout.split()[-1:]
    if active != [hex(run.user_window)]:
        run.stop()
        raise SystemExit(f"bench: {name}: the probe's window did not get the focus ({active})")
    result, window_start, window_end = measuring_window(run, display, args.seconds)
    # The same again while the desktop is busy: the user's window retitled a hundred times a
    # second (the keeper watches that window), then a root property changed as often.
    if run.viewable_ns is not None and not args.no_storms:
        for storm, storm_args in (("title_storm", ["title", str(run.user_window)]),
                                  ("root_storm", ["root"])):
            print(f"bench: {name}: {args.seconds} s, {' '.join(storm_args)} storm",
                  file=sys.stderr, flush=True)
            stormer = subprocess.Popen([args.storm, *storm_args], env=env)
            time.sleep(1)
            result[storm] = measuring_window(run, display, args.seconds)[0]
            stormer.terminate()
            stormer.wait()
    memory = memory_mb(run.pid)
    damage = run.stop()

    result.update(memory)
    result["startup_ms"] = statistics.median(starts) if starts else None
    if starts and name != "floor":
        print(f"bench: {name}: start-up instructions", file=sys.stderr, flush=True)
        result["startup_minstr"] = startup_instructions(args.probe, command, env, args.work)
    if run.viewable_ns is not None:
        result["step"] = periods(changes(damage, LAMPS, window_start, window_end, 30))
        result["countdown"] = periods(changes(damage, COUNTDOWN, window_start, window_end, 300))
    return result


def measuring_window(run, display, seconds):
    """The subject's, the X server's and the window manager's CPU and the subject's wake-ups
    over the next seconds, with the window's start and end (ns)."""
    own, xserver, wm = Counter(run.pid), Counter(display.xvfb.pid), Counter(display.wm.pid)
    window_start = time.monotonic_ns()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(min(1, max(0, end - time.monotonic())))
        for counter in (own, xserver, wm):
            counter.sample()
    window_end = time.monotonic_ns()
    result = dict(own.totals())
    result["x_cpu_ms_per_min"] = xserver.totals()["cpu_ms_per_min"]
    result["wm_cpu_ms_per_min"] = wm.totals()["cpu_ms_per_min"]
    result["total_cpu_ms_per_min"] = (result["cpu_ms_per_min"] + result["x_cpu_ms_per_min"] +
                                      result["wm_cpu_ms_per_min"])
    return result, window_start, window_end


def idle_cpu(display, seconds):
    """The X server's and openbox's CPU with no subject, for reference."""
    xserver, wm = Counter(display.xvfb.pid), Counter(display.wm.pid)
    time.sleep(seconds)
    xserver.sample()
    wm.sample()
    return xserver.totals()["cpu_ms_per_min"] + wm.totals()["cpu_ms_per_min"]


def descendants(root):
    """The processes under root, by command name."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(entry), name))
    found, todo = {}, [root]
    while todo:
        for pid, name in children.get(todo.pop(), []):
            found.setdefault(name, pid)
            todo.append(pid)
    return found


def xwayland_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
    except OSError:
        return {}
    display = env.get(b"DISPLAY")
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0].endswith(b"Xwayland") and display in argv[1:]:
            return {"Xwayland": int(entry)}
    return {}


def on_sway(session, program, seconds):
    """CPU a minute of sway, its Xwayland and the command, in a headless sway session of its
    own: sway alone (the command only waits), then with the program."""
    results = {}
    for name, command in (("sway alone", ["sleep"]), ("with the program", ["timeout", program])):
        print(f"bench: on sway: {name}, {seconds} s", file=sys.stderr, flush=True)
        length = str(SETTLE_S + seconds + 5)
        proc = subprocess.Popen([session, "sway", *command[:1], length, *command[1:]],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wanted = {"sway", "Xwayland", Path(program).name[:15] if command[0] == "timeout"
                  else "sleep"}
        deadline = time.monotonic() + 30
        pids = {}
        while time.monotonic() < deadline and not wanted <= pids.keys():
            time.sleep(0.2)
            pids = descendants(proc.pid)
            # wlroots starts Xwayland apart from sway: it is the one serving the command's
            # display.
            command_pid = pids.get("timeout" if command[0] == "timeout" else "sleep")
            if command_pid and "Xwayland" not in pids:
                pids.update(xwayland_of(command_pid))
        if not wanted <= pids.keys():
            proc.wait()
            raise SystemExit(f"bench: on sway: {name}: found only {sorted(pids)}")
        time.sleep(SETTLE_S)
        counters = {k: Counter(pids[k]) for k in wanted}
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(min(1, max(0, end - time.monotonic())))
            for counter in counters.values():
                counter.sample()
        results[name] = {("program" if k not in ("sway", "Xwayland") else k):
                         c.totals()["cpu_ms_per_min"] for k, c in counters.items()}
        proc.wait()
    return results


def sway_table(results):
    alone, with_program = results["sway alone"], results["with the program"]
    total_alone = alone["sway"] + alone["Xwayland"]
    total = with_program["sway"] + with_program["Xwayland"] + with_program["program"]
    return "\n".join([
        "On sway (headless, pixman, with Xwayland), CPU in ms a minute:",
        "",
        "| | sway | Xwayland | the program | all three | against sway alone |",
        "|---|---|---|---|---|---|",
        f"| sway alone | {alone['sway']:.0f} | {alone['Xwayland']:.0f} | – | {total_alone:.0f} | |",
        f"| with VT-ZARN-ON | {with_program['sway']:.0f} | {with_program['Xwayland']:.0f} | "
        f"{with_program['program']:.0f} | {total:.0f} | "
        f"{total / total_alone if total_alone else float('inf'):.2f}x |",
    ])


# ---- report --------------------------------------------------------------------------------

def first_line(command):
    try:
        out = subprocess.run(command, capture_output=True, text=True, timeout=10)
        return (out.stdout or out.stderr).strip().splitlines()[0]
    except (OSError, IndexError, subprocess.TimeoutExpired):
        return "unknown"


def package_version(name):
    return first_line(["dpkg-query", "-W", "-f=${Version}", name])


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    try:
        with open("/etc/os-release") as f:
            os_name = next(l.split("=", 1)[1].strip().strip('"') for l in f
                           if l.startswith("PRETTY_NAME"))
    except (OSError, StopIteration):
        os_name = "unknown"
    with open("/proc/meminfo") as f:
        mem = int(f.readline().split()[1]) / 1024 / 1024
    return [
        f"CPU: {cpu}, {os.cpu_count()} logical CPUs; memory {mem:.0f} GiB",
        f"System: {os_name}, kernel {platform.release()}",
        f"Qt {package_version('libqt6core6')}, Xvfb {package_version('xvfb')}, "
        f"openbox {package_version('openbox')}, caffeine {package_version('caffeine')}",
    ]


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def fmt(value, digits=1):
    return "–" if value is None else f"{value:.{digits}f}"


def table(results, subjects, idle):
    """Metrics by subject; the first subject is the program, the targets are its own."""
    program, floor = subjects[0], "floor"

    def get(name, keys):
        r = results.get(name, {})
        for k in keys:
            r = r.get(k) if isinstance(r, dict) else None
        return r

    def ratio(keys, reference, at_most):
        def check(p):
            ref = get(reference, keys)
            return None if ref is None else p <= at_most * ref
        return check

    def within(goal, tolerance):
        return lambda p: abs(p - goal) <= tolerance

    def against_own(keys, at_most):
        def check(p):
            own = get(program, keys)
            return None if own is None else p <= at_most * own
        return check

    def quarter_of_peer(p):
        q = get("caffeine", ("pss_mb",))
        return None if q is None else p * 4 <= q

    rows = [
        ("start-up, exec to viewable (M user instructions)", ("startup_minstr",), 1, False,
         ratio(("startup_minstr",), "Qt floor", 1.1), "≤ 1.1x Qt floor"),
        ("start-up, exec to viewable (ms, median)", ("startup_ms",), 1, True, None, ""),
        ("CPU, own (ms/min)", ("cpu_ms_per_min",), 0, True,
         ratio(("cpu_ms_per_min",), floor, 1.5), "≤ 1.5x floor"),
        ("CPU, X server (ms/min)", ("x_cpu_ms_per_min",), 0, True, None, ""),
        ("CPU, window manager (ms/min)", ("wm_cpu_ms_per_min",), 0, True, None, ""),
        ("CPU, own + X server + window manager (ms/min)", ("total_cpu_ms_per_min",), 0, True,
         ratio(("total_cpu_ms_per_min",), floor, 1.3), "≤ 1.3x floor"),
        ("wake-ups, all threads (/s)", ("wakeups_per_s",), 1, True,
         ratio(("wakeups_per_s",), floor, 1.0), "≤ 1.0x floor"),
        ("wake-ups, foreground window retitled 100/s (/s)", ("title_storm", "wakeups_per_s"), 1,
         True, against_own(("wakeups_per_s",), 1.1), "≤ 1.1x its own without"),
        ("wake-ups, root property changed 100/s (/s)", ("root_storm", "wakeups_per_s"), 1, True,
         against_own(("wakeups_per_s",), 1.1), "≤ 1.1x its own without"),
        ("CPU, own, foreground window retitled 100/s (ms/min)",
         ("title_storm", "cpu_ms_per_min"), 0, True, None, ""),
        ("CPU, own, root property changed 100/s (ms/min)", ("root_storm", "cpu_ms_per_min"), 0,
         True, None, ""),
        ("threads", ("threads",), 0, False, None, ""),
        ("peak resident memory (MB)", ("peak_rss_mb",), 1, True, None, ""),
        ("proportional memory, PSS, at the end (MB)", ("pss_mb",), 1, True, quarter_of_peer,
         "≤ caffeine / 4"),
        # Clean private pages are mostly libraries no other running process maps.
        ("private memory at the end, clean + dirty (MB)", ("private_mb",), 1, True, None, ""),
        ("private dirty memory at the end (MB)", ("private_dirty_mb",), 1, True,
         lambda p: p <= 3.3, "≤ 3.3 MB"),
        ("step period, median (ms)", ("step", "median"), 2, False, within(100, 0.5),
         "100 ± 0.5"),
        ("step period, 99th percentile (ms)", ("step", "p99"), 2, False, within(100, 5),
         "100 ± 5"),
        ("step period, longest (ms)", ("step", "max"), 2, False, None, ""),
        ("countdown period, median (ms)", ("countdown", "median"), 2, False, None, ""),
        ("countdown period, 99th percentile (ms)", ("countdown", "p99"), 2, False, None, ""),
    ]
    lines = [f"| | {' | '.join(subjects)} | target for {program} | met |",
             "|" + "---|" * (len(subjects) + 3)]
    for label, keys, digits, with_ratio, check, target in rows:
        f = get(floor, keys)
        cells = []
        for name in subjects:
            v = get(name, keys)
            cell = fmt(v, digits)
            if with_ratio and name != floor and v is not None and f:
                cell += f" ({v / f:.2f}x)"
            cells.append(cell)
        p = get(program, keys)
        met = ""
        if check and p is not None and (verdict := check(p)) is not None:
            met = "yes" if verdict else "**no**"
        lines.append(f"| {label} | {' | '.join(cells)} | {target} | {met} |")
    lines.append("")
    lines.append("In brackets: the ratio to the floor. X server and openbox alone, no subject: "
                 f"{idle:.0f} ms CPU a minute.")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--out", type=Path, default=Path(__file__).with_name("RESULTS.md"))
    parser.add_argument("--note", default="", help="a line saying what was measured")
    parser.add_argument("--no-storms", action="store_true",
                        help="leave out the two windows with the desktop busy")
    parser.add_argument("--no-sway", action="store_true",
                        help="leave out the program on a headless sway session")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another build of the program, measured in the same run")
    args = parser.parse_args()
    build = args.build.resolve()
    args.probe = str(build / "bench" / "lamp_probe")
    args.storm = str(build / "bench" / "storm")
    subjects = {
        "VT-ZARN-ON": [str(build / "VT-ZARN-ON")],
        "floor": [str(build / "bench" / "floor")],
        "Qt floor": [str(build / "bench" / "qt_floor")],
        "Qt wake-ups": [str(build / "bench" / "qt_wakeups")],
        "caffeine": [shutil.which("caffeine") or "caffeine"],
    }
    for extra in args.also:
        name, _, path = extra.partition("=")
        subjects[name] = [str(Path(path).resolve())]

    # A program just built sits in the page cache unwritten, and its mapped pages count as
    # private dirty memory until they are written back.
    os.sync()
    load_start = loadavg()
    work = tempfile.mkdtemp(prefix="zarn-bench-")
    args.work = work
    display = Display(work)
    try:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        # Settings and runtime files of every subject stay in the scratch folder.
        display.env.update(XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_RUNTIME_DIR=runtime)
        # The first client after openbox starts waits for its first-time set-up; not ours.
        warm = Run(args.probe, subjects["floor"], display.env)
        warm.wait_viewable(5)
        warm.stop()
        time.sleep(0.5)
        idle = idle_cpu(display, 5)
        results = {name: measure(name, command, args, display)
                   for name, command in subjects.items()}
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)

    sway = None
    session = build / "tests" / "wayland" / "wayland-session"
    if not args.no_sway and session.exists() and shutil.which("sway"):
        sway = on_sway(str(session), subjects["VT-ZARN-ON"][0], args.seconds)
    load_end = loadavg()
    text = table(results, list(subjects), idle)
    if sway:
        text += "\n\n" + sway_table(sway)
    print(text)
    when = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    report = [
        "# Benchmark results",
        "",
        f"Written by `make bench` on {when}. {args.note}".rstrip(),
        "",
        *[f"- {line}" for line in machine()],
        f"- Each subject: {args.seconds:.0f} s measured after {SETTLE_S} s settling, start-up "
        f"the median of {args.starts} starts; one Xvfb + openbox for the whole run.",
        f"- The machine's load (/proc/loadavg: 1, 5 and 15 minutes) at the start: {load_start}; "
        f"at the end: {load_end}.",
        "",
        text,
        "",
        "How it is measured: lamp_probe starts each subject and timestamps (CLOCK_MONOTONIC) "
        "the moment its window becomes viewable and every rectangle the X server reports drawn "
        "into it (DAMAGE); a step is a change of the lamp row, the countdown period the time "
        "between changes of the countdown box (once a second; the 301 s restart is not in the "
        "window). The probe also maps a window of its own, which is given the focus, so each "
        "subject runs as beside the program a user works in: its keeper finds another window "
        "in the foreground every second and moves itself back to the top of the band. CPU is "
        "the scheduler's run time of all threads (/proc/PID/task/*/sched, clock ticks from "
        "/proc/PID/task/*/stat where that is missing), wake-ups their voluntary context "
        "switches, peak memory VmHWM, PSS and private memory from /proc/PID/smaps_rollup at the "
        "end of the window; the X server's and the window manager's CPU are those of the Xvfb "
        "and openbox processes over the same window, where the program's requests and the "
        "manager's answers to them cost. The Qt floor (`bench/floor/qt_floor.cpp`) is the same "
        "visible work in a minimal Qt Widgets window with the program's toolkit settings, the "
        "reference for start-up and memory; Qt wake-ups (`bench/floor/qt_wakeups.cpp`) is a "
        "window of the same toolkit that wakes when the program does and draws nothing, what "
        "the toolkit's event loop costs before any work. The peer is the caffeine package's `caffeine` daemon, which its autostart "
        "entry starts; it maps no window, so it has no start-up or timing figures.",
    ]
    args.out.write_text("\n".join(report) + "\n")
    print(f"bench: written to {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main()
