// Restraints as the stand-in keeps them, in a model's restraints record
// where the module's accessors see them (atom indices 0-based):
//
//   ncsr                   restraints held (maxcsr: room for them)
//   itcsr                  3 per restraint: form, group, picked (1 or 0)
//   indcsr, ipcsr, ispec   ncsr + 1 each: where restraint k's atoms (in
//                          indatm), parameters (in pcsr) and features (in
//                          iatm) begin; entry ncsr ends the last restraint
//   iatm                   3 per feature: type, modality, number of atoms
//   indatm, pcsr           the atoms and parameters, restraint by restraint
//   nspec, natmcns, nprmcns   features, atoms and parameters held (max...:
//                          the room for them)
#pragma once

#include <span>

#include "standin.h"

namespace standin {

// The forms of the stand-in's own, each on one feature, with the
// parameters (mean, standard deviation): a harmonic well, and its lower
// or upper half (a bound the feature may pass freely on the other side).
// User forms are numbered from first_user_form.
enum restraint_form : int { harmonic = 1, lower_bound = 2, upper_bound = 3 };

// The feature type of the stand-in's own: the distance between two atoms.
// User features are numbered from first_user_feature.
inline constexpr int distance_feature = 1;

// A restraint unpacked. Features j has type iftyp[j], modality modal[j]
// and the next natm[j] atoms.
struct restraint {
  int form = 0, group = 0;
  bool picked = true;
  std::vector<int> iftyp, modal, natm, atoms;
  std::vector<float> params;

  bool operator==(const restraint &) const = default;
};

// What is wrong with a restraint for its form and features, or nothing.
std::optional<std::string> restraint_fault(const restraint &r);

// The restraints of a record, read in place; valid until the record
// changes (a callback may change it).
class restraint_table {
 public:
  explicit restraint_table(const zrv_restraints &rsr);

  int size() const { return n_; }
  int form(int k) const { return head_[3 * k]; }
  int group(int k) const { return head_[3 * k + 1]; }
  bool picked(int k) const { return head_[3 * k + 2] != 0; }
  std::span<const int> atoms(int k) const {
    return {atoms_ + atom_at_[k], std::size_t(atom_at_[k + 1] - atom_at_[k])};
  }
  std::span<const float> params(int k) const {
    return {params_ + par_at_[k], std::size_t(par_at_[k + 1] - par_at_[k])};
  }
  int features(int k) const { return feat_at_[k + 1] - feat_at_[k]; }
  // Type, modality and atom count of feature j of restraint k.
  const int *feature(int k, int j) const { return feats_ + 3 * (feat_at_[k] + j); }
  restraint get(int k) const;

 private:
  int n_ = 0;
  const int *head_ = nullptr, *atom_at_ = nullptr, *par_at_ = nullptr, *feat_at_ = nullptr,
            *feats_ = nullptr, *atoms_ = nullptr;
  const float *params_ = nullptr;
};

// Every restraint of a record.
std::vector<restraint> restraints_of(const zrv_restraints &rsr);

// Appends restraints (checked by the caller) to a record.
void append_restraints(zrv_restraints &rsr, std::span<const restraint> more);

// Makes the record hold exactly these restraints.
void replace_restraints(zrv_restraints &rsr, std::span<const restraint> all);

void set_picked(zrv_restraints &rsr, int k, bool picked);

}  // namespace standin
