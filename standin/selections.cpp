// Selections, their motions, superposition, perturbation and rigid bodies.
// A selection is a list of atom indices of its model. The functions
// without a status cannot report a bad index, so they then do nothing
// (and the centre they give is the origin). Rigid bodies are kept beside
// the model, so that what is set can be read back.
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "columns.h"
#include "geometry.h"
#include "residues.h"
#include "standin.h"
#include "structure.h"
#include "zrv_alignment.h"
#include "zrv_selection.h"
#include "zrv_startup.h"

namespace {

using enum standin::error_code;
namespace col = standin::columns;
namespace geo = standin::geometry;
namespace st = standin::structure;

// The atoms of the model's selection, or nothing when one is not the
// model's.
std::optional<std::span<const int>> atoms_of(const zrv_model *mdl, const int *indatm, int len) {
  if (!mdl) return std::nullopt;
  const auto sel = st::selection(indatm, len);
  for (int i : sel)
    if (i < 0 || i >= st::xyz(mdl->cd).size()) return std::nullopt;
  return sel;
}

// Moves the selected atoms, if all are the model's.
void move_selection(zrv_model *mdl, const int *indatm, int len, const geo::Motion &m) {
  if (auto sel = atoms_of(mdl, indatm, len)) st::move(st::xyz(mdl->cd), *sel, m);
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
const bool rigid_forgotten = standin::records::side_table<all_rigid>();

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

// The words of a blank-separated list of names.
std::vector<std::string_view> words(const char *list) {
  std::vector<std::string_view> out;
  std::string_view rest = list ? list : "";
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = std::min(rest.find_first_of(" \t"), rest.size());
    out.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return out;
}

// The selected atoms that keep(atom) accepts, in selection order, handed
// over; none when an index is not the model's.
template <class Keep>
void filter_selection(const zrv_model *mdl, const int *indatm, int len, int **out_arr,
                      int *out_arr_len, Keep keep) {
  std::vector<int> kept;
  if (auto sel = atoms_of(mdl, indatm, len))
    for (int i : *sel)
      if (keep(i)) kept.push_back(i);
  standin::hand_over(kept, out_arr, out_arr_len);
}

// The residue type of each atom's residue, 0 where it has none.
struct ResidueTypes {
  explicit ResidueTypes(const zrv_model &mdl)
      : res(col::view<const int>(mdl.cd.iresatm)), types(col::view<const int>(mdl.seq.irestyp)) {}
  int operator()(int atom) const {
    const int r = atom < int(res.size()) ? res[std::size_t(atom)] : -1;
    return r >= 0 && r < int(types.size()) ? types[std::size_t(r)] : 0;
  }
  std::span<const int> res, types;
};

}  // namespace

// The selected atoms whose name is one of the blank-separated names.
void standin::body::zrv_selection_atom_types(const struct zrv_model *mdl, const int *indatm,
                                             int indatm_len, const char *atom_types,
                                             int **out_arr, int *out_arr_len) {
  const auto names = words(atom_types);
  filter_selection(mdl, indatm, indatm_len, out_arr, out_arr_len, [&](int i) {
    const auto name = col::text(mdl->cd.atmnam, i);
    return name && std::ranges::find(names, col::trimmed(*name)) != names.end();
  });
}

// The selected atoms of residues whose type has one of the blank-separated
// names (as zrv_residue_name_from_type gives them).
void standin::body::zrv_selection_residue_types(const struct zrv_model *mdl, const int *indatm,
                                                int indatm_len, const char *residue_types,
                                                int **out_arr, int *out_arr_len,
                                                const struct zrv_libraries *libs) {
  const standin::residues::Table table(libs);
  std::vector<int> wanted;
  for (auto name : words(residue_types))
    if (int t = table.from_name(name)) wanted.push_back(t);
  const auto type_of = mdl ? std::optional<ResidueTypes>(*mdl) : std::nullopt;
  filter_selection(mdl, indatm, indatm_len, out_arr, out_arr_len, [&](int i) {
    return std::ranges::find(wanted, (*type_of)(i)) != wanted.end();
  });
}

// The selected atoms of water residues.
void standin::body::zrv_selection_water_residues(const struct zrv_model *mdl, const int *indatm,
                                                 int indatm_len, int **out_arr, int *out_arr_len,
                                                 const struct zrv_libraries *) {
  const auto type_of = mdl ? std::optional<ResidueTypes>(*mdl) : std::nullopt;
  filter_selection(mdl, indatm, indatm_len, out_arr, out_arr_len,
                   [&](int i) { return (*type_of)(i) == standin::residues::water; });
}

// The selected atoms of hetero residues other than water.
void standin::body::zrv_selection_het_residues(const struct zrv_model *mdl, const int *indatm,
                                               int indatm_len, int **out_arr, int *out_arr_len,
                                               const struct zrv_libraries *libs) {
  const standin::residues::Table table(libs);
  const auto type_of = mdl ? std::optional<ResidueTypes>(*mdl) : std::nullopt;
  filter_selection(mdl, indatm, indatm_len, out_arr, out_arr_len, [&](int i) {
    const int t = (*type_of)(i);
    return t != standin::residues::water && table.hetatm(t);
  });
}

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

// The centre (mean position) of the selected atoms; the origin for none.
void standin::body::zrv_selection_com_get(const struct zrv_model *mdl, const int *indatm,
                                          int indatm_len, float *out_x, float *out_y,
                                          float *out_z) {
  geo::Vec c = {0, 0, 0};
  if (auto sel = atoms_of(mdl, indatm, indatm_len))
    c = geo::centroid(st::positions(st::xyz(mdl->cd), *sel));
  if (out_x) *out_x = float(c[0]);
  if (out_y) *out_y = float(c[1]);
  if (out_z) *out_z = float(c[2]);
}

void standin::body::zrv_selection_translate(struct zrv_model *mdl, const int *indatm,
                                            int indatm_len, const float *vector) {
  if (!vector) return;
  geo::Motion m;
  m.translation = {vector[0], vector[1], vector[2]};
  move_selection(mdl, indatm, indatm_len, m);
}

// A right-handed rotation by `angle` degrees about the axis through the
// origin; a zero axis moves nothing.
void standin::body::zrv_selection_rotate_axis(struct zrv_model *mdl, const int *indatm,
                                              int indatm_len, const float *axis, float angle) {
  if (!axis) return;
  const double len = std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] +
                               double(axis[2]) * axis[2]);
  if (!(len > 0) || !std::isfinite(len) || !std::isfinite(angle)) return;
  const double x = axis[0] / len, y = axis[1] / len, z = axis[2] / len;
  const double a = double(angle) * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
  geo::Motion m;
  m.rotation = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y,
                t * x * y + s * z, t * y * y + c,     t * y * z - s * x,
                t * x * z - s * y, t * y * z + s * x, t * z * z + c};
  move_selection(mdl, indatm, indatm_len, m);
}

