// Restraints the stand-in makes from a model's own atoms: harmonic
// distances between the CA atoms of a helix, a strand or a pair of
// strands at ideal values of our own, and between selected atoms at their
// distance now.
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
  const char *fn = "zrv_restraints_make_sheet";
  if (missing(fn, {{mdl, "model"}, {atom_ids, "atom_ids"}})) return status(ierr, true);
  const int natm = positions_of(mdl).natm;
  for (int k = 0; k < 2; ++k)
    if (atom_ids[k] < 0 || atom_ids[k] >= natm) {
      set_error(index_error, "%s: atom index %d out of range for a model of %d atoms", fn,
                atom_ids[k], natm);
      return status(ierr, true);
    }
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
