// The optimisers: conjugate gradients and quasi-Newton (L-BFGS) with a
// line search, velocity-Verlet molecular dynamics, and the state optimiser
// that lets a caller step through the energy itself. Each moves the
// selected atoms' coordinates in the model, so that energy terms and
// actions see them, keeps its record's step, evaluation count, energies
// and atom shifts up to date, and leaves the coordinates at the last
// accepted step when a callback fails.
#include <cmath>
#include <deque>

#include "energy.h"
#include "zrv_selection.h"
#include "zrv_top.h"
#include "zrvdev_arrays.h"

namespace {

using enum standin::error_code;
using standin::energy_function;
using standin::log;
using standin::moment;
using standin::status;
using state = std::vector<float>;

double dot(const state &a, const state &b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += double(a[i]) * b[i];
  return s;
}

// The largest displacement of an atom along p.
double largest_atom(const state &p) {
  double m = 0;
  for (std::size_t i = 0; i + 2 < p.size(); i += 3)
    m = std::max(m, std::sqrt(double(p[i]) * p[i] + double(p[i + 1]) * p[i + 1] +
                              double(p[i + 2]) * p[i + 2]));
  return m;
}

// One optimisation: the energy function over the selected atoms, whose
// coordinates form the state (x, y, z per atom), and the record it keeps.
class run {
 public:
  run(energy_function f, zrv_optimizer *opt, const char *output)
      : f_(std::move(f)), opt_(opt ? opt : &own_), report_(!standin::same_word(output, "NO_REPORT")) {}

  const char *name() const { return f_.name(); }
  zrv_model *model() const { return f_.model(); }
  zrv_optimizer &record() { return *opt_; }
  std::size_t size() const { return 3 * f_.atoms().size(); }
  const std::vector<int> &atoms() const { return f_.atoms(); }

  // The coordinates of the selected atoms now.
  state current() const {
    state s(size());
    const standin::positions p = standin::positions_of(model());
    for (std::size_t i = 0; i < atoms().size(); ++i) {
      const int a = atoms()[i];
      s[3 * i] = p.x[a], s[3 * i + 1] = p.y[a], s[3 * i + 2] = p.z[a];
    }
    return s;
  }

  // Moves the selected atoms to s.
  bool place(const state &s) {
    standin::positions p;
    if (!f_.positions_now(p)) return false;
    for (std::size_t i = 0; i < atoms().size(); ++i) {
      const int a = atoms()[i];
      p.x[a] = s[3 * i], p.y[a] = s[3 * i + 1], p.z[a] = s[3 * i + 2];
    }
    return true;
  }

  // The energy at s (and its gradient into g when given), counted.
  bool energy_at(const state &s, double &e, state *g) {
    if (!place(s)) return false;
    ++opt_->funcs;
    return g ? f_.evaluate(e, *g) : f_.evaluate(e, nullptr);
  }

  // The start: the energy where the atoms are.
  bool begin(double &e, state &g) {
    opt_->step = 0;
    opt_->funcs = 0;
    opt_->shiftavr = opt_->shiftmax = 0;
    accepted_ = current();
    if (!energy_at(accepted_, e, &g)) return fall_back();
    opt_->init_e = opt_->current_e = float(e);
    return true;
  }

  // The actions that run before the first step, once the record is set.
  bool first_actions() {
    return standin::run_actions(opt_, moment::before_first, 0) || fall_back();
  }

  // A step to s with energy e accepted: the record, the log, the actions.
  bool accept(int step, const state &s, double e) {
    double sum = 0, most = 0;
    for (std::size_t i = 0; i + 2 < s.size(); i += 3) {
      double d = 0;
      for (int c = 0; c < 3; ++c) {
        const double step = double(s[i + c]) - accepted_[i + c];
        d += step * step;
      }
      d = std::sqrt(d);
      sum += d;
      most = std::max(most, d);
    }
    accepted_ = s;
    opt_->step = step;
    opt_->current_e = float(e);
    opt_->shiftavr = atoms().empty() ? 0.0f : float(sum / double(atoms().size()));
    opt_->shiftmax = float(most);
    if (!place(s)) return false;
    // A log function that fails ends the run at this step, as an action does.
    if (!log(standin::log_notes,
             "%s step %d: energy %.6g, atom shift %.4g average, %.4g largest", name(), step, e,
             double(opt_->shiftavr), double(opt_->shiftmax)))
      return fall_back();
    return standin::run_actions(opt_, moment::step, step) || fall_back();
  }

