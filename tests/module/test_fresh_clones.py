"""tools/fresh_clones.py: each clone of the commit runs the command and is
deleted; a failing clone's log is kept, a passing one's is not; each run's
memory is that of its whole process tree."""
import json
import subprocess
import sys
import time

from support import HANG, ROOT

sys.path.insert(0, str(ROOT / "tools"))
import fresh_clones  # noqa: E402


def git(repo, *args):
    subprocess.run(["git", "-C", str(repo), *args], check=True, capture_output=True)


def test_clones_run_the_commit_and_are_deleted(tmp_path):
    repo = tmp_path / "repo"
    repo.mkdir()
    git(repo, "init", "-q")
    (repo / "marker").write_text("first\n")
    git(repo, "add", "marker")
    git(repo, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "first")
    (repo / "marker").write_text("second\n")
    git(repo, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "second")
    work, logs, out = tmp_path / "work", tmp_path / "logs", tmp_path / "out.json"
    work.mkdir()
    # the clone of HEAD~1 holds the first marker, and the first clone fails
    command = ("grep -q first marker && echo '3 passed in 0.1s' && "
               "test \"$ZORVANE_FRESH_CLONE\" != \"${ZORVANE_FRESH_CLONE%-1}-1\"")
    status = fresh_clones.main(["-n", "2", "-j", "2", "--repo", str(repo), "--commit", "HEAD~1",
                                "--command", command, "--workdir", str(work),
                                "--logs", str(logs), "--json", str(out)])
    results = json.loads(out.read_text())["clones"]
    assert status == 1
    assert [(r["clone"], r["passed"]) for r in results] == [(1, False), (2, True)]
    assert results[1]["summary"] == ["3 passed in 0.1s"] and "log" not in results[1]
    assert results[0]["log"] == str(logs / "clone-1.log")
    assert "3 passed in 0.1s" in (logs / "clone-1.log").read_text()
    assert list(work.iterdir()) == [] and [p.name for p in logs.iterdir()] == ["clone-1.log"]


def test_the_peak_is_of_the_whole_tree_its_orphans_included(tmp_path):
    # A shell that leaves behind a child in a session of its own, holding
    # 200 MB until killed; the child's line to the shell is cut.
    hold = ("import os, sys, time; b = bytearray(200 << 20); b[::4096] = b'x' * len(b[::4096]); "
            "open(sys.argv[1] + '.tmp', 'w').write(str(os.getpid())); "
            "os.rename(sys.argv[1] + '.tmp', sys.argv[1]); time.sleep(3600)")
    ready = tmp_path / "ready"
    root = subprocess.Popen(["sh", "-c", f"setsid {sys.executable} -c \"{hold}\" {ready} &"],
                            env={"ZORVANE_FRESH_CLONE": "t", "PATH": "/usr/bin:/bin"})
    sampler = fresh_clones.Sampler(root.pid, "t", every=0.1)
    sampler.start()
    try:
        root.wait()
        for _ in range(HANG * 10):
            if ready.exists() and sampler.peak >= 200 << 20:
                break
            time.sleep(0.1)
    finally:
        sampler.stop()
        for _ in range(HANG * 10):
            if ready.exists():
                fresh_clones.kill_all([int(ready.read_text())])
                break
            time.sleep(0.1)
    assert sampler.peak >= 200 << 20
