// Restraints the stand-in makes from a model's own atoms: harmonic
// distances between the CA atoms of a helix, a strand or a pair of
// strands at ideal values of our own, and between selected atoms at their
// distance now.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "energy.h"
#include "restraints.h"
#include "structure.h"
#include "zrv_restraints.h"
#include "zrvdev_arrays.h"

namespace {

using enum standin::error_code;
using standin::restraint;
using standin::status;

// CA to CA, in Angstrom: residues i and i+3, i+4 of a helix; i and i+2 of
// a strand; paired residues of neighbouring strands.
constexpr float helix_3 = 5.0f, helix_4 = 6.2f, strand_2 = 6.4f, paired = 4.8f;
constexpr float ideal_sd = 0.1f;

restraint distance(int i, int j, float mean, float sd, int group = 0) {
  return {standin::harmonic, group, true, {standin::distance_feature}, {1}, {2}, {i, j},
          {mean, sd}};
}

// The residues first to last of the model, or false with the error set.
bool residue_range(const char *fn, const zrv_model *mdl, const int *ids) {
  if (standin::missing(fn, {{mdl, "model"}, {ids, "residue_ids"}})) return false;
  if (ids[0] < 0 || ids[1] < ids[0] || ids[1] >= mdl->seq.nres) {
    standin::set_error(index_error, "%s: residues %d to %d out of range for a model of %d", fn,
                       ids[0], ids[1], mdl->seq.nres);
    return false;
  }
  return true;
}

// CA(r) to CA(r + step) at mean for every r from first to last - step,
// where both residues have a CA atom.
void ca_ladder(const zrv_model *mdl, int first, int last, int step, float mean,
               std::vector<restraint> &out) {
  for (int r = first; r + step <= last; ++r) {
    const int i = standin::structure::atom_of_residue(mdl->cd, r, "CA");
    const int j = standin::structure::atom_of_residue(mdl->cd, r + step, "CA");
    if (i >= 0 && j >= 0) out.push_back(distance(i, j, mean, ideal_sd));
  }
}

void make_secondary(const char *fn, zrv_model *mdl, const int *ids,
                    std::initializer_list<std::pair<int, float>> ladders, int *ierr) {
  if (!residue_range(fn, mdl, ids)) return status(ierr, true);
  std::vector<restraint> made;
  for (auto [step, mean] : ladders) ca_ladder(mdl, ids[0], ids[1], step, mean, made);
  standin::append_restraints(mdl->rsr, made);
}

}  // namespace

void standin::body::zrv_restraints_make_alpha(struct zrv_model *mdl, const int *residue_ids,
                                              const struct zrv_libraries *, int *ierr) {
  make_secondary("zrv_restraints_make_alpha", mdl, residue_ids, {{3, helix_3}, {4, helix_4}},
                 ierr);
}

void standin::body::zrv_restraints_make_strand(struct zrv_model *mdl, const int *residue_ids,
                                               const struct zrv_libraries *, int *ierr) {
  make_secondary("zrv_restraints_make_strand", mdl, residue_ids, {{2, strand_2}}, ierr);
}

// Two strands side by side from the residues of the two atoms on, for
// |sheet_h_bonds| residue pairs: running the same way when it is positive,
// the opposite way (the second strand counting down) when negative.
void standin::body::zrv_restraints_make_sheet(struct zrv_model *mdl, const int *atom_ids,
                                              int sheet_h_bonds, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {atom_ids, "atom_ids"}})) return status(ierr, true);
  if (!atoms_within(fn, {atom_ids, 2}, positions_of(mdl).natm)) return status(ierr, true);
  auto residue = [&](int atom) {
    auto *r = static_cast<const int *>(
        zrvdev_array_element(&mdl->cd.iresatm, 1, sizeof(int), atom, 0, 0));
    return r ? *r : -1;
  };
  const int r1 = residue(atom_ids[0]), r2 = residue(atom_ids[1]);
  const int way = sheet_h_bonds < 0 ? -1 : 1;
  std::vector<restraint> made;
  for (int k = 0; k < std::abs(sheet_h_bonds); ++k) {
    const int i = standin::structure::atom_of_residue(mdl->cd, r1 + k, "CA");
    const int j = standin::structure::atom_of_residue(mdl->cd, r2 + way * k, "CA");
    if (i >= 0 && j >= 0 && i != j) made.push_back(distance(i, j, paired, ideal_sd));
  }
  append_restraints(mdl->rsr, made);
}

// restraint_type DISTANCE: every pair of an atom of sel1 and another of
// sel2, no more than maximal_distance apart and within the residue span,
// kept at its distance now with restraint_stdev[0] as its standard
// deviation, in restraint_group. The stand-in makes no other type.
void standin::body::zrv_restraints_make(
    struct zrv_model *mdl, struct zrv_energy_data *, struct zrv_alignment *,
    const struct zrv_io_data *, struct zrv_libraries *, const int *sel1, int sel1_len,
    const int *sel2, int sel2_len, const int *, int, const int *residue_span_range,
    const char *restraint_type, int, int restraint_group, const char *, int,
    float maximal_distance, float, gboolean, gboolean, gboolean, gboolean, float, int, float,
    int, int, const float *restraint_stdev, const float *, int, float, float, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {restraint_type, "restraint_type"},
                   {residue_span_range, "residue_span_range"},
                   {restraint_stdev, "restraint_stdev"}}))
    return status(ierr, true);
  if (!same_word(restraint_type, "DISTANCE")) {
    set_error(not_implemented, "%s: the stand-in core makes DISTANCE restraints only, not %s",
              fn, restraint_type);
    return status(ierr, true);
  }
  if (!(restraint_stdev[0] > 0) || !std::isfinite(restraint_stdev[0])) {
    set_error(value_error, "%s: restraint_stdev[0] must be positive", fn);
    return status(ierr, true);
  }
  const positions p = positions_of(mdl);
  const std::span<const int> first(sel1, std::size_t(std::max(sel1_len, 0))),
      second(sel2, std::size_t(std::max(sel2_len, 0)));
  if (!atoms_within(fn, first, p.natm) || !atoms_within(fn, second, p.natm))
    return status(ierr, true);
  auto in = [](std::span<const int> sel, int a) { return std::ranges::find(sel, a) != sel.end(); };
  std::vector<restraint> made;
  for (int i : first)
    for (int j : second) {
      // a pair in both selections is made once
      if (i == j || (i > j && in(first, j) && in(second, i))) continue;
      const std::array<int, 2> pair{i, j};
      const float d = std::hypot(p.x[i] - p.x[j], p.y[i] - p.y[j], p.z[i] - p.z[j]);
      if (d <= maximal_distance && within_span(mdl, pair, residue_span_range))
        made.push_back(distance(i, j, d, restraint_stdev[0], restraint_group));
    }
  append_restraints(mdl->rsr, made);
}
