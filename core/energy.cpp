// Features, energy and the optimisers, as far as user callbacks reach
// them: user feature types call their callables, the energy is the sum of
// the user energy terms, and the optimisers step without moving atoms.
// Otherwise each keeps the behaviour of a generated default: it keeps its
// arguments, honours scripted failures and fills its outputs on request.
#include "callbacks.h"
#include "zrv_restraints.h"
#include "zrv_selection.h"

namespace {

using standin::bytes;
using standin::keep_args;
using standin::skip;
using standin::status;

constexpr int value_error = 7;

bytes ints(const int *p, int n) { return {p, long(sizeof(int)) * n}; }
bytes floats(const float *p, int n) { return {p, long(sizeof(float)) * n}; }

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

// An optimiser call: a scripted failure or filled outputs stand; otherwise
// `steps` steps.
void optimizer_run(const char *fn, bool failed, zrv_optimizer *opt, zrv_model *mdl,
                   zrv_energy_data *edat, const zrv_libraries *libs, const int *sel1,
                   int sel1_len, int steps, float *out_value, int *ierr) {
  const bool fill = standin::filling(fn);
  if (out_value) *out_value = fill ? 1.5f : 0.0f;
  if (failed || fill) return status(ierr, failed);
  float e;
  if (!standin::optimize(opt, mdl, edat, libs, sel1, sel1_len, steps, &e))
    return status(ierr, true);
  if (out_value) *out_value = e;
  status(ierr, false);
}

}  // namespace

// Features

ZRV_EXPORT gboolean zrv_feature_isangle(int ifeat, int *ierr) {
  const char *fn = "zrv_feature_isangle";
  const bool failed = standin::enter(fn);
  const bool fill = standin::filling(fn);
  keep_args(fn, ifeat);
  if (failed) return status(ierr, true), FALSE;
  auto [f, unknown] = user_feature_of(fn, ifeat);
  gboolean angle = fill ? TRUE : FALSE;
  status(ierr, unknown || (f && f->angle(f->angle_data, &angle) != 0));
  return angle;
}

ZRV_EXPORT float zrv_feature_eval(const struct zrv_model *mdl, const int *indatm, int indatm_len,
                                  int iftyp, int *ierr) {
  const char *fn = "zrv_feature_eval";
  const bool failed = standin::enter(fn);
  const bool fill = standin::filling(fn);
  keep_args(fn, mdl, ints(indatm, indatm_len), indatm_len, iftyp);
  if (failed) return status(ierr, true), 0.0f;
  auto [f, unknown] = user_feature_of(fn, iftyp);
  float value = fill ? 100.0f : 0.0f;
  status(ierr, unknown || (f && f->eval(f->eval_data, mdl, indatm, indatm_len, &value) != 0));
  return value;
}

ZRV_EXPORT void zrv_feature_deriv(const struct zrv_model *mdl, const int *indatm, int indatm_len,
                                  int iftyp, float feat, float *out_dervx, float *out_dervy,
                                  float *out_dervz, int *ierr) {
  const char *fn = "zrv_feature_deriv";
  const bool failed = standin::enter(fn);
  const bool fill = standin::filling(fn);
  float *outs[] = {out_dervx, out_dervy, out_dervz};
  for (int k = 0; k < 3; ++k) standin::fill_buffer(outs[k], indatm_len, k, fill);
  keep_args(fn, mdl, ints(indatm, indatm_len), indatm_len, iftyp, feat);
  if (failed) return status(ierr, true);
  auto [f, unknown] = user_feature_of(fn, iftyp);
  status(ierr, unknown || (f && f->deriv(f->deriv_data, mdl, indatm, indatm_len, feat, out_dervx,
                                         out_dervy, out_dervz) != 0));
}

// Energy

