// Selections, superposition and rigid bodies. Without real coordinates a
// superposition is the identity with zero deviations; rigid bodies are kept
// beside the model, so that what is set can be read back.
#include <algorithm>
#include <map>
#include <vector>

#include "standin.h"
#include "zrv_selection.h"

namespace {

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
void standin::body::zrv_selection_all(const struct zrv_model *mdl, int **out_arr,
                                      int *out_arr_len) {
  standin::hand_over<int>({}, out_arr, out_arr_len);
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
void standin::body::zrv_superpose(struct zrv_model *mdl, struct zrv_model *mdl2,
                                  const struct zrv_alignment *, const struct zrv_libraries *,
                                  const int *, int sel1_len, const char *, const char *, float,
                                  gboolean, gboolean, gboolean, float, float *out_val1,
                                  float *out_val2, float *out_val3, float *out_matrix,
                                  float *out_vector, int *out_num1, int *out_num2, int *out_num3,
                                  int *out_num4, float *out_val4, float *out_val5, int *ierr) {
  for (float *v : {out_val1, out_val2, out_val3, out_val4, out_val5})
    if (v) *v = 0.0f;
  for (int *n : {out_num2, out_num3, out_num4})
    if (n) *n = 0;
  if (out_num1) *out_num1 = std::max(sel1_len, 0);
  no_motion(out_matrix, out_vector);
  if (!mdl || !mdl2) {
    set_error(value_error, "zrv_superpose: two models are needed");
    status(ierr, true);
  }
}

// Rigid bodies

void standin::body::zrv_rigid_body_get(const struct zrv_model *mdl, int indx, int **out_arr,
                                       int *out_arr_len, float *out_value) {
  standin::hand_over<int>({}, out_arr, out_arr_len);
  if (out_value) *out_value = 0.0f;
  const Rigid *r = rigid_of(mdl);
  if (!r || indx < 0 || indx >= r->count) return;
  auto it = r->bodies.find(indx);
  if (it == r->bodies.end()) return;
  standin::hand_over(it->second.atoms, out_arr, out_arr_len);
  if (out_value) *out_value = it->second.scale;
}

// An index past nrigid is ignored.
void standin::body::zrv_rigid_body_set(struct zrv_model *mdl, int indx, const int *indatm,
                                       int indatm_len, float scale_factor) {
  if (!mdl) return;
  Rigid &r = rigid_for(mdl);
  if (indx < 0 || indx >= r.count) return;
  Body &b = r.bodies[indx];
  b.atoms.clear();
  if (indatm && indatm_len > 0) b.atoms.assign(indatm, indatm + indatm_len);
  b.scale = scale_factor;
}

int standin::body::zrv_model_nrigid_get(const struct zrv_model *mdl) {
  const Rigid *r = rigid_of(mdl);
  return r ? r->count : 0;
}

void standin::body::zrv_model_nrigid_set(struct zrv_model *mdl, int num) {
  if (!mdl) return;
  Rigid &r = rigid_for(mdl);
  r.count = std::max(num, 0);
  r.bodies.erase(r.bodies.lower_bound(r.count), r.bodies.end());
}
