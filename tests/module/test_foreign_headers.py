"""The module built against headers that declare the same interface in
another team's style (tests/foreign_headers.py), linked against the
stand-in built without its test hooks: it builds and works, laid out as a
vendor lays out its headers (a guarded umbrella in a namespaced folder,
bare restrict and C's other spellings); a slip in a row still fails the build, and so do records
laid out otherwise, a function missing and a function of another C type,
each named. Configure chooses the headers to include and refuses those that
compile as C only, and a core of another soname or of none."""
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import pytest

import c_headers
import child_env
import elf_soname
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


# The vendor layout the whole module is built against: a guarded umbrella
# in a namespaced folder, bare restrict and C's other spellings; the build
# is given the folder holding the headers, so it must find the include root
# above it itself.
VENDOR_LAYOUT = {"umbrella": "guarded", "namespace": True, "c_spellings": True}


@pytest.fixture(scope="session")
def foreign(tmp_path_factory, standin):
    """The rewritten headers in the vendor layout (the folder holding them)
    and the module built against them, once a session."""
    root = tmp_path_factory.mktemp("foreign")
    headers = foreign_headers.rewrite(root / "include", **VENDOR_LAYOUT)
    module = root / "build"
    checked(configure(module, *against(headers, standin),
                      "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DZORVANE_BUILD_TESTS=ON"))
    # the stub too: the tests for any core read the module's functions from it
    checked(build(module, "_zorvane", "_zrvpeer", "zorvane_stub"))
    return headers, module


def rewritten(tmp_path, **changes):
    return foreign_headers.rewrite(tmp_path / "include", **changes)


# What the rewritten set must hold, so that each way of writing is tried:
# (the way, a pattern one of its files matches).
WAYS = [
    ("GLib's linkage macros", r"G_BEGIN_DECLS\n.*G_END_DECLS"),
    ('extern "C"', r'#ifdef __cplusplus\nextern "C" \{'),
    ("no linkage block", r'\n#include [<"][^>"]+[>"]\n__attribute__'),
    ("an export macro before", r"\nZRV_EXPORT \w"),
    ("an attribute macro after the parameters", r"\) G_GNUC_NO_INSTRUMENT;"),
    ("extern", r"\nextern \w"),
    ("parameters without names", r"zrv_file_check_errors\(struct zrv_file \*, int \*\)"),
    ("parameters named otherwise", r"\* arg0,"),
    ("const after the type", r"char const \*"),
    ("comments inside a prototype", r"/\* the call \*/ zrv_\w+ \(\n    /\*"),
    ("typedef names for the records", r"\(ZrvModel \* (restrict )?\w+, "),
    ("a record's members of typedef names", r"\n  ZrvFloat1Array x;"),
    ("an unknown function", r"zrv_future_feature"),
    ("an umbrella that alone may be included",
     r'#define ZORVANE_H_INSIDE\n#include <zorvane/libzorvane-types.h>\n'),
    ("sub-headers refusing to be included directly",
     r'#pragma once\n#if !defined\(ZORVANE_H_INSIDE\)\n#error "Only <zorvane.h> can be included directly."'),
    ("includes naming the folder", r"\n#include <zorvane/libzorvane-types.h>\nG_BEGIN_DECLS"),
    ("bare restrict", r"\(ZrvFile \* restrict fh_0, int \* restrict ierr_1\)"),
    ("C11's other spellings", r"_Static_assert\(.*_Alignas\(16\).*_Noreturn.*_Bool.*_Thread_local"),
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


def test_the_tests_for_any_core_pass_against_the_module_built_against_them(foreign):
    """make test-core's run, against this build."""
    _, module = foreign
    proc = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-m", "anycore",
         str(ROOT / "tests")],
        env=child_env.child_environment(ZORVANE_STAGE=str(module / MODULE_DIR)), cwd=ROOT,
        capture_output=True, text=True)
    assert proc.returncode == 0, proc.stdout[-4000:] + proc.stderr[-2000:]
    assert re.search(r"\b[1-9]\d* passed", proc.stdout) and " failed" not in proc.stdout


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
    flat = " ".join(out.split())
    assert f"do not declare 2 of the functions the module calls: {', '.join(dropped)}" in flat, \
        out[-3000:]
    assert f"(including {', '.join(sorted(foreign_headers.PARTS))}; where another header" in flat


