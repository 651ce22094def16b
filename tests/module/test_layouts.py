"""The records' header against the places its member lists give on x86-64:
a C file of assertions, worked out without the header, compiled against it."""
import ctypes
import shutil
import subprocess

import pytest

from support import ROOT
import record_layouts


def compile_assertions(include, tmp_path):
    """The compiler's (return code, messages) for the assertions against the
    headers in `include`."""
    cc = shutil.which("cc") or shutil.which("gcc")
    assert cc, "no C compiler on PATH"
    glib = subprocess.run(["pkg-config", "--cflags", "glib-2.0"], capture_output=True,
                          text=True, check=True).stdout.split()
    source = tmp_path / "layouts.c"
    source.write_text(record_layouts.assertions())
    proc = subprocess.run([cc, "-std=c11", "-c", "-o", str(tmp_path / "layouts.o"),
                           f"-I{include}", *glib, str(source)],
                          capture_output=True, text=True)
    return proc.returncode, proc.stderr


def test_every_record_of_the_header_has_its_places_and_types(tmp_path):
    code, messages = compile_assertions(ROOT / "include", tmp_path)
    assert code == 0, messages


# Edits of a scratch copy of the header that move or retype one member:
# (the lines as declared, the same lines edited, a member the compiler
# must then name).
BROKEN = [
    ("  struct zrv_float1_array x;\n  struct zrv_float1_array y;\n",
     "  struct zrv_float1_array y;\n  struct zrv_float1_array x;\n", "zrv_coordinates.x at"),
    ("  float seq_id;\n  float last_energy;\n",
     "  float last_energy;\n  float seq_id;\n", "zrv_model.seq_id at"),
    # same size and place, other type: only the type check sees it
    ("  gint64 nresdb;\n", "  int nresdb;\n", "zrv_sequence_db.nresdb is gint64"),
    ("  gboolean autang;\n", "  float autang;\n", "zrv_topology.autang is gboolean"),
    ("  char memrng[2][6][5];\n", "  char memrng[2][5][6];\n",
     "zrv_alnsequence.memrng is char[2][6][5]"),
]


@pytest.mark.parametrize("declared, edited, named", BROKEN, ids=[b[2] for b in BROKEN])
def test_a_moved_or_retyped_member_fails_to_compile(tmp_path, declared, edited, named):
    include = tmp_path / "include"
    shutil.copytree(ROOT / "include", include)
    header = include / "zrv_types.h"
    text = header.read_text()
    assert text.count(declared) == 1
    header.write_text(text.replace(declared, edited))
    code, messages = compile_assertions(include, tmp_path)
    assert code != 0
    assert named in messages


# ---- the ctypes structures built from the member lists -------------------------

@pytest.mark.parametrize("record", list(record_layouts.RECORDS))
def test_a_records_structure_puts_each_member_where_the_layout_does(record):
    offsets, size, _ = record_layouts.layout(record)
    made = record_layouts.structure(record)
    assert {name: getattr(made, name).offset for name, _ in made._fields_} == offsets
    assert ctypes.sizeof(made) == size


def test_a_structure_reads_members_of_their_c_types():
    data = record_layouts.structure("zrv_energy_data")()
    data.excl_local[3] = 7
    data.sphere_stdev = 0.5
    raw = bytes(data)
    at = record_layouts.offset_of
    assert raw[at("zrv_energy_data", "excl_local") + 12:][:4] == (7).to_bytes(4, "little")
    assert raw[at("zrv_energy_data", "sphere_stdev"):][:4] == bytes.fromhex("0000003f")
    vector = (ctypes.c_char_p * 2)(b"dir", None)
    io_data = record_layouts.structure("zrv_io_data")(atom_files_directory=vector)
    assert io_data.atom_files_directory[0] == b"dir"
