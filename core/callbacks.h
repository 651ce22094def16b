// User callbacks the stand-in keeps, for the sources whose functions run
// them. A registration with a release function is released exactly once,
// when the stand-in drops it; one dropped while a run is under way is no
// longer called, and one added then is called from the next round on.
//
// Restraints are not kept by the stand-in, so zrv_energy evaluates the user
// energy terms only; until restraints are kept, user forms are reached
// through the test hooks zrvdev_user_form_call and zrvdev_user_form_range.
#pragma once

#include "standin.h"
#include "zrv_user_features.h"
#include "zrv_user_forms.h"

namespace standin {

// Passes text to the registered log function; false when there is none.
bool to_log_function(std::string_view text);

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

// Sums the energy data's user terms for the atoms sel, in index order,
// each also appended to `terms` when given; derivatives are asked for with
// deriv and discarded. False when a term failed.
bool user_terms_energy(const zrv_model *mdl, const zrv_energy_data *edat,
                       const zrv_libraries *libs, const int *sel, int nsel, bool deriv,
                       float *energy, std::vector<float> *terms = nullptr);

// An optimisation that moves nothing: `steps` steps, the user terms
// evaluated before the first and at each, the optimiser's actions run
// every `skip` steps and before the first and after the last step when
// they ask for it. The last energy goes to *energy; false when a callback
// failed. opt may be NULL (no actions).
bool optimize(zrv_optimizer *opt, zrv_model *mdl, zrv_energy_data *edat,
              const zrv_libraries *libs, const int *sel, int nsel, int steps, float *energy);

// Asks the energy data's similarity functions about every alignment
// position and pair of sequences; false when one failed.
bool consult_similarity(const zrv_alignment *aln, const zrv_energy_data *edat);

// Release every registration a record holds, as it is freed.
void drop_energy_callbacks(zrv_energy_data *edat);
void drop_actions(zrv_optimizer *opt);

}  // namespace standin
