// Features, the energy of restraints and user terms, and the reports made
// from it: the energy with its residue profile, the objective function with
// derivatives, violation profiles, atoms of violated restraints and the
// check of derivatives against finite differences.
#include "energy.h"

#include <cmath>

#include "zrv_restraints.h"
#include "zrvdev_arrays.h"

namespace {

using enum standin::error_code;
using standin::positions;
using standin::restraint;
using standin::restraint_table;
using standin::restraint_value;
using standin::status;

template <class T> T *data_of(const void *d, int need) {
  if (need <= 0 || zrvdev_array_extent(d, 0) < need) return nullptr;
  return static_cast<T *>(zrvdev_array_element(d, 1, sizeof(T), 0, 0, 0));
}

// The user feature of type iftyp, if it is one; a user type number no
// feature has is the caller's error.
struct feature_lookup {
  std::optional<standin::user_feature> feature;
  bool unknown = false;
};

feature_lookup user_feature_of(const char *fn, int iftyp) {
  feature_lookup found{standin::find_user_feature(iftyp)};
  if (!found.feature && iftyp >= standin::first_user_feature) {
    standin::set_error(value_error, "%s: no feature of type %d", fn, iftyp);
    found.unknown = true;
  }
  return found;
}

// A form's energy and its derivative by the feature, for the stand-in's
// own forms at feature value f: 0.5 ((f - mean) / sd)^2, or the half of it
// on the restrained side of a bound.
struct form_value {
  double energy, slope, violation, relative;
};

form_value own_form(int form, double f, double mean, double sd) {
  double diff = f - mean;
  if ((form == standin::lower_bound && diff > 0) || (form == standin::upper_bound && diff < 0))
    diff = 0;
  const double inv = 1 / sd, rel = diff * inv;
  return {0.5 * rel * rel, rel * inv, std::fabs(diff), std::fabs(rel)};
}

// Distance between atoms i and j, and into u the derivative by i's
// coordinates (j's are the opposite); zero where the atoms coincide.
double distance(const positions &p, int i, int j, double *u) {
  const double dx = double(p.x[i]) - p.x[j], dy = double(p.y[i]) - p.y[j],
               dz = double(p.z[i]) - p.z[j];
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double inv = d > 0 ? 1 / d : 0;
  u[0] = dx * inv, u[1] = dy * inv, u[2] = dz * inv;
  return d;
}

// The stand-in's own feature on atoms of the model: the distance of two
// atoms, and into u its derivative by the first atom's coordinates.
bool own_distance(const char *fn, const zrv_model *mdl, const int *atoms, int n, double &d,
                  double *u) {
  if (standin::missing(fn, {{mdl, "model"}})) return false;
  if (n != 2) {
    standin::set_error(value_error, "%s: a distance is between 2 atoms, not %d", fn, n);
    return false;
  }
  const positions p = standin::positions_of(mdl);
  if (!standin::atoms_within(fn, {atoms, 2}, p.natm)) return false;
  d = distance(p, atoms[0], atoms[1], u);
  return true;
}

// Adds derivatives of one atom, scaled.
using gradient_sink = std::function<void(int atom, double gx, double gy, double gz)>;

// A restraint whose form or features call user code. Its feature values
// and derivatives first, then its form.
bool general_restraint(const char *fn, const zrv_model *mdl, const restraint &r,
                       const positions &p, const gradient_sink *add, restraint_value &v) {
  const std::size_t nfeat = r.iftyp.size();
  std::vector<float> feat(nfeat);
  // per feature, 3 derivatives for each of its atoms
  std::vector<std::vector<double>> dfeat(nfeat);
  std::size_t first = 0;
  for (std::size_t j = 0; j < nfeat; ++j) {
    const int *atoms = r.atoms.data() + first;
    const int n = r.natm[j];
    first += std::size_t(n);
    dfeat[j].assign(3 * std::size_t(n), 0.0);
    if (r.iftyp[j] == standin::distance_feature) {
      double u[3];
      feat[j] = float(distance(p, atoms[0], atoms[1], u));
      for (int c = 0; c < 3; ++c) dfeat[j][std::size_t(c)] = u[c], dfeat[j][3 + std::size_t(c)] = -u[c];
      continue;
    }
    auto [f, unknown] = user_feature_of(fn, r.iftyp[j]);
    if (unknown) return false;
    float value = 0;
    if (f->eval(f->eval_data, mdl, atoms, n, &value) != 0) return false;
    feat[j] = value;
    if (!add) continue;
    std::vector<float> d(3 * std::size_t(n));
    if (f->deriv(f->deriv_data, mdl, atoms, n, value, d.data(), d.data() + n, d.data() + 2 * n) !=
        0)
      return false;
    for (int a = 0; a < n; ++a)
      for (int c = 0; c < 3; ++c) dfeat[j][3 * std::size_t(a) + std::size_t(c)] = d[std::size_t(c * n + a)];
  }
  std::vector<float> slope(nfeat);
  if (r.form <= standin::upper_bound) {
    form_value fv = own_form(r.form, feat[0], r.params[0], r.params[1]);
    v.energy = fv.energy, v.violation = fv.violation, v.relative = fv.relative;
    slope[0] = float(fv.slope);
  } else {
    auto form = standin::find_user_form(r.form);
    if (!form) {
      standin::set_error(value_error, "%s: no restraint form %d", fn, r.form);
      return false;
    }
    const int n = int(nfeat), np = int(r.params.size());
    const float *pcsr = np ? r.params.data() : nullptr;
    float e = 0, heavy = 0, rheavy = 0;
    if (form->eval(form->eval_data, feat.data(), r.iftyp.data(), r.modal.data(), n, pcsr, np,
                   add != nullptr, slope.data(), &e) != 0)
      return false;
    auto [vheavy, vdata] = form->measures[1];
    auto [rvheavy, rvdata] = form->measures[3];
    if (vheavy(vdata, feat.data(), r.iftyp.data(), r.modal.data(), n, pcsr, np, &heavy) != 0 ||
        rvheavy(rvdata, feat.data(), r.iftyp.data(), r.modal.data(), n, pcsr, np, &rheavy) != 0)
      return false;
    v.energy = e, v.violation = std::fabs(heavy), v.relative = std::fabs(rheavy);
  }
  if (!add) return true;
  first = 0;
  for (std::size_t j = 0; j < nfeat; ++j) {
    const double s = v.scale * slope[j];
    for (int a = 0; a < r.natm[j]; ++a) {
      const double *d = dfeat[j].data() + 3 * a;
      (*add)(r.atoms[first + std::size_t(a)], s * d[0], s * d[1], s * d[2]);
    }
    first += std::size_t(r.natm[j]);
  }
  return true;
}

// Whether restraint k is one of the stand-in's own forms on a distance,
// which needs no user code.
bool plain_distance(const restraint_table &t, int k) {
  return t.form(k) <= standin::upper_bound && t.features(k) == 1 &&
         t.feature(k, 0)[0] == standin::distance_feature;
}

// The residue of each of the natm atoms, or NULL when not known.
const int *residues_of(const zrv_model *mdl, int natm) {
  return data_of<int>(&mdl->cd.iresatm, natm);
}

// Whether every restraint lies within the span, whatever its atoms.
bool spans_all(const int *residue, int natm, const int *span) {
  if (!span) return true;
  int lo = 0, hi = 0;
  if (residue && natm > 0) {
    const auto [l, h] = std::minmax_element(residue, residue + natm);
    lo = std::max(*l, 0), hi = std::max(*h, 0);
  }
  return span[0] <= 0 && long(hi) - lo <= span[1];
}

// Whether the residues of the atoms (residue[i] for atoms below natm)
// lie within span[0] to span[1] of each other; atoms of no known residue
// do not count.
bool spans(const int *residue, int natm, std::span<const int> atoms, const int *span) {
  if (!span) return true;
  int lo = G_MAXINT, hi = G_MININT;
  for (int a : atoms) {
    const int r = residue && a >= 0 && a < natm ? residue[a] : -1;
    if (r < 0) continue;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  const long width = lo <= hi ? long(hi) - lo : 0;
  return width >= span[0] && width <= span[1];
}

double scale_of(const std::vector<float> &scale, int group) {
  return group >= 0 && std::size_t(group) < scale.size() ? scale[std::size_t(group)] : 1.0;
}

bool report_wanted(const char *output) {
  return !standin::same_word(output, "NO_REPORT");
}

}  // namespace

namespace standin {

positions positions_of(const zrv_model *mdl) {
  if (!mdl || mdl->cd.natm <= 0) return {};
  const int n = mdl->cd.natm;
  positions p{data_of<float>(&mdl->cd.x, n), data_of<float>(&mdl->cd.y, n),
              data_of<float>(&mdl->cd.z, n), n};
  return p.x && p.y && p.z ? p : positions{};
}

float *float_array(zrv_float1_array &arr, int n) {
  if (zrvdev_array_extent(&arr, 0) != n || zrvdev_array_elem_size(&arr) != int(sizeof(float)))
    zrvdev_array_dimension(&arr, 1, sizeof(float), n, 0, 0);
  return data_of<float>(&arr, n);
}

bool within_span(const zrv_model *mdl, std::span<const int> atoms, const int *span) {
  const int natm = positions_of(mdl).natm;
  return spans(residues_of(mdl, natm), natm, atoms, span);
}

bool value_of_restraint(const char *fn, const zrv_model *mdl, int k, restraint_value &v) {
  restraint_table t(mdl->rsr);
  const positions p = positions_of(mdl);
  if (k < 0 || k >= t.size()) {
    set_error(index_error, "%s: restraint %d out of range (%d held)", fn, k, t.size());
    return false;
  }
  const restraint r = t.get(k);
  for (int a : r.atoms)
    if (a >= p.natm) {
      set_error(index_error, "%s: restraint %d refers to atom %d, the model has %d", fn, k, a,
                p.natm);
      return false;
    }
  v = {r.form, r.group};
  return general_restraint(fn, mdl, r, p, nullptr, v);
}

std::optional<energy_function> energy_function::make(const char *fn, zrv_model *mdl,
                                                     const zrv_energy_data *edat,
                                                     const zrv_libraries *libs,
                                                     std::span<const int> sel, const int *span,
                                                     std::span<const float> scale) {
  if (missing(fn, {{mdl, "model"}})) return std::nullopt;
  energy_function f;
  f.fn_ = fn, f.mdl_ = mdl, f.edat_ = edat, f.libs_ = libs;
  f.natm_ = positions_of(mdl).natm;
  if (mdl->cd.natm > 0 && f.natm_ == 0) {
    set_error(value_error, "%s: the model's coordinates hold fewer than its %d atoms", fn,
              mdl->cd.natm);
    return std::nullopt;
  }
  if (!atoms_within(fn, sel, f.natm_)) return std::nullopt;
  f.slot_.assign(std::size_t(f.natm_), -1);
  for (int a : sel) {
    if (f.slot_[std::size_t(a)] >= 0) continue;
    f.slot_[std::size_t(a)] = int(f.sel_.size());
    f.sel_.push_back(a);
  }
  if (span) {
    if (span[0] > span[1]) {
      set_error(value_error, "%s: residue_span_range must not decrease (got %d, %d)", fn,
                span[0], span[1]);
      return std::nullopt;
    }
    f.span_ = {span[0], span[1]};
    f.spanned_ = true;
  }
  f.scale_.assign(scale.begin(), scale.end());
  return f;
}

bool energy_function::holds_atoms() const { return positions_of(mdl_).natm == natm_; }

bool energy_function::still_valid() const {
  if (holds_atoms()) return true;
  set_error(value_error, "%s: the model's atoms changed while its energy was evaluated", fn_);
  return false;
}

bool energy_function::positions_now(positions &p) const {
  p = positions_of(mdl_);
  return p.natm == natm_ || still_valid();
}

bool energy_function::evaluate(double &energy, float *grad, const restraint_visit *visit,
                               bool terms) {
  energy = 0;
  const std::size_t n = sel_.size();
  if (grad) std::fill(grad, grad + 3 * n, 0.0f);
  positions p;
  if (!positions_now(p)) return false;
  restraint_table t(mdl_->rsr);
  const int *residue = t.size() ? residues_of(mdl_, natm_) : nullptr;
  auto put = [&](int a, double gx, double gy, double gz) {
    const int s = slot_[std::size_t(a)];
    if (s < 0) return;
    grad[3 * s] += float(gx);
    grad[3 * s + 1] += float(gy);
    grad[3 * s + 2] += float(gz);
  };
  const gradient_sink add = put;
  const int *span =
      t.size() && spanned_ && !spans_all(residue, natm_, span_.data()) ? span_.data() : nullptr;
  double sum = 0;
  for (int k = 0; k < t.size(); ++k) {
    if (!t.picked(k)) continue;
    auto atoms = t.atoms(k);
    bool selected = false;
    for (int a : atoms) {
      if (a >= natm_) {
        set_error(index_error, "%s: restraint %d refers to atom %d, the model has %d", fn_, k,
                  a, natm_);
        return false;
      }
      selected = selected || slot_[std::size_t(a)] >= 0;
    }
    if (!selected || (span && !spans(residue, natm_, atoms, span))) continue;
    restraint_value v{t.form(k), t.group(k)};
    v.scale = scale_of(scale_, v.group);
    v.residue = residue, v.natm = natm_;
    if (plain_distance(t, k)) {
      // the common case, on the record's arrays directly
      double u[3];
      const double d = distance(p, atoms[0], atoms[1], u);
      auto prm = t.params(k);
      form_value fv = own_form(v.form, d, prm[0], prm[1]);
      v.energy = fv.energy, v.violation = fv.violation, v.relative = fv.relative;
      if (grad && fv.slope != 0) {
        const double s = v.scale * fv.slope;
        put(atoms[0], s * u[0], s * u[1], s * u[2]);
        put(atoms[1], -s * u[0], -s * u[1], -s * u[2]);
      }
      sum += v.scale * v.energy;
      if (visit) (*visit)(k, v, atoms);
      continue;
    }
    const restraint r = t.get(k);  // user code may change the record
    if (!general_restraint(fn_, mdl_, r, p, grad ? &add : nullptr, v)) return false;
    sum += v.scale * v.energy;
    if (!positions_now(p)) return false;
    t = restraint_table(mdl_->rsr);
    residue = residues_of(mdl_, natm_);
    v.residue = residue;
    if (visit) (*visit)(k, v, r.atoms);
  }
  energy = sum;
  return !terms || user_terms_energy(mdl_, edat_, libs_, sel_.data(), int(n), grad, &energy);
}

}  // namespace standin

// Features

gboolean standin::body::zrv_feature_isangle(int ifeat, int *ierr) {
  auto [f, unknown] = user_feature_of("zrv_feature_isangle", ifeat);
  gboolean angle = FALSE;
  status(ierr, unknown || (f && f->angle(f->angle_data, &angle) != 0));
  return angle;
}

float standin::body::zrv_feature_eval(const struct zrv_model *mdl, const int *indatm,
                                      int indatm_len, int iftyp, int *ierr) {
  if (iftyp == standin::distance_feature) {
    double d = 0, u[3];
    status(ierr, !own_distance("zrv_feature_eval", mdl, indatm, indatm_len, d, u));
    return float(d);
  }
  auto [f, unknown] = user_feature_of("zrv_feature_eval", iftyp);
  float value = 0.0f;
  status(ierr, unknown || (f && f->eval(f->eval_data, mdl, indatm, indatm_len, &value) != 0));
  return value;
}

void standin::body::zrv_feature_deriv(const struct zrv_model *mdl, const int *indatm,
                                      int indatm_len, int iftyp, float feat, float *out_dervx,
                                      float *out_dervy, float *out_dervz, int *ierr) {
  float *outs[] = {out_dervx, out_dervy, out_dervz};
  for (int k = 0; k < 3; ++k) standin::fill_buffer(outs[k], indatm_len, k, false);
  if (iftyp == standin::distance_feature) {
    double d = 0, u[3];
    const bool ok = own_distance("zrv_feature_deriv", mdl, indatm, indatm_len, d, u);
    if (ok)
      for (int k = 0; k < 3; ++k)
        if (outs[k]) outs[k][0] = float(u[k]), outs[k][1] = float(-u[k]);
    return status(ierr, !ok);
  }
  auto [f, unknown] = user_feature_of("zrv_feature_deriv", iftyp);
  status(ierr, unknown || (f && f->deriv(f->deriv_data, mdl, indatm, indatm_len, feat, out_dervx,
                                         out_dervy, out_dervz) != 0));
}

namespace {

// The energy function of a call, from its selection, span and schedule.
std::optional<standin::energy_function> function_of(const char *fn, zrv_model *mdl,
                                                    const zrv_energy_data *edat,
                                                    const zrv_libraries *libs, const int *sel,
                                                    int nsel, const int *span,
                                                    const float *scale, int nscale) {
  return standin::energy_function::make(
      fn, mdl, edat, libs, {sel, std::size_t(sel && nsel > 0 ? nsel : 0)}, span,
      {scale, std::size_t(scale && nscale > 0 ? nscale : 0)});
}

// The item of a per-group list for a group (the last item for groups past
// its end), or nothing for an empty list.
std::optional<float> for_group(const float *list, int n, int group) {
  if (!list || n <= 0) return std::nullopt;
  return list[std::min(std::max(group, 0), n - 1)];
}

// Sums per residue of what the visited restraints give; counts restraints
// per residue.
struct residue_profile {
  explicit residue_profile(const zrv_model *mdl)
      : sum(std::size_t(std::max(mdl->seq.nres, 0))), count(sum.size()), last(sum.size(), -1) {}

