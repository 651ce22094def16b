"""Builds the module for other interpreters, and in a build that takes none of
the interpreter's internals, and runs the quick suite against each, and the
tour, whose output and written model must be those of the default build
(make test runs it beside the default interpreter's suite):

    python tests/other_pythons.py DEFAULT_PYTHON [--jobs N]

The interpreters are those named in PYTHONS (space-separated paths; none
for none), else
every pyenv CPython 3.10 to 3.13 (~/.pyenv/versions/3.1x.*/bin/python3),
less the default interpreter's version; one per version, the newest patch
release.  Each gets its own venv and build under build/pyX.Y; the public-API
build of the default interpreter goes under build/public-api-pyX.Y.  The builds run
one after another, each with the compile jobs the machine allows; each quick
suite starts as soon as its build is done, beside the next builds.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import child_env
import cpus

ROOT = pathlib.Path(__file__).resolve().parents[1]
TOUR = ROOT / "examples" / "tour.py"
DEFAULT_STAGE = pathlib.Path(os.environ.get("ZORVANE_DEV_BUILD") or ROOT / "build" / "dev") \
    / "stage" / "lib" / "python"
VERSIONS = ("3.10", "3.11", "3.12", "3.13")
PYENV_ROOT = pathlib.Path(os.environ.get("PYENV_ROOT") or pathlib.Path.home() / ".pyenv")


def version_of(python):
    """'3.X' of an interpreter, or None when it does not run."""
    try:
        out = subprocess.run([python, "-c", "import sys; print('%d.%d.%d' % sys.version_info[:3])"],
                             capture_output=True, text=True, timeout=child_env.HANG)
    except OSError:
        return None
    return out.stdout.strip() if out.returncode == 0 else None


def tour(python, stage):
    """(exit status, output, the model it wrote) of the tour run by python
    against stage, in a directory of its own."""
    with tempfile.TemporaryDirectory(prefix="zrv-tour-") as work:
        out = pathlib.Path(work) / "out"
        env = child_env.child_environment(PYTHONPATH=str(stage))
        proc = subprocess.run([str(python), str(TOUR), "--out", str(out)], cwd=work, env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=child_env.HANG)
        written = out / "tour-final.pdb"
        model = written.read_bytes() if written.exists() else None
        # the output names its directory, which differs from run to run; the
        # pictures at its end need matplotlib, which only some venvs have
        text = (proc.stdout + proc.stderr).replace(str(out), "OUT")
        lines = text.splitlines()
        pictures = [i for i, line in enumerate(lines) if line.startswith(("drew ", "no pictures"))]
        text = "\n".join(lines[:pictures[0]] if pictures else lines).rstrip()
        return proc.returncode, text, model


def release(version):
    return tuple(int(p) for p in version.split("."))


def interpreters(named, default_version, versions_dir=PYENV_ROOT / "versions"):
    """{'3.X': (path, '3.X.Y')} of the interpreters to build for: those named
    (a space-separated list, or none), else pyenv's, among 3.10 to 3.13, less the
    default's version; the newest release of each version."""
    if named.strip() == "none":
        return {}
    if named.strip():
        candidates = shlex.split(named)
    else:
        candidates = [str(p) for p in sorted(versions_dir.glob("3.1*/bin/python3"))
                      if re.fullmatch(r"3\.1[0-3]\.\d+", p.parents[1].name)]
    found = {}
    for path in candidates:
        full = version_of(path)
        if full is None:
            sys.exit(f"other_pythons: {path} does not run")
        minor = full.rsplit(".", 1)[0]
        if minor not in VERSIONS:
            sys.exit(f"other_pythons: {path} is Python {full}, not one of {', '.join(VERSIONS)}")
        if minor == default_version:
            continue
        if minor not in found or release(full) > release(found[minor][1]):
            found[minor] = (path, full)
    return dict(sorted(found.items(), key=lambda kv: release(kv[0])))