  // The end: the last actions, then the report of how it went.
  bool finish(const char *why) {
    if (!standin::run_actions(opt_, moment::after_last, opt_->step)) return fall_back();
    if (report_ &&
        !log(standin::log_output, "%s: %d steps, %d energy evaluations, energy %.6g to %.6g (%s)",
             name(), opt_->step, opt_->funcs, double(opt_->init_e), double(opt_->current_e),
             why))
      return false;
    return true;
  }

  // After a failure the atoms go back to the last accepted step; false.
  bool fall_back() {
    if (f_.holds_atoms()) place(accepted_);
    return false;
  }

  bool holds_atoms() const { return f_.holds_atoms(); }

 private:
  energy_function f_;
  zrv_optimizer own_{};  // for a run without a record of its own
  zrv_optimizer *opt_;
  bool report_;
  state accepted_;
};

// A point of a line search: its step, energy, slope, state and gradient.
struct point {
  double a = 0, e = 0, d = 0;
  state x, g;
};

enum class search { found, no_decrease, failed };

// A step along p from `from` (energy from.e, slope from.d < 0) meeting the
// strong Wolfe conditions, trying a1 first and no step beyond amax.
class line_search {
 public:
  line_search(run &r, const point &from, const state &p, double c2)
      : r_(r), from_(from), p_(p), c2_(c2) {}

  search operator()(double a1, double amax, point &best) {
    point prev = from_, cur;
    prev.a = 0;
    double a = std::min(a1, amax);
    for (int i = 0; i < max_tries; ++i) {
      if (!at(a, cur)) return search::failed;
      if (cur.e > armijo(a) || (i > 0 && cur.e >= prev.e)) return zoom(prev, cur, best);
      if (std::fabs(cur.d) <= -c2_ * from_.d) return keep(cur, best);
      if (cur.d >= 0) return zoom(cur, prev, best);
      if (a >= amax) return keep(cur, best);
      prev = std::move(cur);
      a = std::min(2 * a, amax);
    }
    return keep(prev, best);
  }

 private:
  static constexpr int max_tries = 30;
  static constexpr double c1 = 1e-4;

  double armijo(double a) const { return from_.e + c1 * a * from_.d; }

  bool at(double a, point &pt) {
    pt.a = a;
    pt.x.resize(p_.size());
    for (std::size_t i = 0; i < p_.size(); ++i) pt.x[i] = float(from_.x[i] + a * p_[i]);
    if (!r_.energy_at(pt.x, pt.e, &pt.g)) return false;
    pt.d = dot(pt.g, p_);
    return true;
  }

  search keep(point &pt, point &best) {
    if (!(pt.a > 0) || !(pt.e < from_.e)) return search::no_decrease;
    best = std::move(pt);
    return search::found;
  }

  // lo satisfies the sufficient decrease, hi brackets the step.
  search zoom(point lo, point hi, point &best) {
    point cur;
    for (int i = 0; i < max_tries; ++i) {
      const double width = hi.a - lo.a;
      if (std::fabs(width) <= 1e-12 * std::max(1.0, std::fabs(lo.a))) break;
      double a = cubic(lo, hi);
      const double near = 0.1 * std::fabs(width);
      if (!std::isfinite(a) || std::fabs(a - lo.a) < near || std::fabs(a - hi.a) < near)
        a = lo.a + width / 2;
      if (!at(a, cur)) return search::failed;
      if (cur.e > armijo(a) || cur.e >= lo.e) {
        hi = std::move(cur);
        continue;
      }
      if (std::fabs(cur.d) <= -c2_ * from_.d) return keep(cur, best);
      if (cur.d * width >= 0) hi = lo;
      lo = std::move(cur);
    }
    return keep(lo, best);
  }

  // The minimiser of the cubic through two points with their slopes.
  static double cubic(const point &p, const point &q) {
    const double d1 = p.d + q.d - 3 * (p.e - q.e) / (p.a - q.a);
    const double disc = d1 * d1 - p.d * q.d;
    if (disc < 0) return NAN;
    const double d2 = std::copysign(std::sqrt(disc), q.a - p.a);
    return q.a - (q.a - p.a) * (q.d + d2 - d1) / (q.d - p.d + 2 * d2);
  }