// x -> matrix x, the matrix given row after row.
void standin::body::zrv_selection_transform(struct zrv_model *mdl, const int *indatm,
                                            int indatm_len, const float *matrix) {
  if (!matrix) return;
  geo::Motion m;
  for (int k = 0; k < 9; ++k) m.rotation[std::size_t(k)] = matrix[k];
  move_selection(mdl, indatm, indatm_len, m);
}

// The atoms at most `radius` from the point, in index order.
void standin::body::zrv_selection_sphere(const struct zrv_model *mdl, float x, float y, float z,
                                         float radius, int **out_arr, int *out_arr_len) {
  std::vector<int> inside;
  if (mdl) {
    const auto xyz = st::xyz(mdl->cd);
    const double r2 = double(radius) * radius;
    for (int i = 0; i < xyz.size() && radius >= 0; ++i) {
      const auto a = std::size_t(i);
      const double dx = xyz.x[a] - x, dy = xyz.y[a] - y, dz = xyz.z[a] - z;
      if (dx * dx + dy * dy + dz * dz <= r2) inside.push_back(i);
    }
  }
  standin::hand_over(inside, out_arr, out_arr_len);
}

// Each coordinate of the selected atoms moves by a number drawn evenly
// from [-deviation, deviation] with the libraries' random numbers, so the
// same seed moves them the same way.
void standin::body::zrv_randomize_xyz(struct zrv_model *mdl, struct zrv_libraries *libs,
                                      const int *sel1, int sel1_len, float deviation, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {libs, "libraries"}})) return status(ierr, true);
  if (!(deviation >= 0) || !std::isfinite(deviation)) {
    set_error(value_error, "%s: the deviation must be a finite number of at least 0, not %g", fn,
              double(deviation));
    return status(ierr, true);
  }
  const auto xyz = st::xyz(mdl->cd);
  const auto sel = st::selection(sel1, sel1_len);
  if (!st::atoms_valid(fn, xyz.size(), sel)) return status(ierr, true);
  std::vector<bool> moved(std::size_t(xyz.size()), false);
  for (int i : sel) {
    const auto a = std::size_t(i);
    if (moved[a]) continue;
    moved[a] = true;
    for (std::span<float> c : {xyz.x, xyz.y, xyz.z})
      c[a] += deviation * (2 * ::zrv_random_number(libs) - 1);
  }
}

