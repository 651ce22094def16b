"""The optimisers of the stand-in moving a model's atoms, through the module:
minima reached, records kept, actions run on their steps, failures leaving
the last accepted step, dynamics, and the state optimiser driven from
Python."""
import math

import pytest

from atoms import (coordinate_arrays, derivatives, distance, edat, harmonic,  # noqa: F401
                   kept_log, log_lines, positions, set_atoms)

SPAN = [0, 99999]
ZIGZAG = [(0, 0, 0), (3.1, 0.4, 0), (4.2, 3.9, 0.6), (7.9, 4.6, -0.3), (9.4, 1.2, 0.2)]
ALL = [0, 1, 2, 3, 4]


@pytest.fixture
def chain(z, core, model):
    """Five atoms whose four bonds want 3.8 apart and whose ends want no
    more than 8 apart: a minimum of energy 0, well away from the start."""
    set_atoms(core, model, ZIGZAG)
    for i in range(4):
        harmonic(z, model, i, i + 1, 3.8, 0.2)
    harmonic(z, model, 0, 4, 8.0, 0.5, form=3)
    return model


def energy_of(z, model, edat, sel=ALL):
    return z.zrv_energy(model, edat, None, sel, 0, 0, SPAN, "NO_REPORT", "", 0, [], [], [])[0]


class Optimizer:
    """An optimiser of a kind, its record, and one way to run it."""

    def __init__(self, z, kind, scriptobj=None):
        self.z, self.kind = z, kind
        self.scriptobj = scriptobj  # the record takes no reference of its own
        self.handle = getattr(z, f"zrv_{kind}_optimizer_new")(scriptobj)
        self.record = getattr(z, f"zrv_{kind}_optimizer_opt_get")(self.handle)

    def run(self, mdl, edat, sel=ALL, steps=200, shift=1e-4, libs=None, **md):
        z = self.z
        if self.kind == "cg":
            return z.zrv_cg_optimize(self.handle, mdl, edat, libs, sel, shift, steps, SPAN, "")
        if self.kind == "qn":
            return z.zrv_qn_optimize(self.handle, mdl, edat, libs, sel, shift,
                                     md.get("max_shift", 1.0), steps, SPAN, "")
        args = dict(init_velocities=True, temperature=0.0, md_time_step=1.0, cap_atom_shift=0.0,
                    equilibrate=0, md_return="FINAL")
        args.update(md)
        return z.zrv_md_optimize(self.handle, mdl, edat, libs, sel, args["init_velocities"],
                                 args["temperature"], args["md_time_step"],
                                 args["cap_atom_shift"], args["equilibrate"], steps, SPAN,
                                 args["md_return"], 0.0, 0.0, 0.0, "")

    def field(self, name):
        return getattr(self.z, f"zrv_optimizer_{name}_get")(self.record)

    def md_field(self, name):
        return getattr(self.z, f"zrv_md_optimizer_{name}_get")(self.handle)

    def act(self, action, skip=1, first=False, last=False):
        self.z.zrv_optimizer_action_new(self.record, action, skip, first, last)

    def free(self):
        getattr(self.z, f"zrv_{self.kind}_optimizer_free")(self.handle)


@pytest.fixture
def optimizer(z):
    made = []

    def make(kind, scriptobj=None):
        made.append(Optimizer(z, kind, scriptobj))
        return made[-1]

    yield make
    for opt in made:
        opt.free()


def bonds(z, model):
    return [distance(z, model, i, i + 1) for i in range(4)]


# ---- minimisers ---------------------------------------------------------------------