  run &r_;
  const point &from_;
  const state &p_;
  double c2_;
};

// The largest atom shift a conjugate-gradient step may make, and the
// first step tried in a new direction.
constexpr double cg_largest_shift = 5.0;
constexpr double first_shift = 0.1;

// A minimiser stepping along search directions; `direction` gives the
// next one from the point reached (and its own history).
template <class Direction>
bool minimise(run &r, int max_iterations, float min_atom_shift, double max_shift, double c2,
              Direction direction, double *energy) {
  point here;
  here.x = r.current();
  if (!r.begin(here.e, here.g) || !r.first_actions()) return false;
  const char *why = "reached max_iterations";
  state p;
  double last_a = 0, last_d = 0;
  for (int step = 1; step <= max_iterations; ++step) {
    if (dot(here.g, here.g) == 0) {
      why = "zero gradient";
      break;
    }
    direction(here, p);
    here.d = dot(here.g, p);
    if (!(here.d < 0)) {  // not downhill: start again along the gradient
      for (std::size_t i = 0; i < p.size(); ++i) p[i] = -here.g[i];
      here.d = -dot(here.g, here.g);
      direction.restart(p);
    }
    const double along = largest_atom(p);
    const double amax = max_shift / along;
    double a1 = direction.unit_step() ? 1.0 : first_shift / along;
    if (last_a > 0 && !direction.unit_step()) a1 = last_a * last_d / here.d;
    point next;
    const search found = line_search(r, here, p, c2)(std::min(a1, amax), amax, next);
    if (found == search::failed) return r.fall_back();
    if (found == search::no_decrease) {
      why = "no lower energy along the search direction";
      break;
    }
    last_a = next.a, last_d = here.d;
    direction.moved(here, next);
    here = std::move(next);
    if (!r.accept(step, here.x, here.e)) return false;
    if (r.record().shiftmax < min_atom_shift) {
      why = "atom shifts below min_atom_shift";
      break;
    }
  }
  if (!r.place(here.x) || !r.finish(why)) return false;
  *energy = here.e;
  return true;
}

// A search direction: `operator()` gives the next one at a point,
// `restart(p)` says the steepest descent p replaced it, `moved` that the
// line search went from one point to the next.

// Polak-Ribiere conjugate directions, never below steepest descent.
struct conjugate {
  state last_g, last_p;
  void operator()(const point &here, state &p) {
    double beta = 0;
    if (!last_g.empty()) {
      double num = 0;
      for (std::size_t i = 0; i < here.g.size(); ++i)
        num += double(here.g[i]) * (here.g[i] - last_g[i]);
      beta = std::max(0.0, num / dot(last_g, last_g));
    }
    p.resize(here.g.size());
    for (std::size_t i = 0; i < p.size(); ++i)
      p[i] = float(-here.g[i] + (last_p.empty() ? 0.0 : beta * last_p[i]));
    last_g = here.g;
    last_p = p;
  }
  void restart(const state &p) { last_p = p; }
  void moved(const point &, const point &) {}
  bool unit_step() const { return false; }
};

// Limited-memory BFGS: the last pairs of steps and gradient changes.
struct limited_bfgs {
  static constexpr std::size_t memory = 8;
  std::deque<std::pair<state, state>> pairs;  // (s, y)
  void operator()(const point &here, state &p) {
    std::vector<double> q(here.g.begin(), here.g.end()), alpha(pairs.size());
    auto dotq = [&](const state &v) {
      double s = 0;
      for (std::size_t i = 0; i < q.size(); ++i) s += q[i] * v[i];
      return s;
    };
    for (std::size_t k = pairs.size(); k-- > 0;) {
      const auto &[s, y] = pairs[k];
      alpha[k] = dotq(s) / dot(y, s);
      for (std::size_t i = 0; i < q.size(); ++i) q[i] -= alpha[k] * y[i];
    }
    if (!pairs.empty()) {
      const auto &[s, y] = pairs.back();
      const double gamma = dot(s, y) / dot(y, y);
      for (double &v : q) v *= gamma;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const auto &[s, y] = pairs[k];
      const double beta = dotq(y) / dot(y, s);
      for (std::size_t i = 0; i < q.size(); ++i) q[i] += (alpha[k] - beta) * s[i];
    }
    p.resize(q.size());
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = float(-q[i]);
  }
  void moved(const point &here, const point &next) {
    state s(here.x.size()), y(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
      s[i] = next.x[i] - here.x[i];
      y[i] = next.g[i] - here.g[i];
    }
    if (!(dot(s, y) > 1e-10)) return;  // keeps the approximation positive definite
    pairs.emplace_back(std::move(s), std::move(y));
    if (pairs.size() > memory) pairs.pop_front();
  }
  void restart(const state &) { pairs.clear(); }
  bool unit_step() const { return !pairs.empty(); }
};

// The energy function of an optimiser's call, checked.
std::optional<energy_function> function_of(const char *fn, zrv_model *mdl,
                                           zrv_energy_data *edat, const zrv_libraries *libs,
                                           const int *sel, int nsel, const int *span,
                                           int max_iterations) {
  if (max_iterations < 0) {
    standin::set_error(value_error, "%s: max_iterations must not be negative (got %d)", fn,
                       max_iterations);
    return std::nullopt;
  }
  return energy_function::make(fn, mdl, edat, libs,
                               {sel, std::size_t(sel && nsel > 0 ? nsel : 0)}, span, {});
}

bool cg(const char *fn, zrv_cg_optimizer *cgopt, zrv_model *mdl, zrv_energy_data *edat,
        const zrv_libraries *libs, const int *sel1, int sel1_len, float min_atom_shift,
        int max_iterations, const int *span, const char *output, float *out_value) {
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, span, max_iterations);
  if (!f) return false;
  run r(std::move(*f), cgopt ? &cgopt->opt : nullptr, output);
  double e;
  struct recording : conjugate {
    zrv_cg_optimizer *rec;
    void moved(const point &here, const point &next) {
      conjugate::moved(here, next);
      if (rec) rec->gsq = float(dot(next.g, next.g));
    }
  } direction{{}, cgopt};
  if (!minimise(r, max_iterations, min_atom_shift, cg_largest_shift, 0.1, direction, &e))
    return false;
  *out_value = float(e);
  return true;
}