class Build:
    """One build of the module and the quick suite against it."""

    def __init__(self, name, python, label, options=()):
        self.name, self.python, self.label, self.options = name, python, label, list(options)
        self.dir = ROOT / "build" / name
        self.venv = self.dir / "venv"
        self.log = self.dir / "log.txt"

    @property
    def vpy(self):
        return self.venv / "bin" / "python"

    @property
    def stage(self):
        return self.dir / "stage" / "lib" / "python"

    def steps(self, jobs):
        ready = self.venv / ".ready"
        steps = []
        if not ready.exists() or ready.stat().st_mtime < (ROOT / "requirements.txt").stat().st_mtime:
            steps += [[self.python, "-m", "venv", str(self.venv)],
                      [str(self.vpy), "-m", "pip", "install", "-q", "-r",
                       str(ROOT / "requirements.txt")],
                      ["touch", str(ready)]]
        bindir = self.venv / "bin"
        steps += [[str(bindir / "cmake"), "-S", str(ROOT), "-B", str(self.dir), "-G", "Ninja",
                   f"-DCMAKE_MAKE_PROGRAM={bindir / 'ninja'}", "-DZORVANE_BUILD_TESTS=ON",
                   "-DZORVANE_FIND_CORE=OFF", "-DZORVANE_STANDIN_HOOKS=ON",
                   "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                   "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={self.vpy}",
                   *self.options],
                  [str(bindir / "cmake"), "--build", str(self.dir), "--parallel", str(jobs)]]
        return steps

    def environment(self):
        # This build is the dev build of its run; it has no debug build.  Its
        # bytecode is its own: suites side by side share no writable directory.
        env = child_env.child_environment(ZORVANE_STAGE=str(self.stage),
                                          ZORVANE_DEV_BUILD=str(self.dir),
                                          ZORVANE_DBG_BUILD=str(self.dir / "dbg"),
                                          PYTHONPYCACHEPREFIX=str(self.dir / "pycache"))
        for name in ("ZORVANE_CORE_LIBRARY", "ZORVANE_CORE_INCLUDE_DIR"):
            env.pop(name, None)
        return env

    def build(self, jobs):
        self.dir.mkdir(parents=True, exist_ok=True)
        with open(self.log, "w") as out:
            for step in self.steps(jobs):
                out.write("$ " + shlex.join(step) + "\n")
                out.flush()
                if subprocess.run(step, cwd=ROOT, env=self.environment(), stdout=out,
                                  stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL).returncode:
                    return False
        return True

    def quick_suite(self):
        """(passed, last line of pytest's output)."""
        # pytest's cache and the tests' temporary directories of this suite alone
        scratch = tempfile.mkdtemp(prefix=f"zrv-{self.name}-")
        with open(self.log, "a") as out:
            out.write("$ pytest -q tests\n")
            out.flush()
            try:
                proc = subprocess.run([str(self.vpy), "-m", "pytest", "-q", "-rs",
                                       "-o", f"cache_dir={self.dir / 'pytest-cache'}",
                                       f"--basetemp={scratch}/tmp", "tests"],
                                      cwd=ROOT, env=self.environment(),
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      stdin=subprocess.DEVNULL, text=True)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
            out.write(proc.stdout)
        lines = proc.stdout.strip().splitlines() or ["(no output)"]
        return proc.returncode == 0, lines[-1]


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("default_python")
    parser.add_argument("--jobs", type=int, default=cpus.usable(),
                        help="compile jobs of each build")
    args = parser.parse_args(argv)
    # Started in the background by make, this process ignores SIGINT, and so
    # would every suite it runs (the harness's tests interrupt themselves);
    # a handler of its own is reset to the default in each child.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    default_full = version_of(args.default_python)
    if default_full is None:
        sys.exit(f"other_pythons: {args.default_python} does not run")
    default = default_full.rsplit(".", 1)[0]
    builds = [Build(f"py{minor}", path, f"CPython {full}")
              for minor, (path, full) in interpreters(os.environ.get("PYTHONS", ""),
                                                      default).items()]
    builds.append(Build(f"public-api-py{default}", args.default_python,
                        f"CPython {default_full}, public API only",
                        ["-DZORVANE_PUBLIC_API_ONLY=ON"]))
    reference = tour(args.default_python, DEFAULT_STAGE)
    if reference[0] != 0:
        sys.exit(f"other_pythons: the tour failed against {DEFAULT_STAGE}:\n{reference[1]}")
    print("other_pythons: " + "; ".join(f"{b.label} in build/{b.name}" for b in builds),
          flush=True)
    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(len(builds)) as pool:
        suites = []
        for b in builds:
            began = time.monotonic()
            if not b.build(args.jobs):
                print(f"other_pythons: {b.label}: the build failed, see {b.log}", flush=True)
                failed.append(b)
                continue
            print(f"other_pythons: {b.label}: built ({time.monotonic() - began:.0f} s)", flush=True)
            suites.append((b, time.monotonic(), pool.submit(b.quick_suite)))
        for b, began, suite in suites:
            ok, tail = suite.result()
            same_tour = tour(b.vpy, b.stage) == reference
            print(f"other_pythons: {b.label}: quick suite {'passed' if ok else 'FAILED'}: {tail}"
                  + ("" if ok else f" (see {b.log})") + "; the tour's output and model "
                  + ("identical to the default's" if same_tour else "DIFFER from the default's"),
                  flush=True)
            if not ok or not same_tour:
                failed.append(b)
    print(f"other_pythons: {len(builds)} build(s) in {time.monotonic() - start:.0f} s, "
          f"{len(failed)} failed", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
