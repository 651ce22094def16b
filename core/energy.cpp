// Features, energy and the optimisers, as far as user callbacks reach
// them: user feature types call their callables, the energy is the sum of
// the user energy terms, and the optimisers step without moving atoms.
#include "callbacks.h"
#include "zrv_restraints.h"
#include "zrv_selection.h"

namespace {

using enum standin::error_code;
using standin::status;

// The user feature of type iftyp, if it is one; a user type number no
// feature has is the caller's error.
struct feature_lookup {
  // Holds no feature in two cases, a type number below first_user_feature and an unknown user
  // number, so callers must test `unknown` to tell them apart.
  std::optional<standin::user_feature> feature;
  bool unknown = false;
};

// A match comes back in `feature` with `unknown` false. Without a match, a number below
// first_user_feature gives an empty result and no error, while a number from first_user_feature up
// sets value_error and `unknown`. Callers turn `unknown` into status 1 and treat the plain empty
// result as success with default output.
feature_lookup user_feature_of(const char *fn, int iftyp) {
  feature_lookup found{standin::find_user_feature(iftyp)};
  if (!found.feature && iftyp >= standin::first_user_feature) {
    standin::set_error(value_error, "%s: no feature of type %d", fn, iftyp);
    found.unknown = true;
  }
  return found;
}

// An optimiser call: `steps` steps.
void optimizer_run(zrv_optimizer *opt, zrv_model *mdl, zrv_energy_data *edat,
                   const zrv_libraries *libs, const int *sel1, int sel1_len, int steps,
                   float *out_value, int *ierr) {
  // Cleared first so that a failed run leaves 0 and not a stale value. The local `e` has no
  // initial value and is read only after optimize reports success.
  if (out_value) *out_value = 0.0f;
  float e;
  // Failure is the only path here that writes *ierr; after success it still holds what the caller
  // put there.
  if (!standin::optimize(opt, mdl, edat, libs, sel1, sel1_len, steps, &e))
    return status(ierr, true);
  if (out_value) *out_value = e;
}

}  // namespace

// Features

gboolean standin::body::zrv_feature_isangle(int ifeat, int *ierr) {
  auto [f, unknown] = user_feature_of("zrv_feature_isangle", ifeat);
  gboolean angle = FALSE;
  // The order of the tests matters: an unknown type fails before `f` is looked at, and an empty
  // `f` stops the callback from being reached. A type below first_user_feature without a match
  // therefore gives status 0 and FALSE. A nonzero return from the callback becomes status 1.
  status(ierr, unknown || (f && f->angle(f->angle_data, &angle) != 0));
  return angle;
}

float standin::body::zrv_feature_eval(const struct zrv_model *mdl, const int *indatm,
                                      int indatm_len, int iftyp, int *ierr) {
  auto [f, unknown] = user_feature_of("zrv_feature_eval", iftyp);
  float value = 0.0f;
  // The callback gets its own eval_data first, then the atom indices with their count, and writes
  // through `value`. That starts at 0, which is the result when no callback runs.
  status(ierr, unknown || (f && f->eval(f->eval_data, mdl, indatm, indatm_len, &value) != 0));
  return value;
}

void standin::body::zrv_feature_deriv(const struct zrv_model *mdl, const int *indatm,
                                      int indatm_len, int iftyp, float feat, float *out_dervx,
                                      float *out_dervy, float *out_dervz, int *ierr) {
  float *outs[] = {out_dervx, out_dervy, out_dervz};
  // Each buffer must have room for indatm_len floats, one per atom. Zeroing them before the lookup
  // means that an unknown type, or one without a user feature, leaves zero derivatives. With
  // filling off, `k` has no effect on the values, and fill_buffer skips a null buffer.
  for (int k = 0; k < 3; ++k) standin::fill_buffer(outs[k], indatm_len, k, false);
  auto [f, unknown] = user_feature_of("zrv_feature_deriv", iftyp);
  // `feat` is passed on as the caller gave it; the feature value is not evaluated again here.
  status(ierr, unknown || (f && f->deriv(f->deriv_data, mdl, indatm, indatm_len, feat, out_dervx,
                                         out_dervy, out_dervz) != 0));
}

// Energy

void standin::body::zrv_energy(struct zrv_model *mdl, struct zrv_energy_data *edat,
                               const struct zrv_libraries *libs, const int *sel1, int sel1_len,
                               gboolean, gboolean, const int *, const char *, const char *, int,
                               float *out_energy, const float *, int, const float *, int,
                               const float *, int, float **out_terms, int *out_terms_len,
                               int *ierr) {
  if (out_energy) *out_energy = 0.0f;
  // Handing over an empty vector sets the array to NULL and its length to 0, so an early return on
  // failure leaves both outputs defined.
  standin::hand_over(std::vector<float>{}, out_terms, out_terms_len);
  // The energy of each user term, in index order, and their sum.
  float e;
  std::vector<float> terms;
  if (!standin::user_terms_energy(mdl, edat, libs, sel1, sel1_len, false, &e, &terms))
    return status(ierr, true);
  if (out_energy) *out_energy = e;
  // The caller receives a malloc'd copy, since `terms` is destroyed on return. With no terms the
  // array stays NULL and the length 0.
  standin::hand_over(terms, out_terms, out_terms_len);
}

// Gives the same sum as zrv_energy for the same model, energy data and selection, but does not ask
// for the single terms.
void standin::body::zrv_selection_objfunc(struct zrv_model *mdl, struct zrv_energy_data *edat,
                                          const struct zrv_libraries *libs, const int *sel1,
                                          int sel1_len, const int *, float *out_objfunc,
                                          const float *, int, int *ierr) {
  if (out_objfunc) *out_objfunc = 0.0f;
  float e;
  if (!standin::user_terms_energy(mdl, edat, libs, sel1, sel1_len, false, &e))
    return status(ierr, true);
  if (out_objfunc) *out_objfunc = e;
}

// Optimisers: max_iterations steps each.

void standin::body::zrv_md_optimize(struct zrv_md_optimizer *mdopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, gboolean, float, float, float,
                                    int, int max_iterations, const int *, const char *, float,
                                    float, float, const char *, float *out_value, int *ierr) {
  // The test comes before the member access because forming the address of `opt` through a null
  // record would be undefined; a null optimiser reaches optimizer_run as nullptr.
  optimizer_run(mdopt ? &mdopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len, max_iterations,
                out_value, ierr);
}

void standin::body::zrv_cg_optimize(struct zrv_cg_optimizer *cgopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, float, int max_iterations,
                                    const int *, const char *, float *out_value, int *ierr) {
  // Only the iteration limit is used; the unnamed parameters have no effect on the run.
  optimizer_run(cgopt ? &cgopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len, max_iterations,
                out_value, ierr);
}

void standin::body::zrv_qn_optimize(struct zrv_qn_optimizer *qnopt, struct zrv_model *mdl,
                                    struct zrv_energy_data *edat, struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, float, float,
                                    int max_iterations, const int *, const char *,
                                    float *out_value, int *ierr) {
  optimizer_run(qnopt ? &qnopt->opt : nullptr, mdl, edat, libs, sel1, sel1_len, max_iterations,
                out_value, ierr);
}