def test_a_function_of_another_c_type_fails_the_build_naming_the_row(tmp_path, standin):
    headers = rewritten(tmp_path, retype={"zrv_file_exists": "int"})
    checked(configure(tmp_path / "build", *against(headers, standin)))
    code, out = build(tmp_path / "build", "src/CMakeFiles/_zorvane.dir/swig/wrappers/startup.cpp.o")
    assert code != 0
    assert "the row's items do not expand to the core function's parameters" in out
    assert re.search(r"row<[^\n]*zrv_file_exists\b", out), out[-3000:]


def configured(tmp_path, standin, give, options=()):
    """Configure's output for the core headers `give` of the stand-in."""
    return checked(configure(tmp_path / "build", *against(give, standin), *options))


def included(out):
    """The headers configure says it includes, and of which folder."""
    m = re.search(r"Zorvane core headers: including (.*?) of (\S+) \(include directories ([^)]*)\)",
                  " ".join(out.split()))
    assert m, out[-3000:]
    return m.group(1).split(", "), pathlib.Path(m.group(2)), m.group(3).split(";")


PARTS_INCLUDED = sorted(foreign_headers.PARTS)
# Vendor layouts beside the one the whole module is built against:
# (the layout, rewrite's options, give the include root rather than the
# folder, configure's options, the headers included, the include directories
# as (the root, the folder)). Configure compiles the headers as C and as
# C++; the layout assertions and one wrapper source with the rows of the
# file functions are compiled against them.
LAYOUTS = [
    ("namespaced folder, given the include root", {"namespace": True}, True, (),
     PARTS_INCLUDED, ["root"]),
    ("namespaced folder, given the folder", {"namespace": True}, False, (),
     PARTS_INCLUDED, ["folder", "root"]),
    ("umbrella with a subdirectory", {"umbrella": "subdir"}, False, (),
     [foreign_headers.UMBRELLA], ["folder"]),
    ("guarded umbrella, named", {"umbrella": "guarded"}, False,
     ("-DZORVANE_CORE_HEADER=" + foreign_headers.UMBRELLA,), [foreign_headers.UMBRELLA], ["folder"]),
    ("bare restrict and C's other spellings", {"c_spellings": True}, False, (), PARTS_INCLUDED,
     ["folder"]),
]


@pytest.mark.parametrize("layout, options, give_root, cmake_options, headers, dirs", LAYOUTS,
                         ids=[c[0] for c in LAYOUTS])
def test_vendor_layouts_build(tmp_path, standin, layout, options, give_root, cmake_options,
                              headers, dirs):
    root = tmp_path / "include"
    folder = foreign_headers.rewrite(root, **options)
    out = configured(tmp_path, standin, root if give_root else folder, cmake_options)
    names, chose, include_dirs = included(out)
    assert (sorted(names), chose) == (sorted(headers), folder.resolve())
    assert include_dirs == [str({"root": root, "folder": folder}[d].resolve()) for d in dirs]
    checked(build(tmp_path / "build", "src/CMakeFiles/_zorvane.dir/generated/zrv_layouts.c.o",
                  "src/CMakeFiles/_zorvane.dir/swig/bridges/file_bridge.cpp.o"))


def line_of(path, text):
    return next(n for n, line in enumerate(path.read_text().splitlines(), 1) if text in line)


def test_headers_that_compile_as_c_only_are_refused_at_configure_naming_the_place(tmp_path,
                                                                                   standin):
    headers = rewritten(tmp_path, c_only=True)
    code, out = configure(tmp_path / "build", *against(headers, standin))
    types = (headers / foreign_headers.TYPES).resolve()
    where = line_of(types, "zrv_helper_ints")
    assert code != 0
    assert (f"The core headers {headers.resolve()} are written for C only: {types} line {where} "
            "does not compile as C++") in " ".join(out.split()), out[-3000:]
    assert f"{types}:{where}:" in out and "invalid conversion" in out


