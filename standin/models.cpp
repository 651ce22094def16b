// Models: orientation and comparison, the topology's elements, pseudo
// atoms and excluded pairs. Pseudo atoms and excluded pairs are kept beside
// the model, so that what is set can be read back.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "columns.h"
#include "geometry.h"
#include "standin.h"
#include "structure.h"
#include "zrv_model.h"

namespace {

using enum standin::error_code;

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
std::map<const zrv_model *, Extras> &all_extras() {
  static std::map<const zrv_model *, Extras> all;
  return all;
}
const bool extras_forgotten = standin::records::side_table<all_extras>();

Extras &extras(const zrv_model *mdl) {
  Extras &e = all_extras()[mdl];
  e.pseudo.cut(mdl->psd.npseudo);
  e.excluded.cut(mdl->rsr.nexcl);
  return e;
}

void copy_motion(const standin::geometry::Motion &m, float *rotation, float *translation) {
  for (int k = 0; k < 9; ++k) rotation[k] = float(m.rotation[std::size_t(k)]);
  for (int k = 0; k < 3; ++k) translation[k] = float(m.translation[std::size_t(k)]);
}

}  // namespace

// Moves the model's centre to the origin and its principal axes, most
// spread first, onto x, y and z; the outputs (room for 9 and 3 floats)
// give the motion x -> rotation x + translation, row after row.
void standin::body::zrv_model_orient(struct zrv_model *mdl, float *out_rotation,
                                     float *out_translation, int *ierr) {
  no_motion(out_rotation, out_translation);
  if (missing("zrv_model_orient", {{mdl, "model"}})) return status(ierr, true);
  const auto xyz = standin::structure::xyz(mdl->cd);
  const auto m = standin::geometry::principal_axes(standin::structure::positions(xyz));
  standin::structure::move(xyz, m);
  if (out_rotation && out_translation) copy_motion(m, out_rotation, out_translation);
}

// The deviation of atom i of one model from atom i of the other after the
// best fit of the one onto the other; neither moves.
void standin::body::zrv_model_fast_rmsd(const struct zrv_model *mdl, const struct zrv_model *mdl2,
                                        float *out_rms, int *ierr) {
  const char *fn = __func__;
  if (out_rms) *out_rms = 0.0f;
  if (missing(fn, {{mdl, "model"}, {mdl2, "second model"}})) return status(ierr, true);
  const auto a = standin::structure::xyz(mdl->cd), b = standin::structure::xyz(mdl2->cd);
  if (a.size() != b.size()) {
    set_error(sequence_mismatch, "%s: the models have %d and %d atoms", fn, a.size(), b.size());
    return status(ierr, true);
  }
  const auto p = standin::structure::positions(a), q = standin::structure::positions(b);
  const auto d = standin::geometry::deviations(p, q, standin::geometry::fit(p, q));
  if (out_rms) *out_rms = float(standin::geometry::rms(d));
}

// The element of each atom type, by its index.

const char *standin::body::zrv_topology_element_get(const struct zrv_topology *tpl, int indx) {
  if (!tpl) return nullptr;
  auto text = standin::columns::text(tpl->element, indx);
  return text ? standin::intern(*text) : nullptr;
}

// An index past the atom types is ignored.
void standin::body::zrv_topology_element_set(struct zrv_topology *tpl, int indx,
                                             const char *val) {
  if (tpl) standin::columns::set_text(tpl->element, indx, val ? val : "", true);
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