// Superposition

namespace {

constexpr const char *superpose_fn = "zrv_superpose";

// The residue of mdl2 aligned with each residue of mdl (-1 for none), the
// models being the alignment's first two sequences.
bool aligned_residues(const zrv_alignment &aln, const zrv_model &mdl, const zrv_model &mdl2,
                      std::vector<int> &partner) {
  const auto table = col::view2<const int>(aln.ialn);
  if (aln.nseq < 2 || table.cols < 2 || table.rows < aln.naln) {
    standin::set_error(value_error, "%s: the alignment does not hold two sequences",
                       superpose_fn);
    return false;
  }
  const zrv_model *models[] = {&mdl, &mdl2};
  for (int s = 0; s < 2; ++s) {
    const zrv_sequence *seq = ::zrv_alignment_sequence_get(&aln, s);
    if (!seq || seq->nres != models[s]->seq.nres) {
      standin::set_error(sequence_mismatch,
                         "%s: sequence %d of the alignment has %d residues, its model %d",
                         superpose_fn, s, seq ? seq->nres : 0, models[s]->seq.nres);
      return false;
    }
  }
  partner.assign(std::size_t(std::max(mdl.seq.nres, 0)), -1);
  for (int pos = 0; pos < aln.naln; ++pos) {
    const int r1 = table.at(pos, 0), r2 = table.at(pos, 1);
    if (r1 >= 0 && r1 < int(partner.size()) && r2 >= 0) partner[std::size_t(r1)] = r2;
  }
  return true;
}

// The pairs of equivalent atoms: each selected atom of mdl with the atom
// of mdl2 of the same index, or with the atom of the same name in the
// aligned residue.
bool equivalent_atoms(const zrv_model &mdl, const zrv_model &mdl2, const zrv_alignment *aln,
                      std::span<const int> sel, std::vector<int> &from, std::vector<int> &to) {
  const int n1 = st::xyz(mdl.cd).size(), n2 = st::xyz(mdl2.cd).size();
  if (!st::atoms_valid(superpose_fn, n1, sel)) return false;
  std::vector<int> partner;
  if (aln && !aligned_residues(*aln, mdl, mdl2, partner)) return false;
  const auto res = col::view<const int>(mdl.cd.iresatm);
  for (int i : sel) {
    int j = i;
    if (aln) {
      const int r = i < int(res.size()) ? res[std::size_t(i)] : -1;
      const int r2 = r >= 0 && r < int(partner.size()) ? partner[std::size_t(r)] : -1;
      auto name = col::text(mdl.cd.atmnam, i);
      j = r2 >= 0 && name ? st::atom_of_residue(mdl2.cd, r2, *name) : -1;
    } else if (i >= n2) {
      standin::set_error(index_error,
                         "%s: atom index %d out of range (the second model has %d atoms)",
                         superpose_fn, i, n2);
      return false;
    }
    if (j < 0 || j >= n2) continue;
    from.push_back(i);
    to.push_back(j);
  }
  if (from.empty()) {
    standin::set_error(value_error, "%s: no equivalent atoms to superpose", superpose_fn);
    return false;
  }
  return true;
}

}  // namespace

