// The energy the stand-in evaluates and optimises: a model's picked
// restraints and its energy data's user terms, over a selection of atoms.
#pragma once

#include <functional>
#include <span>

#include "callbacks.h"
#include "restraints.h"

namespace standin {

// A model's coordinates in place: natm atoms, or all NULL (natm 0) when
// the model has no atoms or its arrays hold fewer than natm.
struct positions {
  float *x = nullptr, *y = nullptr, *z = nullptr;
  int natm = 0;
};
positions positions_of(const zrv_model *mdl);

// A float array with n entries; one of another size is dimensioned
// afresh, zeroed. NULL for no entries.
float *float_array(zrv_float1_array &arr, int n);

// One restraint at the coordinates now.
struct restraint_value {
  int form = 0, group = 0;
  double energy = 0;     // before any schedule scale
  double scale = 1;      // the schedule's scale of its group
  double violation = 0;  // how far its feature lies from the form's best
  double relative = 0;   // the same in standard deviations
  // the residue of each of the model's natm atoms as it holds them now,
  // NULL when not known
  const int *residue = nullptr;
  int natm = 0;
};

// Restraint k of the model without derivatives; false (with the error
// set, or a callback's failure pending) when it cannot be evaluated.
bool value_of_restraint(const char *fn, const zrv_model *mdl, int k, restraint_value &v);

// Whether the residues of a restraint's atoms lie within span[0] to
// span[1] of each other (span may be NULL: any).
bool within_span(const zrv_model *mdl, std::span<const int> atoms, const int *span);

// Called for each restraint an evaluation counts, with its index, value
// and atoms. It must not call back into user code.
using restraint_visit =
    std::function<void(int k, const restraint_value &v, std::span<const int> atoms)>;

class energy_function {
 public:
  // Checks the model and the selection (atom indices, duplicates dropped),
  // or sets the error of fn and gives nullopt. The span limits the
  // residues a restraint may span; scale multiplies the energy of each
  // group (a group past its end is not scaled). Both are copied.
  static std::optional<energy_function> make(const char *fn, zrv_model *mdl,
                                             const zrv_energy_data *edat,
                                             const zrv_libraries *libs, std::span<const int> sel,
                                             const int *span, std::span<const float> scale);

  const char *name() const { return fn_; }
  zrv_model *model() const { return mdl_; }
  const std::vector<int> &atoms() const { return sel_; }

  // The energy at the model's coordinates now: the picked restraints with
  // at least one selected atom, then (with terms) the user terms of the
  // selected atoms. With grad (3 floats per selected atom: x, y, z) the
  // derivatives too; visit sees every restraint counted. False when the
  // evaluation failed: an error is set, or a callback's failure is pending.
  bool evaluate(double &energy, float *grad, const restraint_visit *visit = nullptr,
                bool terms = true);
  // The same with the derivatives into grad, sized to fit.
  bool evaluate(double &energy, std::vector<float> &grad) {
    grad.resize(3 * sel_.size());
    return evaluate(energy, grad.data());
  }

  // Whether the model still has the atoms it had when the function was
  // made; still_valid also sets the error when user code changed them.
  bool holds_atoms() const;
  bool still_valid() const;
  // The model's coordinates now, or false (with the error of still_valid)
  // when user code changed its atoms.
  bool positions_now(positions &p) const;

 private:
  energy_function() = default;
  const char *fn_ = "";
  zrv_model *mdl_ = nullptr;
  const zrv_energy_data *edat_ = nullptr;
  const zrv_libraries *libs_ = nullptr;
  int natm_ = 0;
  std::vector<int> sel_;
  std::vector<int> slot_;  // per atom: its place in sel_, or -1
  std::array<int, 2> span_{};
  bool spanned_ = false;
  std::vector<float> scale_;
};

}  // namespace standin