@pytest.mark.parametrize("kind", ["cg", "qn"])
def test_minimisers_reach_the_minimum_of_core_restraints(z, chain, edat, optimizer, kind):
    opt = optimizer(kind)
    before = energy_of(z, chain, edat)
    assert before > 5
    e = opt.run(chain, edat)
    assert e < 1e-4 and e == pytest.approx(energy_of(z, chain, edat), abs=1e-9)
    assert bonds(z, chain) == pytest.approx([3.8] * 4, abs=0.01)
    assert distance(z, chain, 0, 4) <= 8.01
    steps, funcs = opt.field("step"), opt.field("funcs")
    assert 1 <= steps < 200 and funcs > steps
    assert opt.field("init_e") == pytest.approx(before)
    assert opt.field("current_e") == pytest.approx(e, abs=1e-9)
    assert 0 <= opt.field("shiftavr") <= opt.field("shiftmax")


@pytest.mark.parametrize("method", ["cg", "qn", 1, 2])
def test_minimisers_reach_the_minimum_of_a_python_term(z, core, model, edat, optimizer, method):
    set_atoms(core, model, [(0, 0, 0), (5, 5, 5), (1, 1, 1)])
    xyz = coordinate_arrays(z, model)
    centres = {0: (1.0, -2.0, 0.5), 1: (2.0, 2.0, 2.0)}

    def bowls(mdl, deriv, atoms):  # each of atoms 0 and 1 in a bowl of its own
        d = {a: [z.zrv_float1_get(axis, a) - c for axis, c in zip(xyz, centres[a])]
             for a in centres}
        e = sum(k * v * v for a in d for k, v in zip((1, 2, 3), d[a]))
        if not deriv:
            return e
        return (e, *([2 * k * d[a][c] if a in d else 0.0 for a in atoms]
                     for c, k in enumerate((1, 2, 3))))

    z.zrv_energy_term_new(edat, 0, bowls, 6.0, 1)
    if isinstance(method, int):
        e = z.zrv_top_optimize(model, edat, None, [0, 1, 2], method, 0, 0.0, 1.0, 1e-5, 1.0, 0,
                               0, 200, SPAN, "FINAL", "")
    else:
        e = optimizer(method).run(model, edat, sel=[0, 1, 2], shift=1e-5)
    assert e < 1e-6
    p = positions(z, model)
    assert list(p[0]) + list(p[1]) == pytest.approx(list(centres[0]) + list(centres[1]),
                                                    abs=1e-3)
    assert p[2] == (1, 1, 1)  # no force on it: it stays


def test_the_largest_shift_of_a_quasi_newton_step_is_kept(z, chain, edat, optimizer):
    opt = optimizer("qn")
    shifts = []
    opt.act(lambda o: shifts.append(opt.field("shiftmax")))
    opt.run(chain, edat, max_shift=0.05)
    assert shifts and max(shifts) <= 0.05 + 1e-6


@pytest.mark.parametrize("kind", ["cg", "qn"])
def test_minimisers_stop_at_max_iterations_or_min_atom_shift(z, chain, edat, optimizer, kind):
    opt = optimizer(kind)
    start = positions(z, chain)
    assert opt.run(chain, edat, steps=0) == pytest.approx(energy_of(z, chain, edat))
    assert positions(z, chain) == start and opt.field("step") == 0
    opt.run(chain, edat, steps=2)
    assert opt.field("step") == 2
    opt.run(chain, edat, shift=1e3)  # any step moves less than that
    assert opt.field("step") == 1


def test_a_minimum_is_left_where_it_is(z, core, model, edat, optimizer):
    set_atoms(core, model, [(0, 0, 0), (3.8, 0, 0)])
    harmonic(z, model, 0, 1, 3.8, 0.2)
    placed = positions(z, model)
    for kind in ("cg", "qn"):
        opt = optimizer(kind)
        assert opt.run(model, edat, sel=[0, 1]) == 0.0
        assert positions(z, model) == placed and opt.field("step") == 0


# ---- actions ----------------------------------------------------------------------------------

@pytest.mark.parametrize("kind", ["cg", "qn", "md"])
@pytest.mark.parametrize("skip, first, last", [(1, False, False), (2, True, True), (3, False, True),
                                               (0, True, False), (7, True, True)])
