// Selections, superposition and rigid bodies. Without real coordinates a
// superposition is the identity with zero deviations; rigid bodies are kept
// beside the model, so that what is set can be read back.
#include <algorithm>
#include <map>
#include <vector>

#include "standin.h"
#include "zrv_selection.h"

namespace {

enum Code { value_error = 7 };

void status(int *ierr, bool failed) {
  if (ierr) *ierr = failed ? 1 : 0;
}

struct Body {
  std::vector<int> atoms;
  float scale = 0.0f;
};

struct Rigid {
  int count = 0;
  std::map<int, Body> bodies;  // sparse: a wild count allocates nothing
};

std::map<const zrv_model *, Rigid> &all_rigid() {
  static std::map<const zrv_model *, Rigid> all;
  return all;
}

// The model's rigbod word marks the storage as its own: a fresh model holds
// NULL there, so a model at a freed model's address does not inherit it.
const Rigid *rigid_of(const zrv_model *mdl) {
  if (!mdl) return nullptr;
  auto it = all_rigid().find(mdl);
  if (it == all_rigid().end() || mdl->rigbod.w != &it->second) return nullptr;
  return &it->second;
}

Rigid &rigid_for(zrv_model *mdl) {
  Rigid &r = all_rigid()[mdl];
  if (mdl->rigbod.w != &r) {
    r = Rigid{};
    mdl->rigbod.w = &r;
  }
  return r;
}


}  // namespace

// Every atom of the model, 0 to natm-1.
ZRV_EXPORT void zrv_selection_all(const struct zrv_model *mdl, int **out_arr, int *out_arr_len) {
  constexpr const char *fn = "zrv_selection_all";
  standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  standin::hand_over<int>({}, out_arr, out_arr_len);
  if (standin::filling(fn)) return standin::fill_array(out_arr, out_arr_len, 0);
  if (!mdl || mdl->cd.natm <= 0 || !out_arr) return;
  const int n = mdl->cd.natm;
  auto *p = static_cast<int *>(std::malloc(sizeof(int) * std::size_t(n)));
  if (!p) return;
  for (int i = 0; i < n; ++i) p[i] = i;
  *out_arr = p;
  if (out_arr_len) *out_arr_len = n;
}

// out_matrix is the caller's buffer of 9 floats, out_vector of 3. Scalars in
// order: three deviations, then after the buffers the number of atoms
// fitted, three more counts and two more deviations.
ZRV_EXPORT void zrv_superpose(struct zrv_model *mdl, struct zrv_model *mdl2,
                              const struct zrv_alignment *aln, const struct zrv_libraries *libs,
                              const int *sel1, int sel1_len, const char *swap_atoms_in_res,
                              const char *reference_atom, float reference_distance,
                              gboolean superpose_refine, gboolean fit, gboolean refine_local,
                              float rms_cutoff, float *out_val1, float *out_val2,
                              float *out_val3, float *out_matrix, float *out_vector,
                              int *out_num1, int *out_num2, int *out_num3, int *out_num4,
                              float *out_val4, float *out_val5, int *ierr) {
  constexpr const char *fn = "zrv_superpose";
  bool failed = standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  standin::record_pointer(fn, 2, mdl2);
  standin::record_pointer(fn, 3, aln);
  standin::record_pointer(fn, 4, libs);
  standin::record_block(fn, 5, sel1, long(sizeof *sel1) * std::max(sel1_len, 0));
  standin::record(fn, 6, &sel1_len, sizeof sel1_len);
  standin::record_string(fn, 7, swap_atoms_in_res);
  standin::record_string(fn, 8, reference_atom);
  standin::record(fn, 9, &reference_distance, sizeof reference_distance);
  standin::record(fn, 10, &superpose_refine, sizeof superpose_refine);
  standin::record(fn, 11, &fit, sizeof fit);
  standin::record(fn, 12, &refine_local, sizeof refine_local);
  standin::record(fn, 13, &rms_cutoff, sizeof rms_cutoff);

  const bool fill = standin::filling(fn);
  float *vals[] = {out_val1, out_val2, out_val3};
  int *nums[] = {out_num1, out_num2, out_num3, out_num4};
  float *tail[] = {out_val4, out_val5};
  for (int k = 0; k < 3; ++k)
    if (vals[k]) *vals[k] = fill ? float(k) + 1.5f : 0.0f;
  for (int k = 0; k < 4; ++k)
    if (nums[k]) *nums[k] = fill ? k + 4 : 0;
  for (int k = 0; k < 2; ++k)
    if (tail[k]) *tail[k] = fill ? float(k) + 8.5f : 0.0f;
  standin::fill_buffer(out_matrix, 9, 0, fill);
  standin::fill_buffer(out_vector, 3, 1, fill);
  if (!fill) {
    if (out_matrix) out_matrix[0] = out_matrix[4] = out_matrix[8] = 1.0f;
    if (out_num1) *out_num1 = std::max(sel1_len, 0);
  }
  if (!failed && (!mdl || !mdl2)) {
    standin::set_error(value_error, "zrv_superpose: two models are needed");
    failed = true;
  }
  status(ierr, failed);
}