def test_a_sub_header_named_for_a_guarded_umbrella_stops_configure_with_the_hint(tmp_path,
                                                                                 standin):
    headers = rewritten(tmp_path, umbrella="guarded")
    code, out = configure(tmp_path / "build", *against(headers, standin),
                          "-DZORVANE_CORE_HEADER=" + foreign_headers.PARTS[0])
    flat = " ".join(out.split())
    assert code != 0
    assert 'Only <zorvane.h> can be included directly.' in flat
    assert "name that one in ZORVANE_CORE_HEADER" in flat, out[-3000:]


# Trees of headers and what the build includes of them: (the case, files
# and their text, the directory given, ZORVANE_CORE_HEADER, the folder
# chosen, the include directories, the headers included, or the message
# refusing).
TREES = [
    ("none includes another", {"a.h": "", "b.h": ""}, ".", None, ".", ["."], ["a.h", "b.h"]),
    ("one includes the others", {"u.h": '#include "a.h"\n#include "b.h"\n', "a.h": "",
                                 "b.h": '#include "a.h"\n'}, ".", None, ".", ["."], ["u.h"]),
    ("a conditional include counts", {"v/u.h": "#ifdef X\n# include <v/a.h>\n#endif\n",
                                      "v/a.h": ""}, "v", None, "v", ["v", "."], ["u.h"]),
    ("a byte-order mark, CRLF and Latin-1",
     {"u.h": '\ufeff#include "a.h"\r\n/* caf\xe9 */\r\n', "a.h": ""}, ".", None, ".", ["."],
     ["u.h"]),
    ("a cycle has no root", {"a.h": '#include "b.h"\n', "b.h": '#include "a.h"\n'}, ".", None,
     ".", ["."], ["a.h", "b.h"]),
    ("one folder below the root", {"ns/a.h": "#include <ns/b.h>\n", "ns/b.h": ""}, ".", None,
     "ns", ["."], ["a.h"]),
    ("the root, the folder's headers named without it",
     {"ns/top.h": "#include <a.h>\n", "ns/a.h": ""}, ".", None, "ns", [".", "ns"], ["top.h"]),
    ("the header named in the root", {"ns/u.h": "", "ns/a.h": ""}, ".", "ns/u.h", "ns", ["."],
     ["u.h"]),
    ("the header named in the folder", {"u.h": "", "a.h": ""}, ".", "u.h", ".", ["."], ["u.h"]),
    ("two folders below the root", {"x/a.h": "", "y/b.h": ""}, ".", None, None, None,
     "hold headers in several folders (x, y): name the one in ZORVANE_CORE_INCLUDE_DIR, "
     "or the header to include in ZORVANE_CORE_HEADER"),
    ("no headers", {"readme.txt": ""}, ".", None, None, None, "No headers (*.h) in the core headers"),
    ("a header named that is not there", {"a.h": ""}, ".", "zorvane.h", None, None,
     "ZORVANE_CORE_HEADER zorvane.h is no header of"),
]


@pytest.mark.parametrize("case, files, given, header, folder, dirs, expected", TREES,
                         ids=[t[0] for t in TREES])
def test_the_headers_included_of_a_tree(tmp_path, case, files, given, header, folder, dirs,
                                        expected):
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        # UTF-8 but for the Latin-1 bytes of é
        (tmp_path / name).write_bytes(text.replace("\xe9", "\udce9").encode(
            "utf-8", "surrogateescape"))
    root = tmp_path.resolve()
    if isinstance(expected, str):
        with pytest.raises(c_headers.HeaderSetError, match=re.escape(expected)):
            c_headers.core_header_set(root / given, header)
        return
    got = c_headers.core_header_set(root / given, header)
    assert got == ((root / folder).resolve(), [(root / d).resolve() for d in dirs],
                   [(root / folder / h).resolve() for h in expected])


CC = shutil.which("cc") or shutil.which("gcc")


