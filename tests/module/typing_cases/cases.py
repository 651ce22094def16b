"""Checked by mypy --strict and pyright against the installed stub, never
run. Each line marked as an expected error must be reported by both checkers,
and no other line may be."""
from __future__ import annotations

import io
from typing import Any, Sequence, assert_type

import _zorvane as z
from _zorvane import (AlignmentHandle, CoordinatesHandle, FileHandle, Float1ArrayHandle,
                      LibrariesHandle, ModelHandle)


class Proxy:
    """An object that carries a model handle in `this`."""

    def __init__(self, this: ModelHandle) -> None:
        self.this = this


def handles(libs: LibrariesHandle, mdl: ModelHandle, aln: AlignmentHandle) -> None:
    assert_type(z.zrv_model_new(None), ModelHandle | None)
    assert_type(z.zrv_alignment_new(None), AlignmentHandle | None)
    assert_type(z.zrv_model_cd_get(mdl), CoordinatesHandle)
    assert_type(z.zrv_coordinates_x_get(z.zrv_model_cd_get(mdl)), Float1ArrayHandle)
    assert_type(z.zrv_file_open_python(io.StringIO()), FileHandle)
    z.zrv_model_free(mdl)
    z.zrv_model_free(None)
    z.zrv_model_free(Proxy(mdl))
    z.zrv_alignment_free(aln)
    z.zrv_model_free(aln)  # expect-error: an alignment handle is not a model handle
    z.zrv_alignment_free(Proxy(mdl))  # expect-error: nor is a proxy of a model
    z.zrv_model_cd_get(None)  # expect-error: a getter needs a record
    z.zrv_libraries_rand_seed_set(libs, "seven")  # expect-error: a str for an int


def results(libs: LibrariesHandle, mdl: ModelHandle, mdl2: ModelHandle,
            aln: AlignmentHandle) -> float:
    everything = z.zrv_selection_all(mdl)
    assert_type(everything, tuple[int, ...])
    fit = z.zrv_superpose(mdl, mdl2, aln, libs, everything, "", "", 0.0, False, True, False, 3.5)
    assert_type(fit, z.SuperposeResult)
    assert_type(fit[3], tuple[float, float, float, float, float, float, float, float, float])
    assert_type(fit[-6], int)
    assert_type(fit[2:4], list[Any])
    assert_type(z.zrv_selection_com_get(mdl, everything), list[float])
    assert_type(z.zrv_fullfn("x", ["."], [""]), str | None)
    assert_type(z.zrv_random_number(libs), float)
    return fit[1]


def term(model: Any, deriv: bool, atoms: tuple[int, ...]) -> float:
    return 0.0


def term_with_derivatives(model: Any, deriv: bool,
                          atoms: tuple[int, ...]) -> tuple[float, list[float], list[float],
                                                           list[float]]:
    zeros = [0.0] * len(atoms)
    return 0.0, zeros, zeros, zeros


def callbacks(edat: z.EnergyDataHandle, opt: z.OptimizerHandle) -> None:
    sink: z.LogFunction = print
    z.zrv_log_function_set(sink)
    z.zrv_log_function_set(lambda text: None)
    z.zrv_energy_term_new(edat, 0, term, 6.0, 1)
    z.zrv_energy_term_new(edat, 0, term_with_derivatives, 6.0, 1)
    z.zrv_optimizer_action_new(opt, lambda optobj: None, 1, True, False)
    z.zrv_user_simloc_new(edat, lambda aln, ires, is1, is2: 1.0)
    assert_type(z.zrv_user_feature_new(lambda m, atoms: 1.0, lambda m, atoms, v: ([], [], []),
                                       lambda: False), int)
    z.zrv_energy_term_new(edat, 0, lambda model: 0.0, 6.0, 1)  # expect-error: one argument
    z.zrv_log_function_set(lambda: None)  # expect-error: a log function takes the text
    z.zrv_energy_term_new(edat, 0, text_term, 6.0, 1)  # expect-error: a str energy


def text_term(model: Any, deriv: bool, atoms: Sequence[int]) -> str:
    return "0"