bool qn(const char *fn, zrv_qn_optimizer *qnopt, zrv_model *mdl, zrv_energy_data *edat,
        const zrv_libraries *libs, const int *sel1, int sel1_len, float min_atom_shift,
        float max_atom_shift, int max_iterations, const int *span, const char *output,
        float *out_value) {
  if (!(max_atom_shift > 0) || !std::isfinite(max_atom_shift)) {
    standin::set_error(value_error, "%s: max_atom_shift must be positive", fn);
    return false;
  }
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, span, max_iterations);
  if (!f) return false;
  run r(std::move(*f), qnopt ? &qnopt->opt : nullptr, output);
  double e;
  if (!minimise(r, max_iterations, min_atom_shift, max_atom_shift, 0.9, limited_bfgs{}, &e))
    return false;
  *out_value = float(e);
  return true;
}

// Molecular dynamics in kcal/mol, Angstrom, femtoseconds and kelvin, every
// atom of a carbon's mass.
constexpr double atom_mass = 12.011;         // g/mol
constexpr double kcal_per_amu = 4.184e-4;    // (kcal/mol/A)/(g/mol) in A/fs^2
constexpr double boltzmann = 0.0019872041;   // kcal/mol/K

// The kinetic energy and temperature of n velocities whose squares sum to vv.
double kinetic_of(double vv) { return 0.5 * atom_mass * vv / kcal_per_amu; }
double temperature_of(double vv, std::size_t n) {
  return n ? 2 * kinetic_of(vv) / (double(n) * boltzmann) : 0.0;
}
double kinetic(const state &v) { return kinetic_of(dot(v, v)); }
double temperature_of(const state &v) { return temperature_of(dot(v, v), v.size()); }

// Scales the velocities to temperature t (none when all are still).
void rescale(state &v, double t) {
  const double now = temperature_of(v);
  if (now > 0)
    for (float &c : v) c = float(c * std::sqrt(t / now));
}

// Velocities drawn at temperature t from the libraries' random numbers.
state drawn(zrv_libraries *libs, std::size_t n, double t) {
  const double sd = std::sqrt(boltzmann * t * kcal_per_amu / atom_mass);
  state v(n);
  for (std::size_t i = 0; i < n; i += 2) {
    // Box-Muller, with the first number kept away from 0
    const double u1 = 1.0 - ::zrv_random_number(libs), u2 = ::zrv_random_number(libs);
    const double r = std::sqrt(-2 * std::log(u1)), phi = 2 * G_PI * u2;
    v[i] = float(sd * r * std::cos(phi));
    if (i + 1 < n) v[i + 1] = float(sd * r * std::sin(phi));
  }
  rescale(v, t);
  return v;
}

// The model's velocities of the selected atoms, or its arrays set from v.
state velocities_of(zrv_model *mdl, const std::vector<int> &atoms) {
  const int natm = standin::positions_of(mdl).natm;
  float *v[] = {standin::float_array(mdl->vx, natm), standin::float_array(mdl->vy, natm),
                standin::float_array(mdl->vz, natm)};
  state s(3 * atoms.size());
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (int c = 0; c < 3; ++c) s[3 * i + std::size_t(c)] = v[c][atoms[i]];
  return s;
}

void keep_velocities(zrv_model *mdl, const std::vector<int> &atoms, const state &s) {
  const int natm = standin::positions_of(mdl).natm;
  float *v[] = {standin::float_array(mdl->vx, natm), standin::float_array(mdl->vy, natm),
                standin::float_array(mdl->vz, natm)};
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (int c = 0; c < 3; ++c) v[c][atoms[i]] = s[3 * i + std::size_t(c)];
}

