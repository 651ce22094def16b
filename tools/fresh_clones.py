"""Runs `make test` (or another command) in fresh clones of one commit, to
measure how often it fails by chance, how long it takes and how much memory
it needs.

    python tools/fresh_clones.py [-n 10] [-j 1] [--commit HEAD] [--repo .]
        [--pin 0,1] [--cpu-quota 2] [--command "make test"] [--logs DIR]
        [--workdir /tmp] [--timeout 5400] [--json FILE]

Each clone is made with `git clone` of the repository (by default the one
this file is in) and checked out at the commit, run, and deleted after its
run (a clone with its builds takes about 2 GB).  -j runs that many clones
side by side; --pin runs each under `taskset -c CPUS`; --cpu-quota runs each
in a cgroup of its own limited to that many CPUs' time (cgroup v2 cpu.max,
or v1 cpu.cfs_quota_us; as root).  Each clone's output is written to
LOGS/clone-N.log, kept for a failing clone and deleted for a passing one
(--keep-logs keeps every one); LOGS is outside the clones, by default
/tmp/fresh-clones-<time>.

For each clone it reports the exit status, the wall time and the peak
resident memory of its whole process tree (the sum of every process's RSS,
sampled twice a second; shared pages count once per process, so this is an
upper bound), and the last pytest summary lines of its log.  Exits 0 when
every clone passed.
"""
import argparse
import concurrent.futures
import ctypes
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
PAGE = os.sysconf("SC_PAGE_SIZE")
TAG = "ZORVANE_FRESH_CLONE"
SUMMARY = re.compile(r"^(?!\$ )(other_pythons: .*(passed|FAILED).*|.*\d+ (passed|failed).* in [\d.]+s.*)$",
                     re.M)


def processes():
    """{pid: (parent pid, RSS bytes, start time)} of every process now; a
    pid with another start time is another process (pids are reused)."""
    out = {}
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat") as f:
                stat = f.read()
            with open(f"/proc/{entry.name}/statm") as f:
                rss = int(f.read().split()[1]) * PAGE
        except (OSError, IndexError, ValueError):
            continue
        # the command name may hold spaces and parentheses: fields follow the last ')'
        fields = stat[stat.rindex(")") + 2:].split()
        out[int(entry.name)] = (int(fields[1]), rss, int(fields[19]))
    return out


