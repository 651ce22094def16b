"""A row that does not match its core function's header does not compile.

Each case is compiled with the flags the build used for the wrapper tables;
one correct row in the same setting shows that the others fail for the slip
they carry, not for the setting."""
import json
import shlex
import subprocess

import pytest

from support import HANG, ROOT, STAGE

# The flags of the build under test, for its interpreter's headers.
COMMANDS = STAGE.parents[2] / "compile_commands.json"

PRELUDE = """\
#include "method_table.h"
using namespace zrv::rows;
namespace {
template <zrv::fixed_string Kw> struct int_member : int_<Kw> {
  static PyObject *read(const int &m) { return PyLong_FromLong(m); }
};
}
const zrv::rows::table t = {
"""

HEADER_SLIP = "the row's keywords or kinds differ from the core function in include/"
LENGTH_SLIP = "the row's fixed array lengths differ from the core function in include/"

CASES = {
    "correct": (
        'ZRV_ROW(zrv_sequence_db_restype_get, none, returns_int, '
        'handle<"wnd", const zrv_sequence_db_window>, int_<"seq">, int_<"indx">)', None),
    "two int arguments swapped": (
        'ZRV_ROW(zrv_sequence_db_restype_get, none, returns_int, '
        'handle<"wnd", const zrv_sequence_db_window>, int_<"indx">, int_<"seq">)', HEADER_SLIP),
    "a keyword the header does not name": (
        'ZRV_ROW(zrv_profile_code_get, none, returns_kept_str, '
        'handle<"prf", const zrv_profile>, int_<"index">)', HEADER_SLIP),
    "an int where the header says gboolean": (
        'ZRV_ROW(zrv_sequence_db_read, E, returns_none, handle<"sdb", zrv_sequence_db>, '
        'handle<"libs", const zrv_libraries>, str<"chains_list">, str<"seq_database_file">, '
        'str<"seq_database_format">, int_<"clean_sequences">, ints_n<"minmax_db_seq_len", 2>)',
        HEADER_SLIP),
    "a fixed array of another length than the header's": (
        'ZRV_ROW(zrv_sequence_db_read, E, returns_none, handle<"sdb", zrv_sequence_db>, '
        'handle<"libs", const zrv_libraries>, str<"chains_list">, str<"seq_database_file">, '
        'str<"seq_database_format">, bool_<"clean_sequences">, ints_n<"minmax_db_seq_len", 3>)',
        LENGTH_SLIP),
    "a block of another number of entries than the header's": (
        'ZRV_ROW(zrv_model_read, E, returns_none, handle<"mdl", zrv_model>, '
        'handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>, '
        'handle<"fh", zrv_file>, str<"model_format">, fstrs_n<"model_segment", 1>)',
        LENGTH_SLIP),
    "an output buffer of another length than the header's": (
        'ZRV_ROW(zrv_model_orient, E, returns_none, handle<"mdl", zrv_model>, '
        'out_floats_n<3>, out_floats_n<3>)', LENGTH_SLIP),
    "a gboolean result read as an int": (
        'ZRV_ROW(zrv_file_exists, none, returns_int, str<"file">)', HEADER_SLIP),
    "a missing status": (
        'ZRV_ROW(zrv_sequence_db_close, none, returns_none, handle<"sdb", zrv_sequence_db>)',
        "the row's items do not expand to the core function's parameters"),
    "a positional-only flag written in a row": (
        'ZRV_ROW(zrv_end, P, returns_none)',
        "a row is positional-only exactly when it takes no Python argument"),
    "a member of another C type": (
        'ZRV_MEMBER_GET(optimizer, init_e, int_member<"v">)',
        "the member's C type does not match the accessor's kind"),
    "a record setter's field of another C type": (
        'record_setter<"zrv_energy_data_set", handle<"ene", zrv_energy_data>, '
        'field<&zrv_energy_data::contact_shell, int_<"contact_shell">>>::make()',
        "the member's C type does not match the accessor's kind"),
    "a member the record does not have": (
        'ZRV_MEMBER_GET(optimizer, init_ee, int_member<"v">)',
        "is not a member of"),
}


def wrapper_compile_command(commands=COMMANDS):
    if not commands.exists():
        pytest.skip("the build kept no compile commands")
    for entry in json.loads(commands.read_text()):
        if entry["file"].endswith("swig/wrappers/profiles.cpp"):
            return entry
    raise AssertionError("no compile command for the wrapper tables")


def assert_slips_do_not_compile(tmp_path, commands=COMMANDS):
    """Each case compiled as the build of `commands` compiled the wrapper
    tables: the correct row compiles, each slip fails for its reason."""
    entry = wrapper_compile_command(commands)
    base = shlex.split(entry["command"])
    # Drop the output, dependency and source arguments; keep flags and paths.
    flags, skip = [], False
    for arg in base[1:]:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-c"):
            skip = True
        elif arg != "-MD" and not arg.endswith(".cpp"):
            flags.append(arg)
    wrappers = str(ROOT / "src" / "swig" / "wrappers")
    procs = {}
    for name, (row, _) in CASES.items():
        source = tmp_path / (name.replace(" ", "_") + ".cpp")
        source.write_text(PRELUDE + row + "};\n")
        procs[name] = subprocess.Popen(
            [base[0], *flags, "-I", wrappers, "-fsyntax-only", str(source)],
            cwd=entry["directory"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for name, (_, expected) in CASES.items():
        out, _ = procs[name].communicate(timeout=HANG)
        if expected is None:
            assert procs[name].returncode == 0, out
        else:
            assert procs[name].returncode != 0, name
            assert expected in out, (name, out[-2000:])


def test_rows_that_differ_from_their_header_do_not_compile(tmp_path):
    assert_slips_do_not_compile(tmp_path)