// The record's copy of the lowest-energy coordinates (per atom of the model).
void keep_lowest(zrv_md_optimizer &md, zrv_model *mdl, const std::vector<int> &atoms,
                 const state &s) {
  const int natm = standin::positions_of(mdl).natm;
  float *m[] = {standin::float_array(md.xmin, natm), standin::float_array(md.ymin, natm),
                standin::float_array(md.zmin, natm)};
  for (std::size_t i = 0; i < atoms.size(); ++i)
    for (int c = 0; c < 3; ++c) m[c][atoms[i]] = s[3 * i + std::size_t(c)];
}

struct md_settings {
  bool init_velocities;
  float temperature, time_step, cap_atom_shift;
  int equilibrate, max_iterations;
  const char *md_return;
};

// Velocity Verlet: positions from velocities and forces, then velocities
// from the mean of the old and new forces. An atom's move is cut to
// cap_atom_shift (its velocity with it); every `equilibrate` steps the
// velocities are scaled to the temperature. md_return FINAL gives the last
// energy, MINIMAL the lowest, with the atoms put back where it was.
bool md(const char *fn, zrv_md_optimizer *mdopt, zrv_model *mdl, zrv_energy_data *edat,
        zrv_libraries *libs, const int *sel1, int sel1_len, const int *span, const md_settings &s,
        float guide_factor, float friction, const char *output, float *out_value) {
  const int back = standin::choice(s.md_return, std::array{"FINAL", "MINIMAL"});
  const char *wrong = back < 0                                        ? "md_return must be FINAL or MINIMAL"
                      : !(s.time_step > 0) || !std::isfinite(s.time_step) ? "md_time_step must be positive"
                      : !(s.temperature >= 0) || !std::isfinite(s.temperature)
                          ? "temperature must not be negative"
                          : nullptr;
  if (wrong) {
    standin::set_error(value_error, "%s: %s", fn, wrong);
    return false;
  }
  if (guide_factor != 0 || friction != 0) {
    standin::set_error(not_implemented,
                       "%s: guided dynamics and friction are not implemented in the stand-in core",
                       fn);
    return false;
  }
  if (s.init_velocities && s.temperature > 0 && !libs) {
    standin::set_error(value_error, "%s: drawing velocities needs a libraries record", fn);
    return false;
  }
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, span, s.max_iterations);
  if (!f) return false;
  zrv_md_optimizer own{};  // for a run without a record of its own
  zrv_md_optimizer &rec = mdopt ? *mdopt : own;
  run r(std::move(*f), &rec.opt, output);
  const std::size_t n = r.size();
  state v = s.init_velocities ? drawn(libs, n, s.temperature) : velocities_of(mdl, r.atoms());
  point here;
  here.x = r.current();
  // The velocities of the last accepted step stay with the model.
  auto ended = [&](bool ok) {
    if (r.holds_atoms()) keep_velocities(mdl, r.atoms(), v);
    if (&rec == &own) standin::release_arrays(&own, sizeof own);
    return ok;
  };
  if (!r.begin(here.e, here.g)) return ended(false);
  rec.temperature = s.temperature;
  rec.min_e = rec.max_e = rec.aver_e = float(here.e);
  rec.stdev_e = 0;
  rec.imdmin = rec.imdmax = 0;
  rec.kinetic_e = float(kinetic(v));
  rec.kinetic_temp = float(temperature_of(v));
  keep_lowest(rec, mdl, r.atoms(), here.x);
  if (!r.first_actions()) return ended(false);
  state lowest = here.x;
  double sum = here.e, sum2 = here.e * here.e;
  const double dt = s.time_step, accel = -kcal_per_amu / atom_mass;
  // made once: a step allocates nothing
  point next;
  next.x.resize(n);
  std::vector<float> cut(n / 3, 1.0f);
  // in single precision, as the coordinates are kept
  const float dt1 = float(dt), half_kick = float(0.5 * accel * dt);
  const float cap = s.cap_atom_shift, cap2 = cap * cap;
  // Uncapped (the usual case) every atom moves its whole step: loops the
  // compiler can run several coordinates at a time.
  const bool capped = cap > 0;
  for (int step = 1; step <= s.max_iterations; ++step) {
    {
      const float *__restrict x0 = here.x.data(), *__restrict g0 = here.g.data();
      float *__restrict x1 = next.x.data(), *__restrict vel = v.data(), *__restrict f = cut.data();
      if (!capped) {
        for (std::size_t i = 0; i < n; ++i) x1[i] = x0[i] + (vel[i] + half_kick * g0[i]) * dt1;
      } else {
        for (std::size_t a = 0, i = 0; i < n; ++a, i += 3) {
          float move[3], len2 = 0;
          for (int c = 0; c < 3; ++c) {
            move[c] = (vel[i + c] + half_kick * g0[i + c]) * dt1;
            len2 += move[c] * move[c];
          }
          f[a] = len2 > cap2 ? cap / std::sqrt(len2) : 1.0f;
          for (int c = 0; c < 3; ++c) x1[i + c] = x0[i + c] + f[a] * move[c];
        }
      }
    }
    if (!r.energy_at(next.x, next.e, &next.g)) return ended(r.fall_back());
    double vv = 0;
    {
      const float *__restrict g0 = here.g.data(), *__restrict g1 = next.g.data(),
                              *__restrict f = cut.data();
      float *__restrict vel = v.data();
      if (!capped) {
        for (std::size_t i = 0; i < n; ++i) vel[i] = vel[i] + half_kick * (g0[i] + g1[i]);
      } else {
        for (std::size_t a = 0, i = 0; i < n; ++a, i += 3)
          for (std::size_t c = i; c < i + 3; ++c)
            vel[c] = f[a] * (vel[c] + half_kick * (g0[c] + g1[c]));
      }
      for (std::size_t i = 0; i < n; i += 3)
        vv += vel[i] * vel[i] + vel[i + 1] * vel[i + 1] + vel[i + 2] * vel[i + 2];
    }
    if (s.equilibrate > 0 && step % s.equilibrate == 0) {
      rescale(v, s.temperature);
      vv = dot(v, v);
    }
    std::swap(here, next);
    sum += here.e;
    sum2 += here.e * here.e;
    const double count = step + 1.0, mean = sum / count;
    rec.aver_e = float(mean);
    rec.stdev_e = float(std::sqrt(std::max(0.0, sum2 / count - mean * mean)));
    if (here.e > rec.max_e) rec.max_e = float(here.e), rec.imdmax = step;
    if (here.e < rec.min_e) {
      rec.min_e = float(here.e), rec.imdmin = step;
      lowest = here.x;
      keep_lowest(rec, mdl, r.atoms(), lowest);
    }
    rec.kinetic_e = float(kinetic_of(vv));
    rec.kinetic_temp = float(temperature_of(vv, n));
    if (!r.accept(step, here.x, here.e)) return ended(false);
  }
  double e = here.e;
  if (back == 1) {
    e = rec.min_e;
    if (!r.place(lowest)) return ended(false);
    rec.opt.current_e = float(e);
  }
  if (!r.finish("reached max_iterations")) return ended(false);
  *out_value = float(e);
  return ended(true);
}

}  // namespace