ZRV_EXPORT void zrv_energy(struct zrv_model *mdl, struct zrv_energy_data *edat,
                           const struct zrv_libraries *libs, const int *sel1, int sel1_len,
                           gboolean asgl_output, gboolean normalize_profile,
                           const int *residue_span_range, const char *output, const char *file,
                           int smoothing_window, float *out_energy,
                           const float *viol_report_cut, int viol_report_cut_len,
                           const float *viol_report_cut2, int viol_report_cut2_len,
                           const float *schedule_scale, int schedule_scale_len,
                           float **out_terms, int *out_terms_len, int *ierr) {
  const char *fn = "zrv_energy";
  const bool failed = standin::enter(fn);
  const bool fill = standin::filling(fn);
  if (out_energy) *out_energy = fill ? 1.5f : 0.0f;
  if (out_terms_len) *out_terms_len = 0;
  if (fill) standin::fill_array(out_terms, out_terms_len, 0);
  keep_args(fn, mdl, edat, libs, ints(sel1, sel1_len), sel1_len, asgl_output, normalize_profile,
            residue_span_range, output, file, smoothing_window, skip{},
            floats(viol_report_cut, viol_report_cut_len), viol_report_cut_len,
            floats(viol_report_cut2, viol_report_cut2_len), viol_report_cut2_len,
            floats(schedule_scale, schedule_scale_len), schedule_scale_len);
  if (failed || fill) return status(ierr, failed);
  // The energy of each user term, in index order, and their sum.
  float e;
  std::vector<float> terms;
  if (!standin::user_terms_energy(mdl, edat, libs, sel1, sel1_len, false, &e, &terms))
    return status(ierr, true);
  if (out_energy) *out_energy = e;
  standin::hand_over(terms, out_terms, out_terms_len);
  status(ierr, false);
}

ZRV_EXPORT void zrv_selection_objfunc(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                      const struct zrv_libraries *libs, const int *sel1,
                                      int sel1_len, const int *residue_span_range,
                                      float *out_objfunc, const float *schedule_scale,
                                      int schedule_scale_len, int *ierr) {
  const char *fn = "zrv_selection_objfunc";
  const bool failed = standin::enter(fn);
  const bool fill = standin::filling(fn);
  if (out_objfunc) *out_objfunc = fill ? 1.5f : 0.0f;
  keep_args(fn, mdl, edat, libs, ints(sel1, sel1_len), sel1_len, residue_span_range, skip{},
            floats(schedule_scale, schedule_scale_len), schedule_scale_len);
  if (failed || fill) return status(ierr, failed);
  float e;
  if (!standin::user_terms_energy(mdl, edat, libs, sel1, sel1_len, false, &e))
    return status(ierr, true);
  if (out_objfunc) *out_objfunc = e;
  status(ierr, false);
}

// Optimisers: max_iterations steps each.

ZRV_EXPORT void zrv_md_optimize(struct zrv_md_optimizer *mdopt, struct zrv_model *mdl,
                                struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                const int *sel1, int sel1_len, gboolean init_velocities,
                                float temperature, float md_time_step, float cap_atom_shift,
                                int equilibrate, int max_iterations,
                                const int *residue_span_range, const char *md_return,
                                float guide_factor, float guide_time, float friction,
                                const char *output, float *out_value, int *ierr) {
  const char *fn = "zrv_md_optimize";
  const bool failed = standin::enter(fn);
  keep_args(fn, mdopt, mdl, edat, libs, ints(sel1, sel1_len), sel1_len, init_velocities,
            temperature, md_time_step, cap_atom_shift, equilibrate, max_iterations,
            residue_span_range, md_return, guide_factor, guide_time, friction, output);
  optimizer_run(fn, failed, mdopt ? &mdopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len,
                max_iterations, out_value, ierr);
}

ZRV_EXPORT void zrv_cg_optimize(struct zrv_cg_optimizer *cgopt, struct zrv_model *mdl,
                                struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                const int *sel1, int sel1_len, float min_atom_shift,
                                int max_iterations, const int *residue_span_range,
                                const char *output, float *out_value, int *ierr) {
  const char *fn = "zrv_cg_optimize";
  const bool failed = standin::enter(fn);
  keep_args(fn, cgopt, mdl, edat, libs, ints(sel1, sel1_len), sel1_len, min_atom_shift,
            max_iterations, residue_span_range, output);
  optimizer_run(fn, failed, cgopt ? &cgopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len,
                max_iterations, out_value, ierr);
}

ZRV_EXPORT void zrv_qn_optimize(struct zrv_qn_optimizer *qnopt, struct zrv_model *mdl,
                                struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                const int *sel1, int sel1_len, float min_atom_shift,
                                float max_atom_shift, int max_iterations,
                                const int *residue_span_range, const char *output,
                                float *out_value, int *ierr) {
  const char *fn = "zrv_qn_optimize";
  const bool failed = standin::enter(fn);
  keep_args(fn, qnopt, mdl, edat, libs, ints(sel1, sel1_len), sel1_len, min_atom_shift,
            max_atom_shift, max_iterations, residue_span_range, output);
  optimizer_run(fn, failed, qnopt ? &qnopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len,
                max_iterations, out_value, ierr);
}
