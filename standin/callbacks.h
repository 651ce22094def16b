// User callbacks the stand-in keeps, for the sources whose functions run
// them. A registration with a release function is released exactly once,
// when the stand-in drops it; one dropped while a run is under way is no
// longer called, and one added then is called from the next round on.
#pragma once

#include "standin.h"
#include "zrv_user_features.h"
#include "zrv_user_forms.h"

struct zrv_optimizer;

namespace standin {

// Passes text to the registered log function; false when there is none.
// failed tells whether the function failed (a failure stays pending with
// the caller's interpreter).
bool to_log_function(std::string_view text, bool &failed);

// The callables of a user feature type (numbered from
// first_user_feature), or nullopt for a number no feature has.
struct user_feature {
  cb_feval eval;
  void *eval_data;
  cb_fderiv deriv;
  void *deriv_data;
  cb_fangle angle;
  void *angle_data;
};
inline constexpr int first_user_feature = 1001;
std::optional<user_feature> find_user_feature(int iftyp);

// The callables of a user restraint form (numbered from first_user_form),
// or nullopt for a number no form has. The six measures are, in order,
// vmin, vheavy, rvmin, rvheavy, rsrmin and rsrheavy; range may be NULL.
struct user_form {
  cb_reval eval;
  void *eval_data;
  std::array<std::pair<cb_vmin, void *>, 6> measures;
  cb_range range;
  void *range_data;
};
inline constexpr int first_user_form = 1001;
std::optional<user_form> find_user_form(int iform);

// Adds the energy data's user terms for the atoms sel to *energy, in index
// order. With grad (3 floats per atom of sel: x, y, z) the terms are asked
// for derivatives, which are added to it. False when a term failed.
bool user_terms_energy(const zrv_model *mdl, const zrv_energy_data *edat,
                       const zrv_libraries *libs, const int *sel, int nsel, float *grad,
                       double *energy);

// Runs an optimiser's actions that are due: those asking for it before the
// first step, every `skip` steps at a step, or after the last step. False
// when one failed. opt may be NULL (no actions).
enum class moment { before_first, step, after_last };
bool run_actions(zrv_optimizer *opt, moment when, int step);

// Asks the energy data's similarity functions about every alignment
// position and pair of sequences; false when one failed.
bool consult_similarity(const zrv_alignment *aln, const zrv_energy_data *edat);

// Release every registration a record holds, as it is freed.
void drop_energy_callbacks(zrv_energy_data *edat);
void drop_actions(zrv_optimizer *opt);

}  // namespace standin
