"""The stub file beside the module describes exactly the module's functions."""
import ast
import re
import subprocess
import sys

import pytest

from support import HANG, ROOT, STAGE, STUB, run_python


def stub_functions():
    tree = ast.parse(STUB.read_text())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_stub_and_module_name_the_same_functions(z):
    module = {n for n in dir(z) if callable(getattr(z, n)) and not isinstance(getattr(z, n), type)}
    assert set(stub_functions()) == module
    tree = ast.parse(STUB.read_text())
    classes = {node.name for node in tree.body if isinstance(node, ast.ClassDef)}
    handle_classes = {c for c in classes if c.endswith(("Handle", "Pointer"))}
    # a result class for each function whose result items differ in type
    returned = {ast.unparse(f.returns) for f in stub_functions().values()}
    result_classes = {c for c in classes if c.endswith("Result")}
    assert result_classes and result_classes <= returned
    assert classes - handle_classes - result_classes == {"SwigPyObject", "ZorvaneError", "FileFormatError",
                                        "StatisticsError", "SequenceMismatchError", "HasThis",
                                        "FileLike", "StrSequence"}
    # one stub-only class per record, descriptor and raw pointer of the type table
    table = (ROOT / "src" / "swig" / "runtime" / "type_table.h").read_text()
    kinds = [m for m in re.findall(r'\{"(_p_\w+)", "', table) if not m.startswith("_p_f_")]
    assert len(handle_classes) == len(kinds) and {"ModelHandle", "AlignmentHandle",
                                                  "Float1ArrayHandle", "IntPointer",
                                                  "CharPointerPointer"} <= handle_classes


def test_stub_parameters_are_the_keywords_the_module_takes():
    # every keyword row accepts exactly its stub parameters by name, and needs them all;
    # with None everywhere nothing may crash (conversion may refuse, the core may fail)
    out = run_python("""
import ast, pathlib, sys
import _zorvane as z
stage = pathlib.Path(z.__file__).parent
tree = ast.parse((stage / "_zorvane-stubs" / "__init__.pyi").read_text())
bad = []
checked = 0
for node in tree.body:
    if not isinstance(node, ast.FunctionDef) or not node.args.args:
        continue
    f = getattr(z, node.name)
    names = [a.arg for a in node.args.args]
    if node.args.posonlyargs:
        continue
    checked += 1
    try:
        f(**{n: None for n in names})
    except TypeError as e:
        if "keyword" in str(e) or "missing" in str(e):
            bad.append((node.name, str(e)))
    except Exception:
        pass
    try:
        f(*[None] * (len(names) - 1))
        bad.append((node.name, "accepted too few arguments"))
    except TypeError as e:
        if not str(e).startswith(node.name + "()"):
            bad.append((node.name, "too few: " + str(e)))
print(checked, bad)
""")
    checked, bad = out.split(" ", 1)
    assert int(checked) > 300 and bad.strip() == "[]"


@pytest.mark.parametrize("name, expected", [
    ("zrv_fullfn", "def zrv_fullfn(filename: str | None, dirs: Sequence[str] | str, "
                   "exts: Sequence[str] | str) -> str | None:"),
    ("zrv_start", "def zrv_start() -> None:"),
    ("zrv_alignment_next_insert",
     "def zrv_alignment_next_insert(aln: AlignmentHandle | HasThis[AlignmentHandle] | None, "
     "pos: int, minlength: int, maxlength: int, extension: int) -> list[int]:"),
    ("zrv_model_cd_get", "def zrv_model_cd_get(self: ModelHandle | HasThis[ModelHandle], /) "
                         "-> CoordinatesHandle:"),
    ("zrv_log_function_set", "def zrv_log_function_set(logfunc: LogFunction) -> None:"),
])
def test_stub_lines(name, expected):
    text = STUB.read_text().splitlines()
    assert expected in text


def test_the_stub_maker_writes_the_staged_stub_and_leaves_no_file_open(tmp_path):
    module = next(STAGE.glob("_zorvane*.so"))
    out = tmp_path / "_zorvane.pyi"
    proc = subprocess.run([sys.executable, "-X", "dev", "-W", "error::ResourceWarning",
                           str(ROOT / "src" / "make_stub.py"), str(module),
                           str(ROOT / "src" / "swig" / "runtime" / "type_table.h"), str(out)],
                          capture_output=True, text=True, timeout=HANG)
    assert proc.returncode == 0 and proc.stderr == "", proc.stderr
    assert out.read_text() == STUB.read_text()


def test_a_result_class_types_each_item_the_function_returns(z, core):
    # the stand-in's filled outputs, against the literal positions of the
    # result classes: as many items, each of its type
    tree = ast.parse(STUB.read_text())
    shapes = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef) and node.name.endswith("Result"):
            shapes[node.name] = [ast.unparse(f.returns) for f in node.body
                                 if isinstance(f, ast.FunctionDef) and f.name == "__getitem__"
                                 and "Literal" in ast.unparse((f.args.posonlyargs + f.args.args)[1].annotation)]
    fn = stub_functions()["zrv_model_orient"]
    assert ast.unparse(fn.returns) == "ModelOrientResult"
    core.fill_outputs("zrv_model_orient")
    result = z.zrv_model_orient(None)
    assert type(result) is list and len(result) == len(shapes["ModelOrientResult"]) == 2
    assert [f"tuple[{', '.join(['float'] * len(r))}]" for r in result] == \
        shapes["ModelOrientResult"]
    # a string output that may be NULL is one item, str | None
    assert shapes["FilePrepResult"] == ["str | None", "int"]
    assert len(shapes["SuperposeResult"]) == 11


def test_where_the_stub_wants_a_sequence_of_str_one_str_is_refused(z):
    # StrSequence admits no str, as the conversion of a fixed number of
    # strings refuses one; where any number is wanted, one str is one item
    line = next(ln for ln in STUB.read_text().splitlines() if ln.startswith("def zrv_model_read("))
    assert line.endswith("model_segment: StrSequence) -> None:")
    with pytest.raises(ValueError, match="Expected a sequence for model_segment"):
        z.zrv_model_read(None, None, None, None, "PDB", "FIRST:@")
    assert "dirs: Sequence[str] | str" in STUB.read_text()