// Rigid bodies

ZRV_EXPORT void zrv_rigid_body_get(const struct zrv_model *mdl, int indx, int **out_arr,
                                   int *out_arr_len, float *out_value) {
  constexpr const char *fn = "zrv_rigid_body_get";
  standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  standin::record(fn, 2, &indx, sizeof indx);
  standin::hand_over<int>({}, out_arr, out_arr_len);
  if (out_value) *out_value = 0.0f;
  if (standin::filling(fn)) {
    standin::fill_array(out_arr, out_arr_len, 0);
    if (out_value) *out_value = 1.5f;
    return;
  }
  const Rigid *r = rigid_of(mdl);
  if (!r || indx < 0 || indx >= r->count) return;
  auto it = r->bodies.find(indx);
  if (it == r->bodies.end()) return;
  standin::hand_over(it->second.atoms, out_arr, out_arr_len);
  if (out_value) *out_value = it->second.scale;
}

// An index past nrigid is ignored.
ZRV_EXPORT void zrv_rigid_body_set(struct zrv_model *mdl, int indx, const int *indatm,
                                   int indatm_len, float scale_factor) {
  constexpr const char *fn = "zrv_rigid_body_set";
  standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  standin::record(fn, 2, &indx, sizeof indx);
  standin::record_block(fn, 3, indatm, long(sizeof *indatm) * std::max(indatm_len, 0));
  standin::record(fn, 4, &indatm_len, sizeof indatm_len);
  standin::record(fn, 5, &scale_factor, sizeof scale_factor);
  if (!mdl) return;
  Rigid &r = rigid_for(mdl);
  if (indx < 0 || indx >= r.count) return;
  Body &b = r.bodies[indx];
  b.atoms.clear();
  if (indatm && indatm_len > 0) b.atoms.assign(indatm, indatm + indatm_len);
  b.scale = scale_factor;
}

ZRV_EXPORT int zrv_model_nrigid_get(const struct zrv_model *mdl) {
  constexpr const char *fn = "zrv_model_nrigid_get";
  standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  if (standin::filling(fn)) return 100;
  const Rigid *r = rigid_of(mdl);
  return r ? r->count : 0;
}

ZRV_EXPORT void zrv_model_nrigid_set(struct zrv_model *mdl, int num) {
  constexpr const char *fn = "zrv_model_nrigid_set";
  standin::enter(fn);
  standin::record_pointer(fn, 1, mdl);
  standin::record(fn, 2, &num, sizeof num);
  if (!mdl) return;
  Rigid &r = rigid_for(mdl);
  r.count = std::max(num, 0);
  r.bodies.erase(r.bodies.lower_bound(r.count), r.bodies.end());
}