void standin::body::zrv_cg_optimize(struct zrv_cg_optimizer *cgopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, float min_atom_shift,
                                    int max_iterations, const int *residue_span_range,
                                    const char *output, float *out_value, int *ierr) {
  float e = 0.0f;
  status(ierr, !cg("zrv_cg_optimize", cgopt, mdl, edat, libs, sel1, sel1_len, min_atom_shift,
                   max_iterations, residue_span_range, output, &e));
  if (out_value) *out_value = e;
}

void standin::body::zrv_qn_optimize(struct zrv_qn_optimizer *qnopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, float min_atom_shift,
                                    float max_atom_shift, int max_iterations,
                                    const int *residue_span_range, const char *output,
                                    float *out_value, int *ierr) {
  float e = 0.0f;
  status(ierr, !qn("zrv_qn_optimize", qnopt, mdl, edat, libs, sel1, sel1_len, min_atom_shift,
                   max_atom_shift, max_iterations, residue_span_range, output, &e));
  if (out_value) *out_value = e;
}

void standin::body::zrv_md_optimize(struct zrv_md_optimizer *mdopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, gboolean init_velocities,
                                    float temperature, float md_time_step, float cap_atom_shift,
                                    int equilibrate, int max_iterations,
                                    const int *residue_span_range, const char *md_return,
                                    float guide_factor, float, float friction,
                                    const char *output, float *out_value, int *ierr) {
  float e = 0.0f;
  const md_settings s{init_velocities != 0, temperature, md_time_step, cap_atom_shift,
                      equilibrate,          max_iterations, md_return};
  status(ierr, !md("zrv_md_optimize", mdopt, mdl, edat, libs, sel1, sel1_len,
                   residue_span_range, s, guide_factor, friction, output, &e));
  if (out_value) *out_value = e;
}