def test_actions_run_on_their_steps_and_see_the_atoms_there(z, chain, edat, optimizer, kind,
                                                           skip, first, last):
    opt = optimizer(kind, scriptobj=f"the {kind} optimizer")
    seen = []

    def action(optobj):
        assert optobj == f"the {kind} optimizer"
        seen.append((opt.field("step"), opt.field("current_e"), energy_of(z, chain, edat)))

    opt.act(action, skip, first, last)
    opt.run(chain, edat, steps=12)
    ran = opt.field("step")
    assert ran == 12 if kind == "md" else 1 <= ran <= 12
    expected = [0] * first + [k for k in range(1, ran + 1) if skip and k % skip == 0] + \
        [ran] * last
    assert [s for s, _, _ in seen] == expected
    for _, current, now in seen:  # the record's energy is the atoms' energy then
        assert current == pytest.approx(now, rel=1e-5, abs=1e-6)


@pytest.mark.parametrize("kind", ["cg", "qn", "md"])
def test_a_term_that_raises_leaves_the_last_accepted_step(z, chain, edat, optimizer, kind):
    opt = optimizer(kind)
    accepted, calls = [], []
    error = KeyError("stop here")

    def term(mdl, deriv, atoms):
        calls.append(1)
        if len(calls) == 9:
            raise error
        return (0.0, *[[0.0] * len(atoms)] * 3)

    z.zrv_energy_term_new(edat, 0, term, 6.0, 1)
    opt.act(lambda o: accepted.append(positions(z, chain)), 1, True)
    with pytest.raises(KeyError) as e:
        opt.run(chain, edat, steps=100)
    assert e.value is error
    assert len(accepted) >= 2  # it failed after some steps
    assert positions(z, chain) == accepted[-1]


@pytest.mark.parametrize("kind", ["cg", "qn", "md"])
def test_an_action_that_raises_stops_the_optimizer(z, chain, edat, optimizer, kind):
    opt = optimizer(kind)
    at = []

    def action(optobj):
        at.append(positions(z, chain))
        if opt.field("step") == 2:
            raise RuntimeError("enough")

    opt.act(action)
    with pytest.raises(RuntimeError, match="^enough$"):
        opt.run(chain, edat, steps=50)
    assert len(at) == 2 and positions(z, chain) == at[-1] and opt.field("step") == 2


# ---- dynamics ----------------------------------------------------------------------------------

def test_dynamics_at_zero_kelvin_from_rest_leaves_a_minimum_in_place(z, core, model, edat,
                                                                     optimizer, libs):
    placed = [(0, 0, 0), (3.8, 0, 0), (3.8, 3.8, 0)]
    set_atoms(core, model, placed)
    placed = positions(z, model)  # as floats hold them
    harmonic(z, model, 0, 1, 3.8, 0.2)
    harmonic(z, model, 1, 2, 3.8, 0.2)
    opt = optimizer("md")
    assert opt.run(model, edat, sel=[0, 1, 2], steps=50, libs=libs, temperature=0.0) == 0.0
    assert positions(z, model) == placed
    assert opt.field("step") == 50 and opt.md_field("kinetic_e") == 0.0


def run_md(z, core, model, edat, optimizer, libs, seed, steps, **kw):
    set_atoms(core, model, ZIGZAG)
    z.zrv_libraries_rand_seed_set(libs, seed)
    return optimizer("md").run(model, edat, steps=steps, libs=libs, temperature=300.0, **kw)


