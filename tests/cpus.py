"""How many CPUs this process may use: the one count every job and pool of
make test takes (compile jobs, the proof slices, the fuzzer's workers).

    python tests/cpus.py [--at-most N]

os.cpu_count() is the machine's count, which neither `taskset` nor a
container's CPU quota lowers; this is the smaller of the CPUs the process
is pinned to (its affinity) and its cgroup's CPU quota (cgroup v2's
cpu.max, v1's cpu.cfs_quota_us over cpu.cfs_period_us) rounded up, the
quota of the process's own cgroup or of any cgroup above it.  At least 1.
"""
import math
import os
import pathlib
import sys

CGROUP_ROOT = pathlib.Path("/sys/fs/cgroup")
SELF_CGROUP = pathlib.Path("/proc/self/cgroup")


def _read(path):
    try:
        return path.read_text().strip()
    except (OSError, ValueError):
        return None


def _up_from(mount, inner):
    """The cgroup directories from `inner` (a path in the hierarchy mounted
    at `mount`) up to the mount, those that exist."""
    here = mount / inner.strip("/")
    dirs = []
    while True:
        if here.is_dir():
            dirs.append(here)
        if here == mount or mount not in here.parents:
            break
        here = here.parent
    return dirs


def _v2_quota(d):
    text = _read(d / "cpu.max")
    if not text:
        return None
    quota, _, period = text.partition(" ")
    if quota == "max":
        return None
    return int(quota) / int(period or 100000)


def _v1_quota(d):
    quota, period = _read(d / "cpu.cfs_quota_us"), _read(d / "cpu.cfs_period_us")
    if not quota or not period or int(quota) <= 0:
        return None
    return int(quota) / int(period)


def quota(self_cgroup=SELF_CGROUP, root=CGROUP_ROOT):
    """The tightest CPU quota over this process's cgroups, in CPUs (1.5 for
    150 ms in each 100 ms), or None for none."""
    lines = (_read(self_cgroup) or "").splitlines()
    found = []
    for line in lines:
        _, controllers, inner = (line.split(":", 2) + ["", ""])[:3]
        if controllers == "":
            # cgroup v2: mounted at the root, or beside v1 as unified/
            for mount in (root, root / "unified"):
                if (mount / "cgroup.controllers").exists():
                    found += [q for d in _up_from(mount, inner) if (q := _v2_quota(d))]
                    break
        elif "cpu" in controllers.split(","):
            for name in (controllers, "cpu,cpuacct", "cpu"):
                mount = root / name
                if mount.is_dir():
                    found += [q for d in _up_from(mount, inner) if (q := _v1_quota(d))]
                    break
    return min(found) if found else None


def affinity():
    """The CPUs this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def usable(at_most=None, self_cgroup=SELF_CGROUP, root=CGROUP_ROOT, pinned=None):
    """The CPUs this process may use, at least 1 (and at most `at_most`)."""
    n = affinity() if pinned is None else pinned
    q = quota(self_cgroup, root)
    if q is not None:
        n = min(n, math.ceil(q))
    if at_most is not None:
        n = min(n, at_most)
    return max(1, n)


def main(argv):
    at_most = None
    if argv[:1] == ["--at-most"]:
        at_most = int(argv[1])
    elif argv:
        sys.exit(__doc__.split("\n\n")[1])
    print(usable(at_most))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
