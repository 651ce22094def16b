// Models: orientation, pseudo atoms and excluded pairs. Without real
// coordinates the orientation is the identity; pseudo atoms and excluded
// pairs are kept beside the model, so that what is set can be read back.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "standin.h"
#include "zrv_model.h"

namespace {

struct Pseudo {
  int typ = 0;
  std::vector<int> atoms;
};

// Entries by index; an index below the count without an entry reads as
// the empty entry. Sparse, so that a wild count allocates nothing.
template <class T> struct Table {
  std::map<int, T> entries;
  int count = 0;
  bool has(int indx) const { return indx >= 0 && indx < count; }
  T get(int indx) const {
    auto it = entries.find(indx);
    return it == entries.end() ? T{} : it->second;
  }
  // Forgets what lies past a count the model now reports.
  void cut(int n) {
    count = std::max(n, 0);
    entries.erase(entries.lower_bound(count), entries.end());
  }
};

struct Extras {
  Table<Pseudo> pseudo;
  Table<std::array<int, 2>> excluded;
};

// The model's own counts (psd.npseudo, rsr.nexcl) are the authority: the
// side storage is cut to them on every use, so a model that reuses a freed
// model's address starts from its own (zero) counts.
Extras &extras(const zrv_model *mdl) {
  static std::map<const zrv_model *, Extras> all;
  Extras &e = all[mdl];
  e.pseudo.cut(mdl->psd.npseudo);
  e.excluded.cut(mdl->rsr.nexcl);
  return e;
}

}  // namespace

// The caller supplies room for 9 and 3 floats.
void standin::body::zrv_model_orient(struct zrv_model *mdl, float *out_rotation,
                                     float *out_translation, int *ierr) {
  no_motion(out_rotation, out_translation);
  status(ierr, missing("zrv_model_orient", {{mdl, "model"}}));
}

// Pseudo atoms

void standin::body::zrv_pseudo_atom_update(struct zrv_model *mdl, int indx, int *ierr) {
  if (missing("zrv_pseudo_atom_update", {{mdl, "model"}})) return status(ierr, true);
  const auto &pseudo = extras(mdl).pseudo;
  if (!pseudo.has(indx)) {
    standin::set_error(index_error,
                       "zrv_pseudo_atom_update: pseudo atom %d out of range (%d defined)", indx,
                       pseudo.count);
    return status(ierr, true);
  }
  // No coordinates to place it from: nothing moves.
}

void standin::body::zrv_pseudo_atom_get(const struct zrv_model *mdl, int indx, int *out_n,
                                        int **out_arr, int *out_arr_len) {
  if (out_n) *out_n = 0;
  standin::hand_over<int>({}, out_arr, out_arr_len);
  if (!mdl) return;
  const auto &pseudo = extras(mdl).pseudo;
  if (!pseudo.has(indx)) return;
  const Pseudo p = pseudo.get(indx);
  if (out_n) *out_n = p.typ;
  standin::hand_over(p.atoms, out_arr, out_arr_len);
}

// The new pseudo atom's index, or -1 without a model.
int standin::body::zrv_pseudo_atom_append(struct zrv_model *mdl, int typ, const int *indatm,
                                          int indatm_len) {
  if (!mdl) return -1;
  auto &pseudo = extras(mdl).pseudo;
  if (pseudo.count == G_MAXINT) return -1;
  Pseudo &p = pseudo.entries[pseudo.count];
  p.typ = typ;
  if (indatm && indatm_len > 0) p.atoms.assign(indatm, indatm + indatm_len);
  mdl->psd.npseudo = ++pseudo.count;
  if (mdl->psd.maxpseudo < mdl->psd.npseudo) mdl->psd.maxpseudo = mdl->psd.npseudo;
  return mdl->psd.npseudo - 1;
}

// Excluded pairs

void standin::body::zrv_excluded_pair_get(const struct zrv_model *mdl, int indx, int **out_arr,
                                          int *out_arr_len) {
  standin::hand_over<int>({}, out_arr, out_arr_len);
  if (!mdl) return;
  const auto &excluded = extras(mdl).excluded;
  if (!excluded.has(indx)) return;
  const auto pair = excluded.get(indx);
  standin::hand_over(std::vector<int>(pair.begin(), pair.end()), out_arr, out_arr_len);
}

// indatm holds exactly two atom indices; an index past nexcl is ignored.
void standin::body::zrv_excluded_pair_set(struct zrv_model *mdl, int indx, const int *indatm) {
  if (!mdl || !indatm) return;
  auto &excluded = extras(mdl).excluded;
  if (!excluded.has(indx)) return;
  excluded.entries[indx] = {indatm[0], indatm[1]};
}

int standin::body::zrv_model_nexcl_get(const struct zrv_model *mdl) {
  return mdl ? std::max(mdl->rsr.nexcl, 0) : 0;
}

void standin::body::zrv_model_nexcl_set(struct zrv_model *mdl, int num) {
  if (!mdl) return;
  mdl->rsr.nexcl = std::max(num, 0);
  if (mdl->rsr.maxexcl < mdl->rsr.nexcl) mdl->rsr.maxexcl = mdl->rsr.nexcl;
  extras(mdl);
}

int standin::body::zrv_model_npairs_get(const struct zrv_model *mdl) {
  return mdl ? std::max(mdl->rsr.npairs, 0) : 0;
}
