"""The quick slices of the leak check and of valgrind that make test runs
(tests/module/test_proof_slices.py), and that make check-refleaks-quick and
check-valgrind-quick run alone:

    python tests/proof_slices.py refleaks|valgrind

The leak slice runs the bridges, errors and handles under the debug
interpreter against build/dbg, rebuilt first so that it is never older than
the sources, then the fuzzer's calls of the functions that run callers'
code there too (the debug interpreter asserts that no Python code runs with
an exception pending); the valgrind slice runs the errors and the file bridge's text
and error paths under memcheck against the dev build.  Both need Debian
packages (python3-dbg, valgrind) that make test installs as root; where
they cannot be had the slices are skipped, saying why.
"""
import os
import pathlib
import shlex
import shutil
import signal
import subprocess
import sys

import child_env
import cpus

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
# The builds of this interpreter, as the Makefile names them.
DEV = child_env.DEV_BUILD
DEV_STAGE = child_env.DEV_STAGE
DBG = pathlib.Path(os.environ.get("ZORVANE_DBG_BUILD") or ROOT / "build" / "dbg")
DBG_PYTHON = DBG / "venv" / "bin" / "python"
CMAKE = pathlib.Path(sys.executable).parent / "cmake"

REFLEAK_FILES = ["tests/module/test_callback_bridge.py", "tests/module/test_file_bridge.py",
                 "tests/module/test_errors.py", "tests/module/test_handles.py", "tests/module/test_refleak_check.py"]
# The functions whose calls run callers' code that calls back into the
# module: file functions, callbacks' registrations and the calls that run
# them, record frees.
FUZZ_DBG_FUNCTIONS = [
    "zrv_file_open_python", "zrv_file_read_buffer", "zrv_file_read_line",
    "zrv_file_read_contents", "zrv_file_write_buffer", "zrv_file_close",
    "zrv_libraries_read_libs", "zrv_libraries_serialize", "zrv_energy_term_new", "zrv_energy",
    "zrv_selection_objfunc", "zrv_md_optimize", "zrv_cg_optimize", "zrv_optimizer_action_new",
    "zrv_log_function_set", "zrv_user_simloc_new", "zrv_compare_structures",
    "zrv_feature_eval", "zrv_model_free", "zrv_energy_data_free",
]
VALGRIND_FILES = ["tests/module/test_errors.py", "tests/module/test_file_bridge.py"]
VALGRIND_SELECTION = ["-k", "text or error"]


def jobs():
    return cpus.usable()


def commands(name, workdir):
    """The commands of a slice, run one after another."""
    if name == "refleaks":
        return [[str(CMAKE), "--build", str(DBG)],
                [str(DBG_PYTHON), str(HERE / "refleak.py"), str(jobs()), "-q",
                 "--refleak-warmups=2", "--refleak-runs=3", *REFLEAK_FILES],
                [str(DBG_PYTHON), str(ROOT / "tools" / "fuzzing.py"), "--calls", "60", "--jobs",
                 str(min(jobs(), len(FUZZ_DBG_FUNCTIONS))), "--timeout", str(child_env.HANG),
                 "--json",
                 str(workdir / "fuzz.json"), "--only", *FUZZ_DBG_FUNCTIONS]]
    return [[sys.executable, str(HERE / "sanitizers" / "valgrind.py"), str(DEV_STAGE),
             str(workdir), str(min(jobs(), len(VALGRIND_FILES))), *VALGRIND_FILES, "--", *VALGRIND_SELECTION]]


def environment(name):
    if name == "refleaks":
        return child_env.child_environment(ZORVANE_STAGE=str(DBG / "stage" / "lib" / "python"))
    return child_env.child_environment()


def debug_version():
    """'3.X' of the debug build's interpreter, from its venv."""
    cfg = DBG / "venv" / "pyvenv.cfg"
    for line in cfg.read_text().splitlines() if cfg.exists() else []:
        key, _, value = line.partition("=")
        if key.strip() in ("version", "version_info"):
            return ".".join(value.strip().split(".")[:2])
    return None


def could_install(name):
    """Whether make test would have installed the packages and made the
    builds itself: as root with apt-get, and for the leak slice only where a
    debug interpreter of this version is at hand (Debian's python3-dbg is of
    the system's own Python alone)."""
    if os.geteuid() != 0 or shutil.which("apt-get") is None:
        return False
    version = "%d.%d" % sys.version_info[:2]
    return name != "refleaks" or shutil.which(f"python{version}-dbg") is not None \
        or system_python_version() == version


def system_python_version():
    """'3.X' of the system's python3, whose debug build Debian packages."""
    try:
        out = subprocess.run(["/usr/bin/python3", "-c", "import sys; print('%d.%d' % "
                              "sys.version_info[:2])"], capture_output=True, text=True)
    except OSError:
        return None
    return out.stdout.strip() or None


def missing(name):
    """What the slice lacks, or None."""
    if name == "refleaks":
        version = "%d.%d" % sys.version_info[:2]
        if not DBG_PYTHON.exists() or not (DBG / "build.ninja").exists():
            return (f"the debug build of Python {version} (make build-dbg, with a debug "
                    f"interpreter python{version}-dbg; Debian packages one for its own "
                    "Python alone)")
        if debug_version() != version:
            return (f"a debug build of Python {version}: {DBG} is of Python {debug_version()}")
        return None
    return None if shutil.which("valgrind") else "valgrind (Debian's package)"


def startable(name, stage):
    """Whether the slice can run beside a suite run against that stage: it
    checks the dev build, not one a proof run names."""
    return stage.resolve() == DEV_STAGE.resolve() and missing(name) is None


class Running:
    """Commands run one after another in the background while the rest of
    the suite runs, in a process group of their own, so that stopping them
    stops every process they started; their output goes to a file of the
    test session's temporary directory."""

    def __init__(self, commands, workdir, env):
        workdir.mkdir(parents=True, exist_ok=True)
        self.output = workdir / "output.txt"
        script = " && ".join(shlex.join(c) for c in commands)
        with open(self.output, "w") as out:
            self.proc = subprocess.Popen(["sh", "-c", script], cwd=ROOT, env=env,
                                         stdout=out, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, start_new_session=True)

    @classmethod
    def slice(cls, name, workdir):
        return cls(commands(name, workdir), workdir, environment(name))

    # A slice takes minutes, more on a small loaded machine: only a hang
    # takes this long.
    CEILING = 2 * child_env.HANG

    def wait(self):
        """(exit status, output); a slice still running at the ceiling is
        stopped, and its status is None."""
        try:
            status = self.proc.wait(timeout=self.CEILING)
        except subprocess.TimeoutExpired:
            self.stop()
            return None, self.output.read_text(errors="replace") + \
                f"\nproof slice: stopped after {self.CEILING} s\n"
        return status, self.output.read_text(errors="replace")

    def stop(self):
        """Kills the whole group, whether or not its shell has ended: a
        shell's children may outlive it."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()


def main(argv):
    name = argv[0]
    lacking = missing(name)
    if lacking:
        sys.exit(f"proof slice {name}: missing {lacking}")
    workdir = DEV / f"{name}-quick"
    for command in commands(name, workdir):
        status = subprocess.run(command, cwd=ROOT, env=environment(name)).returncode
        if status:
            return status
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