  // Spread evenly over the atoms, or else whole to each residue touched.
  void add(int k, std::span<const int> atoms, const restraint_value &v, double value,
           bool spread = true) {
    if (!v.residue) return;
    const double share = value / double(atoms.size());
    for (int a : atoms) {
      const int r = a >= 0 && a < v.natm ? v.residue[a] : -1;
      if (r < 0 || std::size_t(r) >= sum.size()) continue;
      const bool first = std::exchange(last[std::size_t(r)], k) != k;
      count[std::size_t(r)] += first;
      if (spread) sum[std::size_t(r)] += share;
      else if (first) sum[std::size_t(r)] += value;
    }
  }

  std::vector<double> sum;
  std::vector<int> count;
  std::vector<int> last;  // the restraint a residue was last counted for
};

// Averages over windows of `window` residues centred on each.
std::vector<double> smoothed(const std::vector<double> &v, int window) {
  if (window <= 1) return v;
  const long half = window / 2, n = long(v.size());
  std::vector<double> out(v.size());
  for (long i = 0; i < n; ++i) {
    long lo = std::max(0L, i - half), hi = std::min(n - 1, i + half);
    double s = 0;
    for (long j = lo; j <= hi; ++j) s += v[std::size_t(j)];
    out[std::size_t(i)] = s / double(hi - lo + 1);
  }
  return out;
}

std::vector<float> to_floats(const std::vector<double> &v) {
  return {v.begin(), v.end()};
}

}  // namespace

// Energy

// The residue profile holds each residue's share of the restraints' energy
// (divided by its number of restraints with normalize_profile, averaged
// over smoothing_window residues); user terms add to the total only. A
// restraint is violated when it lies more than viol_report_cut[group]
// standard deviations or viol_report_cut2[group] from its best. The report
// goes to the log unless output is NO_REPORT; a LONG one lists the
// violated restraints.
void standin::body::zrv_energy(struct zrv_model *mdl, struct zrv_energy_data *edat,
                               const struct zrv_libraries *libs, const int *sel1, int sel1_len,
                               gboolean, gboolean normalize_profile,
                               const int *residue_span_range, const char *output, const char *,
                               int smoothing_window, float *out_energy,
                               const float *viol_report_cut, int viol_report_cut_len,
                               const float *viol_report_cut2, int viol_report_cut2_len,
                               const float *schedule_scale, int schedule_scale_len,
                               float **out_terms, int *out_terms_len, int *ierr) {
  const char *fn = __func__;
  if (out_energy) *out_energy = 0.0f;
  hand_over<float>({}, out_terms, out_terms_len);
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, residue_span_range, schedule_scale,
                       schedule_scale_len);
  if (!f) return status(ierr, true);
  residue_profile profile(mdl);
  int counted = 0;
  std::vector<std::string> violated;
  const bool cuts = viol_report_cut_len > 0 || viol_report_cut2_len > 0;
  const restraint_visit visit = [&](int k, const restraint_value &v, std::span<const int> atoms) {
    ++counted;
    profile.add(k, atoms, v, v.scale * v.energy);
    if (!cuts) return;
    auto rel = for_group(viol_report_cut, viol_report_cut_len, v.group);
    auto abs = for_group(viol_report_cut2, viol_report_cut2_len, v.group);
    if ((rel && v.relative > *rel) || (abs && v.violation > *abs))
      violated.push_back(format(
          "  restraint %d (form %d, group %d): %.4g off, %.4g standard deviations, energy %.6g",
          k, v.form, v.group, v.violation, v.relative, v.scale * v.energy));
  };
  double e;
  if (!f->evaluate(e, nullptr, &visit)) return status(ierr, true);
  std::vector<double> per_residue = profile.sum;
  if (normalize_profile)
    for (std::size_t r = 0; r < per_residue.size(); ++r)
      if (profile.count[r]) per_residue[r] /= profile.count[r];
  mdl->last_energy = float(e);
  if (out_energy) *out_energy = float(e);
  hand_over(to_floats(smoothed(per_residue, smoothing_window)), out_terms, out_terms_len);
  if (!report_wanted(output)) return;
  if (!log(log_output, "%s: %d restraints of %zu atoms, energy %.6g, %zu violated", fn, counted,
           f->atoms().size(), e, violated.size()))
    return status(ierr, true);
  if (same_word(output, "LONG"))
    for (const std::string &line : violated)
      if (!log(log_output, "%s", line.c_str())) return status(ierr, true);
}