// optimization_method 1 is conjugate gradients, 2 quasi-Newton (taking
// cap_atom_shift as its largest atom shift), 3 molecular dynamics.
void standin::body::zrv_top_optimize(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                     struct zrv_libraries *libs, const int *sel1, int sel1_len,
                                     int optimization_method, gboolean init_velocities,
                                     float temperature, float md_time_step, float min_atom_shift,
                                     float cap_atom_shift, int, int equilibrate,
                                     int max_iterations, const int *residue_span_range,
                                     const char *md_return, const char *output, float *out_val,
                                     int *ierr) {
  const char *fn = __func__;
  float e = 0.0f;
  bool ok = false;
  switch (optimization_method) {
    case 1:
      ok = cg(fn, nullptr, mdl, edat, libs, sel1, sel1_len, min_atom_shift, max_iterations,
              residue_span_range, output, &e);
      break;
    case 2:
      ok = qn(fn, nullptr, mdl, edat, libs, sel1, sel1_len, min_atom_shift, cap_atom_shift,
              max_iterations, residue_span_range, output, &e);
      break;
    case 3:
      ok = md(fn, nullptr, mdl, edat, libs, sel1, sel1_len, residue_span_range,
              {init_velocities != 0, temperature, md_time_step, cap_atom_shift, equilibrate,
               max_iterations, md_return},
              0, 0, output, &e);
      break;
    default:
      set_error(value_error, "%s: optimization_method %d is not 1 (conjugate gradients), 2 "
                "(quasi-Newton) or 3 (molecular dynamics)", fn, optimization_method);
  }
  status(ierr, !ok);
  if (out_val) *out_val = e;
}

// The state optimiser: started on a model and atoms, its state is their
// coordinates (x, y, z per atom); a caller moves it, asks for the energy
// and its derivatives, and marks steps, which run the actions.

namespace {

zrv_model *model_of(const zrv_state_optimizer &opt) {
  return static_cast<zrv_model *>(opt.mdl.w);
}

// The started optimiser of a call, or the error.
bool started(const char *fn, const zrv_state_optimizer *opt) {
  if (standin::missing(fn, {{opt, "state optimizer"}})) return false;
  if (model_of(*opt)) return true;
  standin::set_error(value_error, "%s: the optimizer has not been started", fn);
  return false;
}

std::vector<int> atoms_of(const zrv_state_optimizer &opt) {
  const int n = std::max(opt.opsel.n_inds, 0);
  auto *p = static_cast<const int *>(zrvdev_array_element(&opt.opsel.inds, 1, sizeof(int), 0, 0, 0));
  return p && zrvdev_array_extent(&opt.opsel.inds, 0) >= n ? std::vector<int>(p, p + n)
                                                          : std::vector<int>{};
}

state state_of(const zrv_state_optimizer &opt) {
  const int n = zrvdev_array_extent(&opt.state, 0);
  auto *p = static_cast<const float *>(zrvdev_array_element(&opt.state, 1, sizeof(float), 0, 0, 0));
  return p ? state(p, p + n) : state{};
}

// The energy function of the optimiser's atoms, for the energy data given.
std::optional<energy_function> function_of(const char *fn, zrv_state_optimizer &opt,
                                           zrv_energy_data *edat, const zrv_libraries *libs) {
  const std::vector<int> atoms = atoms_of(opt);
  return energy_function::make(fn, model_of(opt), edat, libs, atoms, nullptr, {});
}

// Moves the atoms to s, the optimiser's new state; its shifts say how far
// they went.
bool set_state(const char *fn, zrv_state_optimizer &opt, const energy_function &f,
               const float *s, int n) {
  const state old = state_of(opt);
  if (n != int(old.size())) {
    standin::set_error(value_error, "%s: the state has %d values, not %d", fn, n, int(old.size()));
    return false;
  }
  if (!f.still_valid()) return false;
  const standin::positions p = standin::positions_of(f.model());
  float *to = standin::float_array(opt.state, n);
  double sum = 0, most = 0;
  for (std::size_t i = 0; i < f.atoms().size(); ++i) {
    const int a = f.atoms()[i];
    double d = 0;
    for (std::size_t c = 0; c < 3; ++c) d += std::pow(double(s[3 * i + c]) - old[3 * i + c], 2);
    sum += std::sqrt(d);
    most = std::max(most, std::sqrt(d));
    p.x[a] = to[3 * i] = s[3 * i];
    p.y[a] = to[3 * i + 1] = s[3 * i + 1];
    p.z[a] = to[3 * i + 2] = s[3 * i + 2];
  }
  opt.opt.shiftavr = f.atoms().empty() ? 0.0f : float(sum / double(f.atoms().size()));
  opt.opt.shiftmax = float(most);
  return true;
}

// The energy at state s, with derivatives into grad when given.
bool state_energy(const char *fn, zrv_state_optimizer *opt, zrv_energy_data *edat,
                  const zrv_libraries *libs, const float *s, int n, double &e, state *grad) {
  if (!started(fn, opt)) return false;
  auto f = function_of(fn, *opt, edat, libs);
  if (!f || !set_state(fn, *opt, *f, s, n)) return false;
  ++opt->opt.funcs;
  if (!(grad ? f->evaluate(e, *grad) : f->evaluate(e, nullptr))) return false;
  opt->opt.current_e = float(e);
  return true;
}

}  // namespace