def test_dynamics_start_from_the_seeded_random_state(z, chain, edat, optimizer, libs, core):
    opt = optimizer("md")
    z.zrv_libraries_rand_seed_set(libs, -777)
    opt.run(chain, edat, steps=0, libs=libs, temperature=300.0)
    assert opt.md_field("kinetic_temp") == pytest.approx(300.0, rel=1e-4)
    assert opt.md_field("temperature") == 300.0
    velocities = [z.zrv_float1_get(getattr(z, f"zrv_model_v{c}_get")(chain), i)
                  for c in "xyz" for i in range(5)]
    assert all(velocities)
    first = (run_md(z, core, chain, edat, optimizer, libs, -777, 30), positions(z, chain))
    again = (run_md(z, core, chain, edat, optimizer, libs, -777, 30), positions(z, chain))
    other = (run_md(z, core, chain, edat, optimizer, libs, -778, 30), positions(z, chain))
    assert first == again and other[1] != first[1]
    # ten steps, then ten more from the velocities left in the model, are twenty steps
    twenty = (run_md(z, core, chain, edat, optimizer, libs, -5, 20), positions(z, chain))
    run_md(z, core, chain, edat, optimizer, libs, -5, 10)
    z.zrv_libraries_rand_seed_set(libs, 999)
    resumed = optimizer("md").run(chain, edat, steps=10, libs=libs, temperature=300.0,
                                  init_velocities=False)
    assert (resumed, positions(z, chain)) == twenty


def test_dynamics_keep_the_total_energy(z, core, model, edat, optimizer, libs):
    set_atoms(core, model, ZIGZAG)
    for i in range(4):  # bonds at their minimum, so that the motion stays small
        harmonic(z, model, i, i + 1, distance(z, model, i, i + 1), 0.2)
    opt = optimizer("md")
    totals = []
    opt.act(lambda o: totals.append(opt.field("current_e") + opt.md_field("kinetic_e")), 1, True)
    z.zrv_libraries_rand_seed_set(libs, -31)
    opt.run(model, edat, steps=400, libs=libs, temperature=300.0, md_time_step=0.5)
    kinetic0 = totals[0] - opt.field("init_e")
    assert kinetic0 > 1
    assert max(abs(t - totals[0]) for t in totals) < 0.02 * kinetic0


def test_dynamics_return_the_final_or_the_lowest_energy(z, core, chain, edat, optimizer, libs):
    final = run_md(z, core, chain, edat, optimizer, libs, -9, 40)
    assert final == pytest.approx(energy_of(z, chain, edat), rel=1e-6)
    lowest = run_md(z, core, chain, edat, optimizer, libs, -9, 40, md_return="MINIMAL")
    opt = optimizer("md")
    z.zrv_libraries_rand_seed_set(libs, -9)
    set_atoms(core, chain, ZIGZAG)
    energies = []
    opt.act(lambda o: energies.append(opt.field("current_e")), 1, True)
    opt.run(chain, edat, steps=40, libs=libs, temperature=300.0, md_return="minimal")
    assert lowest == pytest.approx(min(energies)) == opt.md_field("min_e")
    assert energies.index(min(energies)) == opt.md_field("imdmin")
    assert energy_of(z, chain, edat) == pytest.approx(lowest, rel=1e-6)  # the atoms put back
    assert opt.md_field("max_e") == pytest.approx(max(energies))
    assert opt.md_field("aver_e") == pytest.approx(sum(energies) / len(energies), rel=1e-4)


def test_the_atom_shift_of_a_dynamics_step_is_capped(z, chain, edat, optimizer, libs):
    opt = optimizer("md")
    shifts = []
    opt.act(lambda o: shifts.append(opt.field("shiftmax")))
    z.zrv_libraries_rand_seed_set(libs, -2)
    opt.run(chain, edat, steps=30, libs=libs, temperature=300.0, md_time_step=4.0,
            cap_atom_shift=0.01)
    assert max(shifts) == pytest.approx(0.01, rel=1e-3)


# ---- the state optimiser ---------------------------------------------------------------------