// The derivatives go to the model's dvx, dvy and dvz (zero for atoms not
// selected).
void standin::body::zrv_selection_objfunc(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                          const struct zrv_libraries *libs, const int *sel1,
                                          int sel1_len, const int *residue_span_range,
                                          float *out_objfunc, const float *schedule_scale,
                                          int schedule_scale_len, int *ierr) {
  const char *fn = __func__;
  if (out_objfunc) *out_objfunc = 0.0f;
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, residue_span_range, schedule_scale,
                       schedule_scale_len);
  std::vector<float> grad;
  double e;
  if (!f || !f->evaluate(e, grad)) return status(ierr, true);
  const int natm = positions_of(mdl).natm;
  float *d[] = {float_array(mdl->dvx, natm), float_array(mdl->dvy, natm), float_array(mdl->dvz, natm)};
  for (float *dv : d) std::fill(dv, dv + natm, 0.0f);
  for (std::size_t i = 0; i < f->atoms().size(); ++i)
    for (int c = 0; c < 3; ++c) d[c][f->atoms()[i]] = grad[3 * i + std::size_t(c)];
  mdl->last_energy = float(e);
  if (out_objfunc) *out_objfunc = float(e);
}

// Of the restraints of group iphytyp (all groups when it is negative):
// per residue the energy (energy_profile), or else the root mean square
// relative (viol_profile) or absolute violation; the restraints per residue;
// and the root mean square absolute and relative violation of them all.
void standin::body::zrv_rms_profile(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                    const struct zrv_libraries *libs, const int *sel1,
                                    int sel1_len, const int *residue_span_range,
                                    gboolean energy_profile, gboolean viol_profile, int iphytyp,
                                    const float *schedule_scale, int schedule_scale_len,
                                    float **out_profile, int *out_profile_len, int **out_counts,
                                    int *out_counts_len, float *out_val1, float *out_val2,
                                    int *ierr) {
  const char *fn = __func__;
  hand_over<float>({}, out_profile, out_profile_len);
  hand_over<int>({}, out_counts, out_counts_len);
  if (out_val1) *out_val1 = 0.0f;
  if (out_val2) *out_val2 = 0.0f;
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, residue_span_range, schedule_scale,
                       schedule_scale_len);
  if (!f) return status(ierr, true);
  residue_profile profile(mdl);
  double abs2 = 0, rel2 = 0;
  int n = 0;
  const restraint_visit visit = [&](int k, const restraint_value &v, std::span<const int> atoms) {
    if (iphytyp >= 0 && v.group != iphytyp) return;
    ++n;
    abs2 += v.violation * v.violation;
    rel2 += v.relative * v.relative;
    const double what = energy_profile ? v.scale * v.energy
                        : viol_profile ? v.relative * v.relative
                                       : v.violation * v.violation;
    profile.add(k, atoms, v, what, energy_profile);
  };
  double e;
  if (!f->evaluate(e, nullptr, &visit, false)) return status(ierr, true);
  std::vector<double> per_residue = profile.sum;
  if (!energy_profile)
    for (std::size_t r = 0; r < per_residue.size(); ++r)
      per_residue[r] = profile.count[r] ? std::sqrt(per_residue[r] / profile.count[r]) : 0.0;
  hand_over(to_floats(per_residue), out_profile, out_profile_len);
  hand_over(profile.count, out_counts, out_counts_len);
  if (out_val1) *out_val1 = n ? float(std::sqrt(abs2 / n)) : 0.0f;
  if (out_val2) *out_val2 = n ? float(std::sqrt(rel2 / n)) : 0.0f;
}

