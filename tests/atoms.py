"""Models with atoms, through the stand-in's hook, and what tests read of
them: coordinates, derivatives, the log."""
import ctypes
import math
import os

import pytest


def set_atoms(core, model, xyz):
    """Gives the model one atom (the CA of a residue of its own, numbered
    from 1) at each point of xyz."""
    hook = core.lib.zrvdev_model_set_atoms
    hook.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
    flat = [c for point in xyz for c in point]
    hook(int(model), len(xyz), (ctypes.c_float * max(len(flat), 1))(*flat))


def coordinate_arrays(z, model):
    """The model's x, y and z arrays."""
    cd = z.zrv_model_cd_get(model)
    return [getattr(z, f"zrv_coordinates_{c}_get")(cd) for c in "xyz"]


def derivatives(z, model):
    """The derivatives the core left in the model's dvx, dvy and dvz, by atom."""
    n = z.zrv_coordinates_natm_get(z.zrv_model_cd_get(model))
    dv = [getattr(z, f"zrv_model_dv{c}_get")(model) for c in "xyz"]
    return [tuple(z.zrv_float1_get(a, i) for a in dv) for i in range(n)]


def positions(z, model):
    n = z.zrv_coordinates_natm_get(z.zrv_model_cd_get(model))
    xyz = coordinate_arrays(z, model)
    return [tuple(z.zrv_float1_get(a, i) for a in xyz) for i in range(n)]


def distance(z, model, i, j):
    p = positions(z, model)
    return math.dist(p[i], p[j])


def harmonic(z, model, i, j, mean, stdev, form=1, group=0):
    """A restraint of one of the core's forms on the distance of two atoms."""
    return z.zrv_restraints_add(z.zrv_model_rsr_get(model), form, group, [1], [1], [2], [i, j],
                                [mean, stdev], False)


@pytest.fixture
def kept_log(z):
    """The core's log levels now, put back afterwards, when the log function
    is dropped too."""
    levels = {level: z.zrv_log_get(level) for level in (0, 1, 2)}
    yield levels
    for level, value in levels.items():
        z.zrv_log_set(level, value)
    # dropping the log function releases the callable: the interpreter lock stays held
    ctypes.PyDLL("libzorvane.so.11", mode=os.RTLD_NOLOAD).zrvdev_log_function_clear()


@pytest.fixture
def log_lines(z, kept_log):
    """The lines the core logs, with its output, notes and warnings on."""
    lines = []
    z.zrv_log_function_set(lambda text: lines.append(text.rstrip("\n")))
    for level in kept_log:
        z.zrv_log_set(level, 1)
    return lines


@pytest.fixture
def edat(z):
    handle = z.zrv_energy_data_new()
    yield handle
    z.zrv_energy_data_free(handle)
