"""The CPU count that sizes every job and pool: the affinity, lowered by a
cgroup v2 or v1 CPU quota of the process's cgroup or of one above it."""
import os
import subprocess
import sys

import pytest

import cpus


def tree(tmp_path, self_cgroup, files):
    """A fake /proc/self/cgroup and cgroup mount with `files` {path: text}."""
    root = tmp_path / "cgroup"
    for path, text in files.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)
    (tmp_path / "self").write_text(self_cgroup)
    return tmp_path / "self", root


V2 = "0::/ci/job\n"
V1 = "4:memory:/x\n3:cpu,cpuacct:/ci/job\n0::/\n"


@pytest.mark.parametrize("self_cgroup, files, pinned, expect", [
    # no quota: the affinity
    (V2, {"cgroup.controllers": "", "ci/job/cpu.max": "max 100000"}, 15, 15),
    # 1.5 CPUs' worth of time is 2 workers; half a CPU is still one
    (V2, {"cgroup.controllers": "", "ci/job/cpu.max": "150000 100000"}, 15, 2),
    (V2, {"cgroup.controllers": "", "ci/job/cpu.max": "50000 100000"}, 15, 1),
    # a quota above the process's own cgroup binds it too
    (V2, {"cgroup.controllers": "", "ci/cpu.max": "200000 100000",
          "ci/job/cpu.max": "max 100000"}, 15, 2),
    # pinned to fewer CPUs than the quota gives
    (V2, {"cgroup.controllers": "", "ci/job/cpu.max": "800000 100000"}, 3, 3),
    # cgroup v2 mounted beside v1, as unified/
    ("0::/ci/job\n", {"unified/cgroup.controllers": "",
                      "unified/ci/job/cpu.max": "300000 100000"}, 15, 3),
    # cgroup v1: quota over period, -1 for none
    (V1, {"cpu,cpuacct/ci/job/cpu.cfs_quota_us": "400000",
          "cpu,cpuacct/ci/job/cpu.cfs_period_us": "100000"}, 15, 4),
    (V1, {"cpu,cpuacct/ci/job/cpu.cfs_quota_us": "-1",
          "cpu,cpuacct/ci/job/cpu.cfs_period_us": "100000"}, 15, 15),
    # a v1 cpu controller mounted alone, the process's cgroup not visible
    # (a container's): the mount's own quota
    ("1:cpu:/docker/abc\n", {"cpu/cpu.cfs_quota_us": "200000",
                             "cpu/cpu.cfs_period_us": "100000"}, 15, 2),
    # no cgroup at all
    ("", {}, 7, 7),
])
def test_affinity_and_quota(tmp_path, self_cgroup, files, pinned, expect):
    self_file, root = tree(tmp_path, self_cgroup, files)
    assert cpus.usable(self_cgroup=self_file, root=root, pinned=pinned) == expect
    assert cpus.usable(1, self_cgroup=self_file, root=root, pinned=pinned) == 1


@pytest.mark.skipif(not hasattr(os, "sched_setaffinity"), reason="no CPU affinity here")
def test_a_process_pinned_to_one_cpu_counts_one():
    cpu = sorted(os.sched_getaffinity(0))[0]
    out = subprocess.run(["taskset", "-c", str(cpu), sys.executable, cpus.__file__],
                         capture_output=True, text=True, check=True).stdout
    assert out == "1\n"