// debug_function_cutoff is (step, absolute tolerance, relative tolerance):
// *out_n counts the coordinates of selected atoms whose derivative differs
// from the central difference over the step by more than both tolerances.
// detailed_debugging notes each of them in the log.
void standin::body::zrv_debug_function(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                       const struct zrv_libraries *libs, const int *sel1,
                                       int sel1_len, const int *residue_span_range,
                                       const float *debug_function_cutoff,
                                       gboolean detailed_debugging,
                                       const float *schedule_scale, int schedule_scale_len,
                                       int *out_n, int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{debug_function_cutoff, "debug_function_cutoff"}})) return status(ierr, true);
  const double h = debug_function_cutoff[0], abs_tol = debug_function_cutoff[1],
               rel_tol = debug_function_cutoff[2];
  if (!(h > 0) || !std::isfinite(h)) {
    set_error(value_error, "%s: the step of debug_function_cutoff must be positive", fn);
    return status(ierr, true);
  }
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, residue_span_range, schedule_scale,
                       schedule_scale_len);
  std::vector<float> grad;
  double e;
  if (!f || !f->evaluate(e, grad)) return status(ierr, true);
  int bad = 0;
  std::vector<std::string> notes;
  for (std::size_t i = 0; i < f->atoms().size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int a = f->atoms()[i];
      auto coordinate = [&]() -> float & {
        positions p = positions_of(mdl);  // user code may move the storage
        return (c == 0 ? p.x : c == 1 ? p.y : p.z)[a];
      };
      // the step as the coordinate, a float, takes it
      const float at = coordinate(), above = float(at + h), below = float(at - h);
      double up, down;
      coordinate() = above;
      bool ok = f->evaluate(up, nullptr);
      if (ok) {
        coordinate() = below;
        ok = f->evaluate(down, nullptr);
      }
      coordinate() = at;
      if (!ok) return status(ierr, true);
      const double numeric = (up - down) / (double(above) - below);
      const double analytic = grad[3 * i + std::size_t(c)];
      const double diff = std::fabs(numeric - analytic);
      if (diff <= abs_tol || diff <= rel_tol * std::max(std::fabs(numeric), std::fabs(analytic)))
        continue;
      ++bad;
      notes.push_back(format("%s: atom %d, %c: derivative %.6g, finite difference %.6g", fn, a,
                             "xyz"[c], analytic, numeric));
    }
  if (detailed_debugging)
    for (const std::string &line : notes)
      if (!log(log_notes, "%s", line.c_str())) return status(ierr, true);
  if (out_n) *out_n = bad;
}

