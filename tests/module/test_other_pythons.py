"""make test finds the other interpreters to build for: pyenv's CPython 3.10
to 3.13, or those named, one per version, never the default's version."""
import pytest

import other_pythons


def fake_python(path, version):
    """An executable that answers the version question as that interpreter."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"#!/bin/sh\necho {version}\n")
    path.chmod(0o755)
    return str(path)


PYENV = ["3.9.18", "3.10.9", "3.10.13", "3.11.7", "3.12.1", "3.13.0", "3.14.0", "2.7.18"]


@pytest.mark.parametrize("default, expect", [
    ("3.11", {"3.10": "3.10.13", "3.12": "3.12.1", "3.13": "3.13.0"}),
    ("3.13", {"3.10": "3.10.13", "3.11": "3.11.7", "3.12": "3.12.1"}),
    ("3.9", {"3.10": "3.10.13", "3.11": "3.11.7", "3.12": "3.12.1", "3.13": "3.13.0"}),
])
def test_pyenv_versions_newest_release_of_each_less_the_default(tmp_path, default, expect):
    for v in PYENV:
        fake_python(tmp_path / v / "bin" / "python3", v)
    found = other_pythons.interpreters("", default, tmp_path)
    assert {k: full for k, (_, full) in found.items()} == expect
    assert all(path == str(tmp_path / full / "bin" / "python3")
               for path, full in found.values())


def test_named_interpreters_replace_pyenvs(tmp_path):
    fake_python(tmp_path / "pyenv" / "3.12.1" / "bin" / "python3", "3.12.1")
    a = fake_python(tmp_path / "a", "3.13.1")
    b = fake_python(tmp_path / "b", "3.11.2")
    found = other_pythons.interpreters(f"{a} {b}", "3.11", tmp_path / "pyenv")
    assert found == {"3.13": (a, "3.13.1")}
    assert other_pythons.interpreters("none", "3.11", tmp_path / "pyenv") == {}


@pytest.mark.parametrize("version", ["3.9.18", "3.14.0"])
def test_a_named_interpreter_outside_the_range_stops_the_run(tmp_path, version):
    named = fake_python(tmp_path / "py", version)
    with pytest.raises(SystemExit, match=f"is Python {version}, not one of 3.10, 3.11"):
        other_pythons.interpreters(named, "3.11", tmp_path)