def test_a_python_optimizer_drives_the_state_optimizer(z, chain, edat, optimizer):
    opt = optimizer("state", scriptobj="mine")
    steps = []
    opt.act(lambda o: steps.append((o, opt.field("step"))), 1, True, True)
    h = opt.handle
    sel = [4, 1, 2]
    z.zrv_state_optimizer_start(h, chain, None, edat, sel)
    start = energy_of(z, chain, edat, sel)
    assert opt.field("init_e") == pytest.approx(start) and steps == [("mine", 0)]
    state = list(z.zrv_state_optimizer_state_get(h))
    assert state == [c for i in sel for c in positions(z, chain)[i]]
    e, grad = z.zrv_state_optimizer_energy(h, edat, state, None)
    assert e == pytest.approx(z.zrv_selection_objfunc(chain, edat, None, sel, SPAN, []))
    assert list(grad) == pytest.approx([c for i in sel for c in derivatives(z, chain)[i]])
    assert z.zrv_state_optimizer_energy_only(h, edat, state, None) == pytest.approx(e)
    # steepest descent from Python, a step at a time
    for step in range(1, 301):
        trial = [s - 0.002 * g for s, g in zip(state, grad)]
        e_trial, g_trial = z.zrv_state_optimizer_energy(h, edat, trial, None)
        if e_trial < e:
            state, e, grad = trial, e_trial, g_trial
        z.zrv_state_optimizer_next_step(h)
    assert e < 0.01 * start
    assert opt.field("step") == 300 and steps[-1] == ("mine", 300)
    z.zrv_state_optimizer_state_set(h, edat, state)
    assert positions(z, chain)[4] == pytest.approx(tuple(state[:3]))
    assert z.zrv_state_optimizer_energy_only(h, edat, state, None) == pytest.approx(e)
    assert opt.field("current_e") == pytest.approx(e)
    z.zrv_state_optimizer_finish(h)
    assert steps[-1] == ("mine", 300) and len(steps) == 302


def test_the_state_moves_only_the_atoms_it_holds_and_says_how_far(z, chain, edat, optimizer):
    h = optimizer("state").handle
    z.zrv_state_optimizer_start(h, chain, None, edat, [1])
    before = positions(z, chain)
    z.zrv_state_optimizer_state_set(h, edat, [3.1, 0.4, 2.0])
    after = positions(z, chain)
    assert after[1] == pytest.approx((3.1, 0.4, 2.0)) and after[:1] + after[2:] == \
        before[:1] + before[2:]
    shift = z.zrv_optimizer_shiftmax_get(z.zrv_state_optimizer_opt_get(h))
    assert shift == pytest.approx(2.0)


def test_the_state_optimizer_refuses_what_does_not_fit(z, chain, edat, optimizer):
    h = optimizer("state").handle
    with pytest.raises(ValueError, match="zrv_state_optimizer_energy: the optimizer has not "
                                         "been started"):
        z.zrv_state_optimizer_energy(h, edat, [], None)
    with pytest.raises(IndexError, match="atom index 5 out of range for a model of 5 atoms"):
        z.zrv_state_optimizer_start(h, chain, None, edat, [0, 5])
    z.zrv_state_optimizer_start(h, chain, None, edat, [0, 1])
    with pytest.raises(ValueError, match="the state has 5 values, not 6"):
        z.zrv_state_optimizer_state_set(h, edat, [0.0] * 5)
    z.zrv_state_optimizer_finish(h)
    for call in (lambda: z.zrv_state_optimizer_next_step(h),
                 lambda: z.zrv_state_optimizer_finish(h)):
        with pytest.raises(ValueError, match="has not been started"):
            call()
    assert z.zrv_state_optimizer_state_get(h) == ()


# ---- choosing, refusing, reporting ------------------------------------------------------------