// The selected atoms of restraints whose energy exceeds pick_hot_cutoff
// and (when viol_report_cut is given) which lie more than
// viol_report_cut[group] standard deviations from their best, in order.
void standin::body::zrv_selection_hot_atoms(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                            const struct zrv_libraries *libs, const int *sel1,
                                            int sel1_len, int **out_atoms, int *out_atoms_len,
                                            const int *residue_span_range,
                                            float pick_hot_cutoff, const float *viol_report_cut,
                                            int viol_report_cut_len,
                                            const float *schedule_scale, int schedule_scale_len,
                                            int *ierr) {
  const char *fn = __func__;
  hand_over<int>({}, out_atoms, out_atoms_len);
  auto f = function_of(fn, mdl, edat, libs, sel1, sel1_len, residue_span_range, schedule_scale,
                       schedule_scale_len);
  if (!f) return status(ierr, true);
  std::vector<char> hot(std::size_t(positions_of(mdl).natm));
  const restraint_visit visit = [&](int, const restraint_value &v, std::span<const int> atoms) {
    auto rel = for_group(viol_report_cut, viol_report_cut_len, v.group);
    if (v.scale * v.energy <= pick_hot_cutoff || (rel && v.relative <= *rel)) return;
    for (int a : atoms) hot[std::size_t(a)] = 1;
  };
  double e;
  if (!f->evaluate(e, nullptr, &visit, false)) return status(ierr, true);
  std::vector<int> atoms;
  for (int a : f->atoms())
    if (hot[std::size_t(a)]) atoms.push_back(a);
  std::sort(atoms.begin(), atoms.end());
  hand_over(atoms, out_atoms, out_atoms_len);
}