// Starting evaluates the energy where the atoms are (the initial energy)
// and runs the actions asking to run before the first step.
void standin::body::zrv_state_optimizer_start(struct zrv_state_optimizer *opt,
                                              struct zrv_model *mdl,
                                              const struct zrv_libraries *libs,
                                              struct zrv_energy_data *enedata, const int *inds,
                                              int inds_len, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{opt, "state optimizer"}})) return status(ierr, true);
  auto f = energy_function::make(fn, mdl, enedata, libs,
                                 {inds, std::size_t(inds && inds_len > 0 ? inds_len : 0)},
                                 nullptr, {});
  if (!f) return status(ierr, true);
  const std::vector<int> &atoms = f->atoms();
  const int n = int(atoms.size());
  zrvdev_array_dimension(&opt->opsel.inds, 1, sizeof(int), n, 0, 0);
  if (n) std::copy(atoms.begin(), atoms.end(), static_cast<int *>(zrvdev_array_element(&opt->opsel.inds, 1, sizeof(int), 0, 0, 0)));
  opt->opsel.n_inds = n;
  opt->opsel.ndegf = 3 * n;
  const positions p = positions_of(mdl);
  float *s = float_array(opt->state, 3 * n);
  for (int i = 0; i < n; ++i)
    s[3 * i] = p.x[atoms[std::size_t(i)]], s[3 * i + 1] = p.y[atoms[std::size_t(i)]],
          s[3 * i + 2] = p.z[atoms[std::size_t(i)]];
  opt->mdl.w = mdl;
  zrv_optimizer &o = opt->opt;
  o.step = o.funcs = 0;
  o.shiftavr = o.shiftmax = 0;
  double e;
  ++o.funcs;
  if (!f->evaluate(e, nullptr)) return status(ierr, true);
  o.init_e = o.current_e = float(e);
  status(ierr, !run_actions(&o, moment::before_first, 0));
}

void standin::body::zrv_state_optimizer_state_get(const struct zrv_state_optimizer *opt,
                                                  float **out_arr, int *out_arr_len) {
  hand_over(opt && model_of(*opt) ? state_of(*opt) : state{}, out_arr, out_arr_len);
}

void standin::body::zrv_state_optimizer_state_set(struct zrv_state_optimizer *opt,
                                                  struct zrv_energy_data *enedata,
                                                  const float *state, int state_len, int *ierr) {
  const char *fn = __func__;
  if (!started(fn, opt)) return status(ierr, true);
  auto f = function_of(fn, *opt, enedata, nullptr);
  status(ierr, !f || !set_state(fn, *opt, *f, state, state_len));
}

void standin::body::zrv_state_optimizer_energy(struct zrv_state_optimizer *opt,
                                               struct zrv_energy_data *enedata,
                                               const float *state, int state_len,
                                               float *out_value, float **out_arr,
                                               int *out_arr_len,
                                               const struct zrv_libraries *libs, int *ierr) {
  if (out_value) *out_value = 0.0f;
  hand_over<float>({}, out_arr, out_arr_len);
  double e;
  ::state grad;
  if (!state_energy("zrv_state_optimizer_energy", opt, enedata, libs, state, state_len, e, &grad))
    return status(ierr, true);
  if (out_value) *out_value = float(e);
  hand_over(grad, out_arr, out_arr_len);
}

float standin::body::zrv_state_optimizer_energy_only(struct zrv_state_optimizer *opt,
                                                     struct zrv_energy_data *enedata,
                                                     const float *state, int state_len,
                                                     const struct zrv_libraries *libs,
                                                     int *ierr) {
  double e;
  if (!state_energy("zrv_state_optimizer_energy_only", opt, enedata, libs, state, state_len, e,
                    nullptr)) {
    status(ierr, true);
    return 0.0f;
  }
  return float(e);
}

void standin::body::zrv_state_optimizer_next_step(struct zrv_state_optimizer *opt, int *ierr) {
  if (!started("zrv_state_optimizer_next_step", opt)) return status(ierr, true);
  ++opt->opt.step;
  status(ierr, !run_actions(&opt->opt, moment::step, opt->opt.step));
}

// Finishing runs the actions asking to run after the last step and ends
// the run: the optimiser must be started again before further use.
void standin::body::zrv_state_optimizer_finish(struct zrv_state_optimizer *opt, int *ierr) {
  if (!started("zrv_state_optimizer_finish", opt)) return status(ierr, true);
  opt->mdl.w = nullptr;
  status(ierr, !run_actions(&opt->opt, moment::after_last, opt->opt.step));
}