def tagged(pid, tag):
    """Whether the process's environment carries this clone's tag."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return f"{TAG}={tag}".encode() in f.read().split(b"\0")
    except OSError:
        return False


class Known:
    """What a run's sampler learnt, by (pid, start time): its root, the
    processes found to carry its tag, and those found not to, each read
    once."""

    def __init__(self, root=None):
        self.root = root
        self.tagged, self.checked = set(), set()


def tree(tag, known):
    """(the pids of the clone's run, every process): the root's descendants
    while it runs, and the processes carrying the run's tag whose line to
    the root was cut (orphans, new sessions), with their descendants."""
    procs = processes()
    children = {}
    for pid, (ppid, _, _) in procs.items():
        children.setdefault(ppid, []).append(pid)
    now = {(pid, start) for pid, (_, _, start) in procs.items()}
    for pid, start in now - known.checked:
        known.checked.add((pid, start))
        if tagged(pid, tag):
            known.tagged.add((pid, start))
    roots = now & (known.tagged | ({known.root} if known.root else set()))
    found, todo = set(), [pid for pid, _ in roots]
    while todo:
        pid = todo.pop()
        if pid in found or pid not in procs:
            continue
        found.add(pid)
        todo += children.get(pid, [])
    return found, procs


class Sampler(threading.Thread):
    """Samples the RSS of a run's process tree until stopped; keeps the peak."""

    def __init__(self, root, tag, every=0.5):
        super().__init__(daemon=True)
        self.tag, self.every = tag, every
        start = processes().get(root)
        self.known = Known((root, start[2]) if start else None)
        self.peak = 0
        self.done = threading.Event()

    def run(self):
        while not self.done.is_set():
            pids, procs = tree(self.tag, self.known)
            self.peak = max(self.peak, sum(procs[p][1] for p in pids if p in procs))
            self.done.wait(self.every)

    def stop(self):
        self.done.set()
        self.join()


def cpu_quota_group(name, cpus):
    """A cgroup limited to `cpus` CPUs' time, made as root; its cgroup.procs
    path, into which a process writes its pid to enter it."""
    period = 100000
    v2 = pathlib.Path("/sys/fs/cgroup")
    if (v2 / "cgroup.controllers").exists() and "cpu" in (v2 / "cgroup.controllers").read_text():
        group = v2 / name
        group.mkdir(exist_ok=True)
        (group / "cpu.max").write_text(f"{int(cpus * period)} {period}")
        return group
    v1 = pathlib.Path("/sys/fs/cgroup/cpu")
    if (v1 / "cpu.cfs_quota_us").exists():
        group = v1 / name
        group.mkdir(exist_ok=True)
        (group / "cpu.cfs_period_us").write_text(str(period))
        (group / "cpu.cfs_quota_us").write_text(str(int(cpus * period)))
        return group
    sys.exit("fresh_clones: no cgroup v2 or v1 cpu controller to set a CPU quota in")


def remove_group(group):
    # empty once every process of the run has ended
    for _ in range(50):
        try:
            group.rmdir()
            return
        except OSError:
            time.sleep(0.2)


def git(repo, *args):
    return subprocess.run(["git", "-C", str(repo), *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def kill_all(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def one_clone(i, args, sha, logs):
    clone = pathlib.Path(args.workdir) / f"fresh-clone-{os.getpid()}-{i}"
    log = logs / f"clone-{i}.log"
    shutil.rmtree(clone, ignore_errors=True)
    started = time.monotonic()
    group = None
    try:
        subprocess.run(["git", "clone", "--quiet", "--no-checkout", str(args.repo), str(clone)],
                       check=True)
        git(clone, "checkout", "--quiet", "--detach", sha)
        command = ["bash", "-c", args.command]
        if args.pin:
            command = ["taskset", "-c", args.pin, *command]
        if args.cpu_quota:
            group = cpu_quota_group(f"fresh-clone-{os.getpid()}-{i}", args.cpu_quota)
        procs_file = str(group / "cgroup.procs") if group else None

        def enter_group():
            if procs_file:
                with open(procs_file, "w") as f:
                    f.write(str(os.getpid()))

        env = dict(os.environ, **{TAG: f"{os.getpid()}-{i}"})
        began = time.monotonic()
        with open(log, "w") as out:
            out.write(f"$ {' '.join(command)}  (in {clone}, at {sha})\n")
            out.flush()
            proc = subprocess.Popen(command, cwd=clone, env=env, stdout=out,
                                    stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                    start_new_session=True, preexec_fn=enter_group)
            sampler = Sampler(proc.pid, env[TAG])
            sampler.start()
            try:
                status = proc.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                # the root not yet reaped: its pid is still its own
                kill_all(tree(env[TAG], sampler.known)[0])
                status = proc.wait()
                out.write(f"\nfresh_clones: stopped after {args.timeout} s\n")
            sampler.stop()
            # whatever of the run outlived its command: its tagged processes
            sampler.known.root = None
            kill_all(tree(env[TAG], sampler.known)[0])
        took = time.monotonic() - began
        text = log.read_text(errors="replace")
        result = {"clone": i, "status": status, "passed": status == 0,
                  "seconds": round(took), "peak_rss_gb": round(sampler.peak / 2**30, 2),
                  "summary": [m.group(0) for m in SUMMARY.finditer(text)][-8:]}
    except subprocess.CalledProcessError as e:
        result = {"clone": i, "status": None, "passed": False,
                  "seconds": round(time.monotonic() - started), "peak_rss_gb": 0,
                  "summary": [f"could not make the clone: {e}"]}
        log.write_text(str(e) + "\n")
    finally:
        shutil.rmtree(clone, ignore_errors=True)
        if group:
            remove_group(group)
    if result["passed"] and not args.keep_logs:
        log.unlink(missing_ok=True)
    else:
        result["log"] = str(log)
    return result


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", "--clones", type=int, default=10)
    ap.add_argument("-j", "--side-by-side", type=int, default=1,
                    help="clones run at once")
    ap.add_argument("--repo", default=str(HERE.parent), help="the repository to clone")
    ap.add_argument("--commit", default="HEAD", help="the commit to check out")
    ap.add_argument("--command", default="make test")
    ap.add_argument("--pin", help="CPUs for taskset -c, e.g. 0,1")
    ap.add_argument("--cpu-quota", type=float, help="CPUs' worth of time, in a cgroup")
    ap.add_argument("--workdir", default="/tmp", help="where the clones are made")
    ap.add_argument("--logs", help="where the logs are kept (default /tmp/fresh-clones-TIME)")
    ap.add_argument("--keep-logs", action="store_true", help="keep passing clones' logs too")
    ap.add_argument("--timeout", type=float, default=5400, help="seconds for one clone's run")
    ap.add_argument("--json", help="write the results there")
    args = ap.parse_args(argv)
    args.repo = git(args.repo, "rev-parse", "--show-toplevel") if not \
        pathlib.Path(args.repo, ".git").is_dir() else args.repo
    sha = git(args.repo, "rev-parse", "--verify", f"{args.commit}^{{commit}}")
    logs = pathlib.Path(args.logs or f"/tmp/fresh-clones-{time.strftime('%Y%m%d-%H%M%S')}")
    logs.mkdir(parents=True, exist_ok=True)
    # Orphans of a run (a process whose parent ended) are re-parented here,
    # so that the sampler still finds them (PR_SET_CHILD_SUBREAPER).
    try:
        ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    print(f"fresh_clones: {args.clones} clone(s) of {sha[:12]} ({args.repo}), "
          f"{args.side_by_side} at once{f', pinned to CPUs {args.pin}' if args.pin else ''}"
          f"{f', CPU quota {args.cpu_quota:g}' if args.cpu_quota else ''}: {args.command}; "
          f"logs in {logs}; load {os.getloadavg()[0]:.0f}", flush=True)
    started = time.monotonic()
    results = []
    with concurrent.futures.ThreadPoolExecutor(args.side_by_side) as pool:
        futures = [pool.submit(one_clone, i, args, sha, logs) for i in range(1, args.clones + 1)]
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            results.append(r)
            print(f"fresh_clones: clone {r['clone']}: {'passed' if r['passed'] else 'FAILED'} "
                  f"(status {r['status']}) in {r['seconds']} s, peak RSS {r['peak_rss_gb']} GB, "
                  f"load {os.getloadavg()[0]:.0f}" + (f"; log {r['log']}" if "log" in r else ""),
                  flush=True)
            for line in r["summary"]:
                print(f"    {line}", flush=True)
    results.sort(key=lambda r: r["clone"])
    passed = sum(r["passed"] for r in results)
    times = sorted(r["seconds"] for r in results)
    print(f"fresh_clones: {passed} of {len(results)} passed; time {times[0]}-{times[-1]} s, "
          f"peak RSS at most {max(r['peak_rss_gb'] for r in results)} GB; "
          f"{time.monotonic() - started:.0f} s in all", flush=True)
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps(
            {"commit": sha, "command": args.command, "pin": args.pin,
             "cpu_quota": args.cpu_quota, "side_by_side": args.side_by_side,
             "clones": results}, indent=1) + "\n")
    return 0 if passed == len(results) else 1


if __name__ == "__main__":
    sys.exit(main())