def stub_library(path, soname=None):
    """A shared library with one function and the soname given, or none."""
    path.parent.mkdir(parents=True, exist_ok=True)
    source = path.parent / "stub.c"
    source.write_text("int zrv_stub(void) { return 0; }\n")
    flags = [f"-Wl,-soname,{soname}"] if soname else []
    subprocess.run([CC, "-shared", "-fPIC", *flags, str(source), "-o", str(path)], check=True)
    return path


def test_the_soname_reader(tmp_path, standin):
    assert elf_soname.soname(standin) == "libzorvane.so.11"
    assert elf_soname.soname(stub_library(tmp_path / "a" / "libx.so", "libother.so.3")) == \
        "libother.so.3"
    assert elf_soname.soname(stub_library(tmp_path / "b" / "libzorvane.so.11")) is None
    text = tmp_path / "not.so"
    text.write_text("INPUT(libzorvane.so.11)\n")
    with pytest.raises(elf_soname.NotELF):
        elf_soname.soname(text)


# Cores configure refuses by their soname: (the case, the library's file
# name, its soname, the message).
REFUSED_SONAMES = [
    ("another soname", "libzorvane.so.10", "libzorvane.so.10",
     "The core library {lib} is libzorvane.so.10 (its soname), not libzorvane.so.11: the module "
     "is written for the interface of libzorvane.so.11 and would ask the loader for "
     "libzorvane.so.10"),
    ("another soname under the right file name", "libzorvane.so.11", "libzorvane.so.10",
     "The core library {lib} is libzorvane.so.10 (its soname), not libzorvane.so.11"),
    ("no soname", "libzorvane.so.11", None,
     "The core library {lib} records no soname (DT_SONAME), so the module would ask the loader "
     "for it by the path it was linked from: build against a core that names itself "
     "libzorvane.so.11"),
]


@pytest.mark.parametrize("case, name, soname, message", REFUSED_SONAMES,
                         ids=[c[0] for c in REFUSED_SONAMES])
def test_a_core_of_another_soname_is_refused_at_configure(tmp_path, case, name, soname, message):
    lib = stub_library(tmp_path / "lib" / name, soname)
    code, out = configure(tmp_path / "build", f"-DZORVANE_CORE_LIBRARY={lib}")
    assert code != 0
    assert message.format(lib=lib) in " ".join(out.split()), out[-3000:]


def test_make_test_core_with_a_core_of_another_soname_stops_with_the_message(tmp_path):
    lib = stub_library(tmp_path / "lib" / "libzorvane.so.10", "libzorvane.so.10")
    proc = subprocess.run(["make", "--no-print-directory", "-C", str(ROOT), "test-core",
                           f"CORE={lib}", f"TEST_CORE_BUILD={tmp_path / 'build'}"],
                          env=child_env.child_environment(), capture_output=True, text=True)
    out = " ".join((proc.stdout + proc.stderr).split())
    assert proc.returncode != 0
    assert f"The core library {lib} is libzorvane.so.10 (its soname), not libzorvane.so.11" in out
    assert "-m anycore" not in out and "support.py" not in out, out[-3000:]


def test_an_unversioned_name_of_the_right_soname_is_taken(tmp_path, standin):
    """Named libzorvane.so, it is taken by its soname; where nothing of that
    name lies beside it, configure says the module will not find it."""
    alone = tmp_path / "alone" / "libzorvane.so"
    beside = tmp_path / "beside" / "libzorvane.so"
    for link in alone, beside:
        link.parent.mkdir()
        link.symlink_to(standin)
    (beside.parent / "libzorvane.so.11").symlink_to(standin)
    for link, warned in (alone, True), (beside, False):
        code, out = configure(tmp_path / f"build-{link.parent.name}",
                              f"-DZORVANE_CORE_LIBRARY={link}")
        flat = " ".join(out.split())
        assert code == 0, out[-3000:]
        assert f"Zorvane core: building against {link}" in flat
        assert (f"the module will look for libzorvane.so.11 in its run path {link.parent}, "
                "which holds no file of that name" in flat) == warned, out[-3000:]