def test_the_top_level_optimizer_chooses_by_method(z, chain, edat, libs):
    args = dict(mdl=chain, edat=edat, libs=libs, sel1=ALL, init_velocities=1,
                temperature=0.0, md_time_step=1.0, min_atom_shift=1e-4, cap_atom_shift=1.0,
                trace_output=0, equilibrate=0, max_iterations=200, residue_span_range=SPAN,
                md_return="FINAL", output="")
    start = energy_of(z, chain, edat)
    assert z.zrv_top_optimize(optimization_method=3, **args) < start  # dynamics also go downhill
    assert z.zrv_top_optimize(optimization_method=1, **args) < 1e-3
    with pytest.raises(ValueError, match=r"optimization_method 4 is not 1 \(conjugate gradients\)"
                                         r", 2 \(quasi-Newton\) or 3 \(molecular dynamics\)"):
        z.zrv_top_optimize(optimization_method=4, **args)


@pytest.mark.parametrize("kind, change, error, message", [
    ("cg", dict(steps=-1), ValueError, "max_iterations must not be negative (got -1)"),
    ("qn", dict(max_shift=0.0), ValueError, "max_atom_shift must be positive"),
    ("md", dict(md_return="LAST"), ValueError, "md_return must be FINAL or MINIMAL"),
    ("md", dict(md_time_step=0.0), ValueError, "md_time_step must be positive"),
    ("md", dict(temperature=-1.0), ValueError, "temperature must not be negative"),
    ("md", dict(temperature=300.0), ValueError, "drawing velocities needs a libraries record"),
    ("cg", dict(sel=[9]), IndexError, "atom index 9 out of range for a model of 5 atoms"),
])
def test_what_the_optimizers_refuse(z, chain, edat, optimizer, kind, change, error, message):
    start = positions(z, chain)
    with pytest.raises(error) as e:
        optimizer(kind).run(chain, edat, **change)
    assert str(e.value) == f"zrv_{kind}_optimize: {message}"
    assert positions(z, chain) == start


def test_guided_dynamics_and_friction_are_not_pretended(z, chain, edat, optimizer):
    md = optimizer("md").handle
    for guide, friction in [(1.0, 0.0), (0.0, 0.1)]:
        with pytest.raises(NotImplementedError, match="guided dynamics and friction"):
            z.zrv_md_optimize(md, chain, edat, None, ALL, 1, 0.0, 1.0, 0.0, 0, 5, SPAN, "FINAL",
                              guide, 10.0, friction, "")


def test_optimizers_report_their_steps_and_outcome_to_the_log(z, chain, edat, optimizer,
                                                              log_lines):
    opt = optimizer("cg")
    opt.run(chain, edat, steps=3)
    assert [line.split(":")[0] for line in log_lines[:3]] == [
        f"zrv_cg_optimize step {k}" for k in (1, 2, 3)]
    assert log_lines[-1] == (
        f"zrv_cg_optimize: 3 steps, {opt.field('funcs')} energy evaluations, energy "
        f"{opt.field('init_e'):.6g} to {opt.field('current_e'):.6g} (reached max_iterations)")
    log_lines.clear()
    z.zrv_qn_optimize(optimizer("qn").handle, chain, edat, None, ALL, 1e-4, 1.0, 2, SPAN,
                      "NO_REPORT")
    assert len(log_lines) == 2 and all(" step " in line for line in log_lines)


@pytest.mark.parametrize("kind", ["cg", "qn", "md"])
def test_a_log_function_that_raises_ends_the_run_at_that_step(z, chain, edat, optimizer,
                                                              kept_log, kind):
    lines, placed = [], []

    def log(text):
        if " step " in text:
            lines.append(text)
            placed.append(positions(z, chain))
            raise KeyboardInterrupt

    z.zrv_log_function_set(log)
    z.zrv_log_set(1, 1)
    # no action: a failing log function alone must end the run
    opt = optimizer(kind)
    start = positions(z, chain)
    with pytest.raises(KeyboardInterrupt):
        opt.run(chain, edat, steps=150, shift=0.0)
    # the first step's line failed: no step after it
    assert len(lines) == 1 and opt.field("step") == 1
    assert positions(z, chain) == placed[0] != start