// Fits the selected atoms of mdl onto their equivalents in mdl2 and, with
// `fit`, moves all of mdl by that fit. With `superpose_refine` the fit is
// made again on the pairs within rms_cutoff of each other until they stay
// the same. Outputs, in order: the deviations (RMS) before the fit, after
// it, and after it of the pairs within the cut-off; the motion x ->
// matrix x + vector (room for 9 and 3 floats); the numbers of equivalent
// pairs, of pairs within the cut-off, of refinement cycles, and of pairs
// the fit was made on; the largest and the mean deviation after the fit.
void standin::body::zrv_superpose(struct zrv_model *mdl, struct zrv_model *mdl2,
                                  const struct zrv_alignment *aln, const struct zrv_libraries *,
                                  const int *sel1, int sel1_len, const char *, const char *,
                                  float, gboolean superpose_refine, gboolean fit, gboolean,
                                  float rms_cutoff, float *out_val1, float *out_val2,
                                  float *out_val3, float *out_matrix, float *out_vector,
                                  int *out_num1, int *out_num2, int *out_num3, int *out_num4,
                                  float *out_val4, float *out_val5, int *ierr) {
  for (float *v : {out_val1, out_val2, out_val3, out_val4, out_val5})
    if (v) *v = 0.0f;
  for (int *n : {out_num1, out_num2, out_num3, out_num4})
    if (n) *n = 0;
  no_motion(out_matrix, out_vector);
  if (!mdl || !mdl2) {
    set_error(value_error, "%s: two models are needed", superpose_fn);
    return status(ierr, true);
  }
  if (std::isnan(rms_cutoff) || rms_cutoff < 0) {
    set_error(value_error, "%s: the RMS cut-off must be at least 0, not %g", superpose_fn,
              double(rms_cutoff));
    return status(ierr, true);
  }
  std::vector<int> from, to;
  if (!equivalent_atoms(*mdl, *mdl2, aln, st::selection(sel1, sel1_len), from, to))
    return status(ierr, true);
  const auto p = st::positions(st::xyz(mdl->cd), from), q = st::positions(st::xyz(mdl2->cd), to);
  const geo::Motion none;
  geo::Motion m = fit ? geo::fit(p, q) : none;
  std::vector<double> d = geo::deviations(p, q, m);
  std::vector<bool> used(d.size(), true);
  int cycles = 0;
  for (; fit && superpose_refine && cycles < 100; ++cycles) {
    std::vector<bool> within(d.size());
    std::vector<geo::Vec> pp, qq;
    for (std::size_t k = 0; k < d.size(); ++k)
      if ((within[k] = d[k] <= rms_cutoff)) {
        pp.push_back(p[k]);
        qq.push_back(q[k]);
      }
    if (within == used || pp.size() < 3) break;
    used = within;
    m = geo::fit(pp, qq);
    d = geo::deviations(p, q, m);
  }
  if (fit) st::move(st::xyz(mdl->cd), m);
  std::vector<double> close;
  for (double v : d)
    if (v <= rms_cutoff) close.push_back(v);
  const double before = geo::rms(geo::deviations(p, q, none));
  float matrix[9], vector[3];
  for (int k = 0; k < 9; ++k) matrix[k] = float(m.rotation[std::size_t(k)]);
  for (int k = 0; k < 3; ++k) vector[k] = float(m.translation[std::size_t(k)]);
  if (out_matrix) std::copy(matrix, matrix + 9, out_matrix);
  if (out_vector) std::copy(vector, vector + 3, out_vector);
  const float values[] = {float(before), float(geo::rms(d)), float(geo::rms(close)),
                          float(*std::max_element(d.begin(), d.end())),
                          float(std::accumulate(d.begin(), d.end(), 0.0) / double(d.size()))};
  float *outs[] = {out_val1, out_val2, out_val3, out_val4, out_val5};
  for (int k = 0; k < 5; ++k)
    if (outs[k]) *outs[k] = values[k];
  const int counts[] = {int(d.size()), int(close.size()), cycles,
                        int(std::count(used.begin(), used.end(), true))};
  int *nums[] = {out_num1, out_num2, out_num3, out_num4};
  for (int k = 0; k < 4; ++k)
    if (nums[k]) *nums[k] = counts[k];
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
