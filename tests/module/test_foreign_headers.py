"""The module built against headers that declare the same interface in
another team's style (tests/foreign_headers.py), linked against the
stand-in built without its test hooks: it builds and works; a slip in a row
still fails the build, and so do records laid out otherwise, a function
missing and a function of another C type, each named."""
import json
import os
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import c_headers
import child_env
import foreign_headers
from bundled import bundled_core
from support import HANG, ROOT
from test_row_checks import assert_slips_do_not_compile

pytestmark = pytest.mark.foreign_headers

BIN = os.path.dirname(sys.executable)
CMAKE = shutil.which("cmake", path=BIN) or shutil.which("cmake")
NINJA = shutil.which("ninja", path=BIN) or shutil.which("ninja")
JOBS = "4"
MODULE_DIR = "stage/lib/python"
STANDIN = str(bundled_core(MODULE_DIR))


def configure(build, *options):
    """CMake's (return code, output) for this tree in `build`."""
    proc = subprocess.run(
        [CMAKE, "-S", str(ROOT), "-B", str(build), "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={NINJA}",
         f"-DPython_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release", *options],
        capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


def build(build_dir, *targets):
    proc = subprocess.run([NINJA, "-C", str(build_dir), "-j", JOBS, *targets],
                          capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


def checked(result):
    code, out = result
    assert code == 0, out[-4000:]
    return out


@pytest.fixture(scope="session")
def standin(tmp_path_factory):
    """The stand-in core without its zrvdev_* hooks."""
    where = tmp_path_factory.mktemp("standin-nohooks")
    checked(configure(where, "-DZORVANE_FIND_CORE=OFF", "-DZORVANE_STANDIN_HOOKS=OFF"))
    checked(build(where, "zorvane"))
    return where / STANDIN


def against(headers, standin):
    return ("-DZORVANE_CORE_LIBRARY=" + str(standin), "-DZORVANE_CORE_INCLUDE_DIR=" + str(headers))


@pytest.fixture(scope="session")
def foreign(tmp_path_factory, standin):
    """The rewritten headers and the module built against them, once a session."""
    root = tmp_path_factory.mktemp("foreign")
    headers = foreign_headers.rewrite(root / "include")
    module = root / "build"
    checked(configure(module, *against(headers, standin),
                      "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"))
    checked(build(module, "_zorvane"))
    return headers, module


def rewritten(tmp_path, **changes):
    return foreign_headers.rewrite(tmp_path / "include", **changes)


# What the rewritten set must hold, so that each way of writing is tried:
# (the way, a pattern one of its files matches).
WAYS = [
    ("GLib's linkage macros", r"G_BEGIN_DECLS\n.*G_END_DECLS"),
    ('extern "C"', r'#ifdef __cplusplus\nextern "C" \{'),
    ("no linkage block", r'#pragma once\n#include "[^"]+"\n__attribute__'),
    ("an export macro before", r"\nZRV_EXPORT \w"),
    ("an attribute macro after the parameters", r"\) G_GNUC_NO_INSTRUMENT;"),
    ("extern", r"\nextern \w"),
    ("parameters without names", r"zrv_file_check_errors\(struct zrv_file \*, int \*\)"),
    ("parameters named otherwise", r"\* arg0,"),
    ("const after the type", r"char const \*"),
    ("comments inside a prototype", r"/\* the call \*/ zrv_\w+ \(\n    /\*"),
    ("typedef names for the records", r"\(ZrvModel \* \w+, "),
    ("a record's members of typedef names", r"\n  ZrvFloat1Array x;"),
    ("an unknown function", r"zrv_future_feature"),
]


@pytest.mark.parametrize("way, pattern", WAYS, ids=[w[0] for w in WAYS])
def test_the_rewrite_writes_each_way(foreign, way, pattern):
    headers, _ = foreign
    texts = [p.read_text() for p in headers.glob("*.h")]
    assert any(re.search(pattern, t, re.S) for t in texts), way


def test_the_rewrite_declares_every_function_in_other_files_some_twice(foreign):
    headers, _ = foreign
    assert not {p.name for p in headers.glob("*.h")} & {p.name for p in
                                                       foreign_headers.CONTRACT.glob("*.h")}
    parts = [(headers / p).read_text() for p in foreign_headers.PARTS]
    functions = c_headers.parse(str(p) for p in foreign_headers.CONTRACT.rglob("*.h"))
    files = {fn: [len(re.findall(rf"\b{fn} ?\(", t)) for t in parts] for fn in functions}
    assert not [fn for fn, n in files.items() if sum(n) == 0]
    assert len([fn for fn, n in files.items() if sum(map(bool, n)) > 1]) == \
        foreign_headers.REDECLARED
    assert [fn for fn, n in files.items() if max(n) > 1], "none declared twice in one file"


def test_the_module_built_against_them_works(z, foreign):
    _, module = foreign
    out = subprocess.run(
        [sys.executable, "-c", textwrap.dedent("""
            import ctypes, json, os, _zorvane as z
            names = sorted(n for n in dir(z) if callable(getattr(z, n))
                           and not isinstance(getattr(z, n), type))
            core = ctypes.CDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD)
            try:
                z.zrv_file_exists(file=3)
            except TypeError as e:
                message = str(e)
            print(json.dumps({"names": names, "hooks": hasattr(core, "zrvdev_reset"),
                              "exists": z.zrv_file_exists(file="/no/such/file"),
                              "message": message}))
            """)],
        env=child_env.child_environment(PYTHONPATH=str(module / MODULE_DIR)),
        capture_output=True, text=True, timeout=HANG)
    assert out.returncode == 0, out.stderr
    got = json.loads(out.stdout)
    names = sorted(n for n in dir(z) if callable(getattr(z, n)) and not isinstance(getattr(z, n), type))
    assert got["names"] == names and len(names) == 583
    assert got["hooks"] is False
    assert got["exists"] is False
    assert got["message"] == "in method 'zrv_file_exists', argument 1 of type 'char const *'"


def test_a_slip_in_a_row_still_fails_the_build(foreign, tmp_path):
    _, module = foreign
    assert_slips_do_not_compile(tmp_path, module / "compile_commands.json")


def test_the_records_layout_is_compiled_into_the_module(foreign):
    _, module = foreign
    entries = json.loads((module / "compile_commands.json").read_text())
    assert any(e["file"].endswith("zrv_layouts.c") and "_zorvane.dir" in e["output"]
               for e in entries)


# A member moved or retyped in the rewritten records: (record, what is done,
# what the build's message must name).
LAYOUT_SLIPS = [
    ("two members swapped", lambda h: foreign_headers.swap_members(h, "zrv_coordinates", "x", "y"),
     "zrv_coordinates.x at"),
    ("a member of another type of the same size",
     lambda h: foreign_headers.retype_member(h, "zrv_sequence_db", "nresdb", "int"),
     "zrv_sequence_db.nresdb is gint64"),
]


@pytest.mark.parametrize("slip, edit, named", LAYOUT_SLIPS, ids=[s[0] for s in LAYOUT_SLIPS])
def test_records_laid_out_otherwise_fail_the_build_naming_the_member(tmp_path, standin, slip,
                                                                      edit, named):
    headers = rewritten(tmp_path)
    edit(headers)
    checked(configure(tmp_path / "build", *against(headers, standin)))
    code, out = build(tmp_path / "build", "src/CMakeFiles/_zorvane.dir/generated/zrv_layouts.c.o")
    assert code != 0
    assert named in out, out[-3000:]


def test_functions_the_headers_lack_stop_the_configuration_named(tmp_path, standin):
    headers = rewritten(tmp_path)
    part = headers / foreign_headers.PARTS[0]
    lines = part.read_text().splitlines(keepends=True)
    # past the functions the third part declares again
    first = 3 + foreign_headers.REDECLARED
    dropped = [re.search(r" (zrv_\w+)\(", line).group(1) for line in lines[first:first + 2]]
    part.write_text("".join(lines[:first] + lines[first + 2:]))
    code, out = configure(tmp_path / "build", *against(headers, standin))
    assert code != 0
    assert f"do not declare 2 of the functions the module calls: {', '.join(dropped)}" in \
        " ".join(out.split()), out[-3000:]


def test_a_function_of_another_c_type_fails_the_build_naming_the_row(tmp_path, standin):
    headers = rewritten(tmp_path, retype={"zrv_file_exists": "int"})
    checked(configure(tmp_path / "build", *against(headers, standin)))
    code, out = build(tmp_path / "build", "src/CMakeFiles/_zorvane.dir/swig/wrappers/startup.cpp.o")
    assert code != 0
    assert "the row's items do not expand to the core function's parameters" in out
    assert re.search(r"row<[^\n]*zrv_file_exists\b", out), out[-3000:]
