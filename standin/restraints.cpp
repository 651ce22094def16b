// Restraints of a model: adding, reading back, picking and removing them,
// their file format, and the energy data's density record. The storage is
// described in restraints.h.
#include "restraints.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "callbacks.h"
#include "energy.h"
#include "files.h"
#include "zrv_restraints.h"
#include "zrvdev_arrays.h"

namespace {

using enum standin::error_code;
using standin::restraint;
using standin::restraint_table;
using standin::format;
using standin::status;

// Gives the address of the first element of a rank-1 array. The cast is unchecked, so T must be
// the type the array holds, and callers treat null as no storage.
template <class T> T *data_of(const void *d) {
  return static_cast<T *>(zrvdev_array_element(d, 1, sizeof(T), 0, 0, 0));
}

// Room for `need` elements, keeping the first `keep`; *room is set to the
// room there is.
template <class T> T *room(void *d, int keep, int need, int *room) {
  const int have = zrvdev_array_extent(d, 0);
  // Storage that is long enough and has the right element size is used as it stands, so pointers
  // into it stay good. Otherwise the array is dimensioned anew and earlier pointers into it must
  // not be used again.
  if (have >= need && zrvdev_array_elem_size(d) == int(sizeof(T))) {
    *room = have;
    return data_of<T>(d);
  }
  std::vector<T> kept;
  // The old values are copied aside first, since dimensioning does not promise to keep them. The
  // min stops the copy at the end of the old array.
  if (const T *old = data_of<T>(d)) kept.assign(old, old + std::min(keep, have));
  // Doubling keeps a long run of single appends from copying everything each time: with room for 8
  // and a need of 9, the new size is 16.
  const int n = std::max({need, 2 * have, 8});
  zrvdev_array_dimension(d, 1, sizeof(T), n, 0, 0);
  T *p = data_of<T>(d);
  std::copy(kept.begin(), kept.end(), p);
  *room = n;
  return p;
}

bool known_form(int form) {
  return (form >= standin::harmonic && form <= standin::upper_bound) ||
         standin::find_user_form(form).has_value();
}

// The atoms a feature type takes, 0 for any number, -1 for no such type.
int feature_atoms(int iftyp) {
  // A user feature gives 0, so restraint_fault merely asks for at least one atom there, whereas a
  // distance must have exactly 2.
  if (iftyp == standin::distance_feature) return 2;
  return standin::find_user_feature(iftyp) ? 0 : -1;
}

}  // namespace

namespace standin {

// Returns the first fault found, or nothing for a restraint that may be stored. Adding and file
// reading both pass through here, so they keep the same rules. The order matters: the list lengths
// are compared before the loop indexes natm by feature, and the feature count is checked before
// modal[0] is read.
std::optional<std::string> restraint_fault(const restraint &r) {
  const std::size_t nfeat = r.iftyp.size();
  if (!known_form(r.form)) return format("no restraint form %d", r.form);
  if (r.group < 0) return format("group %d is negative", r.group);
  if (nfeat == 0) return std::string("a restraint needs at least one feature");
  if (r.modal.size() != nfeat || r.natm.size() != nfeat)
    return format("%zu feature types, %zu modalities and %zu atom counts differ", nfeat,
                r.modal.size(), r.natm.size());
  long atoms = 0;
  for (std::size_t j = 0; j < nfeat; ++j) {
    const int want = feature_atoms(r.iftyp[j]);
    if (want < 0) return format("no feature type %d", r.iftyp[j]);
    if (r.natm[j] < 1 || (want > 0 && r.natm[j] != want))
      return format("feature %zu (type %d) cannot have %d atoms", j, r.iftyp[j], r.natm[j]);
    // The counts of the features together must use up the atom list: user features of 3 and 2
    // atoms need 5 indices.
    atoms += r.natm[j];
  }
  if (atoms != long(r.atoms.size()))
    return format("the features have %ld atoms, %zu are given", atoms, r.atoms.size());
  // There is no upper limit here, because the model the atoms belong to is not known at this
  // point.
  for (int a : r.atoms)
    if (a < 0) return format("atom index %d is negative", a);
  if (r.form > upper_bound) return std::nullopt;  // a user form judges its own
  if (nfeat != 1 || r.modal[0] != 1)
    return format("form %d takes one feature of modality 1", r.form);
  if (r.params.size() != 2) return format("form %d takes 2 parameters (mean, standard deviation), not %zu", r.form, r.params.size());
  // Written as !(x > 0) so that a NaN deviation is refused too, since comparisons with NaN are
  // false.
  if (!std::isfinite(r.params[0]) || !(r.params[1] > 0) || !std::isfinite(r.params[1]))
    return format("form %d needs a finite mean and a positive standard deviation", r.form);
  return std::nullopt;
}

// The table borrows pointers into the record's arrays and copies nothing. Build a new one after
// append_restraints or replace_restraints, which may move the arrays or change the count.
restraint_table::restraint_table(const zrv_restraints &rsr) {
  // an empty record, the common case in a loop of energy terms alone
  if (rsr.ncsr <= 0) return;
  head_ = data_of<int>(&rsr.itcsr);
  atom_at_ = data_of<int>(&rsr.indcsr);
  par_at_ = data_of<int>(&rsr.ipcsr);
  feat_at_ = data_of<int>(&rsr.ispec);
  feats_ = data_of<int>(&rsr.iatm);
  atoms_ = data_of<int>(&rsr.indatm);
  params_ = data_of<float>(&rsr.pcsr);
  // The seven arrays are used together, so if one has no storage the table counts as empty.
  const bool stored = head_ && atom_at_ && par_at_ && feat_at_ && feats_ && atoms_ && params_;
  // no more restraints than the arrays hold, whatever the count says
  const int room = std::min({zrvdev_array_extent(&rsr.itcsr, 0) / 3,
                             zrvdev_array_extent(&rsr.indcsr, 0) - 1,
                             zrvdev_array_extent(&rsr.ipcsr, 0) - 1,
                             zrvdev_array_extent(&rsr.ispec, 0) - 1});
  // The offset arrays need one entry more than there are restraints, hence the minus ones above.
  // If ncsr says 5 but itcsr has 8 elements, 8 / 3 leaves at most 2. An empty offset array would
  // make room -1, and the inner max keeps the clamp's upper limit from falling below 0.
  n_ = stored ? std::clamp(rsr.ncsr, 0, std::max(room, 0)) : 0;
}

// Copies one restraint out, so the result stays good when the record changes. k must lie in 0 to
// size() - 1; it is not checked here.
restraint restraint_table::get(int k) const {
  restraint r;
  r.form = form(k);
  r.group = group(k);
  r.picked = picked(k);
  for (int j = 0; j < features(k); ++j) {
    // A feature is three ints in a row: type, modality and number of atoms.
    const int *f = feature(k, j);
    r.iftyp.push_back(f[0]);
    r.modal.push_back(f[1]);
    r.natm.push_back(f[2]);
  }
  auto a = atoms(k);
  r.atoms.assign(a.begin(), a.end());
  auto p = params(k);
  r.params.assign(p.begin(), p.end());
  return r;
}

// Deep copies in stored order. Callers can edit the list and give it to replace_restraints without
// reading from arrays that are being overwritten.
std::vector<restraint> restraints_of(const zrv_restraints &rsr) {
  restraint_table t(rsr);
  std::vector<restraint> all;
  all.reserve(std::size_t(t.size()));
  for (int k = 0; k < t.size(); ++k) all.push_back(t.get(k));
  return all;
}

// Restraints lie end to end in shared arrays, and the offset arrays say where each begins:
// restraint k owns features feat_at[k] up to, but not including, feat_at[k + 1], and likewise for
// atoms and parameters. Nothing is validated here, so the restraints should have passed
// restraint_fault.
void append_restraints(zrv_restraints &rsr, std::span<const restraint> more) {
  if (more.empty()) return;
  const int n = restraint_table(rsr).size();
  // With no restraints held, the old totals are ignored and writing starts again at the front of
  // the arrays.
  const int nfeat = n ? rsr.nspec : 0, natom = n ? rsr.natmcns : 0, npar = n ? rsr.nprmcns : 0;
  // The sizes are summed before anything is written, so each array is enlarged at most once and
  // the pointers taken below hold for the whole loop.
  int add_feat = 0, add_atom = 0, add_par = 0;
  for (const restraint &r : more) {
    add_feat += int(r.iftyp.size());
    add_atom += int(r.atoms.size());
    add_par += int(r.params.size());
  }
  const int total = n + int(more.size());
  // room for at least one atom and parameter, so that every array is there
  int head_room, atom_at_room, par_at_room, feat_at_room, feat_room, atom_room, par_room;
  int *head = room<int>(&rsr.itcsr, 3 * n, 3 * total, &head_room);
  // The old n + 1 offsets are kept, since the last of them marks where the new data begins.
  int *atom_at = room<int>(&rsr.indcsr, n + 1, total + 1, &atom_at_room);
  int *par_at = room<int>(&rsr.ipcsr, n + 1, total + 1, &par_at_room);
  int *feat_at = room<int>(&rsr.ispec, n + 1, total + 1, &feat_at_room);
  int *feats = room<int>(&rsr.iatm, 3 * nfeat, 3 * (nfeat + add_feat), &feat_room);
  int *atoms = room<int>(&rsr.indatm, natom, std::max(natom + add_atom, 1), &atom_room);
  float *params = room<float>(&rsr.pcsr, npar, std::max(npar + add_par, 1), &par_room);
  // The first offset has to be 0. With restraints already held, entry n was written as the end of
  // the last one and is the start of the next.
  if (n == 0) atom_at[0] = par_at[0] = feat_at[0] = 0;
  int k = n;
  for (const restraint &r : more) {
    head[3 * k] = r.form;
    head[3 * k + 1] = r.group;
    head[3 * k + 2] = r.picked ? 1 : 0;
    int f = feat_at[k];
    for (std::size_t j = 0; j < r.iftyp.size(); ++j, ++f) {
      feats[3 * f] = r.iftyp[j];
      feats[3 * f + 1] = r.modal[j];
      feats[3 * f + 2] = r.natm[j];
    }
    // The end of this restraint doubles as the start of the next. After two distance restraints
    // with 2 parameters each, feat_at is 0, 1, 2 while atom_at and par_at are both 0, 2, 4.
    feat_at[k + 1] = f;
    // copy returns the place after the last atom written; its distance from the start of the array
    // is the next offset.
    atom_at[k + 1] = int(std::copy(r.atoms.begin(), r.atoms.end(), atoms + atom_at[k]) - atoms);
    par_at[k + 1] =
        int(std::copy(r.params.begin(), r.params.end(), params + par_at[k]) - params);
    ++k;
  }
  rsr.ncsr = total;
  // The capacity in restraints is set by the tightest of the four arrays. If all four have 8
  // elements, the heads hold 8 / 3 = 2 restraints and the offsets 7, so maxcsr is 2.
  rsr.maxcsr = std::min({head_room / 3, atom_at_room - 1, par_at_room - 1, feat_at_room - 1});
  rsr.nspec = feat_at[total];
  rsr.maxspec = feat_room / 3;
  rsr.natmcns = atom_at[total];
  rsr.maxatmcns = atom_room;
  rsr.nprmcns = par_at[total];
  rsr.maxprmcns = par_room;
  rsr.dirty = 1;
}

// Zeroing the counts makes append_restraints see an empty record and write from the front, reusing
// storage that is large enough.
void replace_restraints(zrv_restraints &rsr, std::span<const restraint> all) {
  rsr.ncsr = rsr.nspec = rsr.natmcns = rsr.nprmcns = 0;
  append_restraints(rsr, all);
  // append_restraints returns early for an empty list, so a plain clear would not be marked
  // without this line.
  rsr.dirty = 1;
}

void set_picked(zrv_restraints &rsr, int k, bool picked) {
  int *head = data_of<int>(&rsr.itcsr);
  // An index out of range is ignored. The flag is changed in place and no array moves, so a
  // restraint_table made earlier stays usable.
  if (head && k >= 0 && k < restraint_table(rsr).size()) head[3 * k + 2] = picked ? 1 : 0;
}

}  // namespace standin

namespace {

// The file format: a header line, then one line per restraint
//   R form group picked nfeat natoms nparams
//     (type modality atoms) per feature, the atoms, the parameters
// Blank lines and lines starting with '#' are skipped.
constexpr const char *file_header = "ZORVANE RESTRAINTS 1";

// The fewest digits that read back as the same float (nine always do).
std::string shortest(float v) {
  // Tries 6 digits, then more until the text reads back equal. 0.1f needs only "0.1", while
  // 16777216 needs 8 digits, since 6 give 1.67772e+07. The stop at 9 also ends the loop for NaN,
  // which equals nothing.
  for (int digits = 6;; ++digits) {
    std::string s = format("%.*g", digits, double(v));
    if (digits == 9 || std::strtof(s.c_str(), nullptr) == v) return s;
  }
}

// Writes the fields in the order parse_line reads them, so the two must change together. The
// counts come first so that the reader knows how to split the numbers after them. The doubled
// blanks just set the groups apart; the reader splits on any white space.
std::string line_of(const restraint &r) {
  std::string s = format("R %d %d %d %zu %zu %zu", r.form, r.group, r.picked ? 1 : 0,
                       r.iftyp.size(), r.atoms.size(), r.params.size());
  for (std::size_t j = 0; j < r.iftyp.size(); ++j)
    s += format("  %d %d %d", r.iftyp[j], r.modal[j], r.natm[j]);
  s += " ";
  for (int a : r.atoms) s += format(" %d", a);
  s += " ";
  for (float p : r.params) {
    s += ' ';
    s += shortest(p);
  }
  return s + "\n";
}

// The whole word must be a number: "12x" stops strtol at the x and fails. An empty word would pass
// as 0, but words read with >> have at least one character.
bool as_int(const std::string &w, int &v) {
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  char *end = nullptr;
  const long x = std::strtol(w.c_str(), &end, 10);
  if (*end || errno || x < G_MININT || x > G_MAXINT) return false;
  v = int(x);
  return true;
}

bool as_float(const std::string &w, float &v) {
  char *end = nullptr;
  const double x = std::strtod(w.c_str(), &end);
  // The range is tested as a double, before narrowing. "nan", "inf" and "1e999", which strtod
  // turns into infinity, are refused.
  if (*end || !std::isfinite(x) || std::fabs(x) > G_MAXFLOAT) return false;
  v = float(x);
  return true;
}

// The restraint of one line, or what is wrong with it.
std::optional<std::string> parse_line(const std::string &line, restraint &r) {
  std::vector<std::string> w;
  std::istringstream in(line);
  for (std::string word; in >> word;) w.push_back(word);
  // This needs at least one word on the line; the reader passes over blank lines and comments
  // before calling.
  if (w[0] != "R") return format("'%s' does not begin a restraint", w[0].c_str());
  constexpr std::size_t head = 7;  // R and six counts
  // Holds form, group, picked, features, atoms and parameters, in that order.
  int c[head - 1];
  for (std::size_t i = 1; i < head; ++i)
    if (i >= w.size() || !as_int(w[i], c[i - 1]))
      return i < w.size() ? format("'%s' is not an integer", w[i].c_str())
                          : std::string("a restraint has R and six counts first");
  const int picked = c[2], nfeat = c[3], natom = c[4], npar = c[5];
  if (nfeat < 0 || natom < 0 || npar < 0) return std::string("a count is negative");
  // Worked out in size_t so that large counts do not overflow an int. One distance with 2
  // parameters needs 7 + 3 + 2 + 2 = 14 words.
  const std::size_t need = head + 3 * std::size_t(nfeat) + std::size_t(natom) + std::size_t(npar);
  // The exact match is required before the vectors are sized, so a huge count in a short line is
  // reported instead of being allocated.
  if (w.size() != need)
    return format("its counts ask for %zu numbers after them, it has %zu", need - head,
                  w.size() - head);
  if (picked != 0 && picked != 1) return format("picked must be 0 or 1, not %d", picked);
  r.form = c[0], r.group = c[1], r.picked = picked == 1;
  // The feature triples and the atom indices are all integers, so one loop reads both: the triples
  // first, then the atoms from position 3 * nfeat on.
  std::vector<int> ints(3 * std::size_t(nfeat) + std::size_t(natom));
  for (std::size_t i = 0; i < ints.size(); ++i)
    if (!as_int(w[head + i], ints[i])) return format("'%s' is not an integer", w[head + i].c_str());
  r.params.resize(std::size_t(npar));
  for (std::size_t i = 0; i < r.params.size(); ++i) {
    const std::string &word = w[head + ints.size() + i];
    if (!as_float(word, r.params[i])) return format("'%s' is not a number", word.c_str());
  }
  for (int j = 0; j < nfeat; ++j) {
    r.iftyp.push_back(ints[std::size_t(3 * j)]);
    r.modal.push_back(ints[std::size_t(3 * j + 1)]);
    r.natm.push_back(ints[std::size_t(3 * j + 2)]);
  }
  r.atoms.assign(ints.begin() + 3 * nfeat, ints.end());
  // The line was well formed; this last check refuses what zrv_restraints_add would refuse as
  // well.
  return standin::restraint_fault(r);
}

bool blank_or_comment(const std::string &line) {
  // Counting \r as blank lets empty lines of files with CRLF endings pass as empty.
  auto first = line.find_first_not_of(" \t\r\n");
  return first == std::string::npos || line[first] == '#';
}

// Whether two restraints restrain the same thing the same way; a distance
// is the same either way round.
bool same_restraint(const restraint &a, const restraint &b) {
  // Parameters must be exactly equal, with no tolerance. The picked flags are not compared.
  if (a.form != b.form || a.group != b.group || a.iftyp != b.iftyp || a.modal != b.modal ||
      a.natm != b.natm || a.params != b.params)
    return false;
  if (a.atoms == b.atoms) return true;
  // Atoms 3, 9 and 9, 3 are the same distance. Other features keep their atom order, since a user
  // feature may depend on it. Indexing two atoms relies on the rule that a distance has exactly 2.
  return a.iftyp.size() == 1 && a.iftyp[0] == standin::distance_feature &&
         a.atoms[0] == b.atoms[1] && a.atoms[1] == b.atoms[0];
}

}  // namespace

void standin::body::zrv_restraints_clear(struct zrv_model *mdl) {
  // An empty list sets the counts to 0 and marks the record dirty; the arrays keep their storage
  // for later restraints.
  if (mdl) replace_restraints(mdl->rsr, {});
}

void standin::body::zrv_restraints_unpick_all(struct zrv_restraints *rsr) {
  if (!rsr) return;
  for (int k = 0; k < restraint_table(*rsr).size(); ++k) set_picked(*rsr, k, false);
}

// The new restraint's index goes to *out_n. Restraints are stored alike
// whether or not use_array is set.
void standin::body::zrv_restraints_add(struct zrv_restraints *rsr, int iform, int group,
                                       const int *iftyp, int iftyp_len, const int *modal,
                                       int modal_len, const int *natm, int natm_len,
                                       const int *indatm, int indatm_len, const float *pcsr,
                                       int pcsr_len, gboolean, int *out_n, int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{rsr, "restraints record"}})) return status(ierr, true);
  auto list = [](const auto *p, int n) {
    using T = std::remove_const_t<std::remove_pointer_t<decltype(p)>>;
    return p && n > 0 ? std::vector<T>(p, p + n) : std::vector<T>{};
  };
  restraint r{iform, group, true, list(iftyp, iftyp_len), list(modal, modal_len),
              list(natm, natm_len), list(indatm, indatm_len), list(pcsr, pcsr_len)};
  if (auto fault = restraint_fault(r)) {
    set_error(value_error, "%s: %s", fn, fault->c_str());
    return status(ierr, true);
  }
  append_restraints(*rsr, {&r, 1});
  if (out_n) *out_n = rsr->ncsr - 1;
}

void standin::body::zrv_restraints_get(const struct zrv_restraints *rsr, int indx,
                                       int *out_iform, int **out_iftyp, int *out_iftyp_len,
                                       int **out_modal, int *out_modal_len, int **out_indatm,
                                       int *out_indatm_len, float **out_pcsr, int *out_pcsr_len,
                                       int *ierr) {
  const char *fn = __func__;
  if (out_iform) *out_iform = 0;
  hand_over<int>({}, out_iftyp, out_iftyp_len);
  hand_over<int>({}, out_modal, out_modal_len);
  hand_over<int>({}, out_indatm, out_indatm_len);
  hand_over<float>({}, out_pcsr, out_pcsr_len);
  if (missing(fn, {{rsr, "restraints record"}})) return status(ierr, true);
  restraint_table t(*rsr);
  if (indx < 0 || indx >= t.size()) {
    set_error(index_error, "%s: restraint %d out of range (%d held)", fn, indx, t.size());
    return status(ierr, true);
  }
  restraint r = t.get(indx);
  if (out_iform) *out_iform = r.form;
  hand_over(r.iftyp, out_iftyp, out_iftyp_len);
  hand_over(r.modal, out_modal, out_modal_len);
  hand_over(r.atoms, out_indatm, out_indatm_len);
  hand_over(r.params, out_pcsr, out_pcsr_len);
}

// Appends the file's restraints; a broken file adds none.
void standin::body::zrv_restraints_read(struct zrv_model *mdl, struct zrv_file *fh, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}})) return status(ierr, true);
  std::vector<std::string> lines;
  if (!files::read_lines(fn, fh, lines)) return status(ierr, true);
  std::vector<restraint> read;
  bool headed = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (blank_or_comment(lines[i])) continue;
    std::optional<std::string> fault;
    if (!headed) {
      headed = standin::stripped(lines[i]) == file_header;
      if (!headed) fault = format("not a restraints file (no '%s' line first)", file_header);
    } else {
      restraint r;
      fault = parse_line(lines[i], r);
      read.push_back(std::move(r));
    }
    if (fault) {
      set_error(format_error, "%s: line %zu: %s", fn, i + 1, fault->c_str());
      return status(ierr, true);
    }
  }
  if (!headed) {
    set_error(format_error, "%s: line %zu: not a restraints file (no '%s' line)", fn,
              lines.size() + 1, file_header);
    return status(ierr, true);
  }
  append_restraints(mdl->rsr, read);
}

void standin::body::zrv_restraints_write(struct zrv_model *mdl, struct zrv_file *fh, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}})) return status(ierr, true);
  std::string out = std::string(file_header) + "\n";
  for (const restraint &r : restraints_of(mdl->rsr)) out += line_of(r);
  if (!files::write(fn, fh, out)) status(ierr, true);
}

// Picks (in addition to those picked) the model's restraints with at least
// restraint_sel_atoms of their atoms in sel1 (all of them, when they have
// fewer or the number is below 1), whose residues lie within the span,
// and whose energy reaches restraints_filter[group] (the last item for
// groups past the end; no filter when it is empty).
void standin::body::zrv_restraints_pick(struct zrv_model *mdl, const int *sel1, int sel1_len,
                                        const int *residue_span_range, int restraint_sel_atoms,
                                        const float *restraints_filter,
                                        int restraints_filter_len, int *ierr) {
  const char *fn = __func__;
  if (!mdl) return;  // no restraints to pick
  std::vector<int> in_sel;
  for (int i = 0; sel1 && i < sel1_len; ++i) in_sel.push_back(sel1[i]);
  std::sort(in_sel.begin(), in_sel.end());
  for (int k = 0; k < restraint_table(mdl->rsr).size(); ++k) {
    restraint_table t(mdl->rsr);  // a user form may change the restraints
    if (k >= t.size()) break;
    auto atoms = t.atoms(k);
    long inside = std::count_if(atoms.begin(), atoms.end(), [&](int a) {
      return std::binary_search(in_sel.begin(), in_sel.end(), a);
    });
    long need = restraint_sel_atoms >= 1 ? std::min<long>(restraint_sel_atoms, long(atoms.size()))
                                         : long(atoms.size());
    if (inside < need || !within_span(mdl, atoms, residue_span_range)) continue;
    if (restraints_filter && restraints_filter_len > 0) {
      const float cut = restraints_filter[std::min(t.group(k), restraints_filter_len - 1)];
      restraint_value v;
      if (!value_of_restraint(fn, mdl, k, v)) return status(ierr, true);
      if (v.energy < cut) continue;
    }
    set_picked(mdl->rsr, k, true);
  }
}

void standin::body::zrv_restraints_remove_unpicked(struct zrv_restraints *rsr) {
  if (!rsr) return;
  std::vector<restraint> all = restraints_of(*rsr);
  std::erase_if(all, [](const restraint &r) { return !r.picked; });
  // The survivors keep their order but move up: if restraint 1 of 0, 1, 2 is removed, the old 2
  // becomes 1. Indices held by callers from before no longer fit.
  replace_restraints(*rsr, all);
}

// Unpicks every picked restraint that repeats an earlier picked one; the
// number unpicked goes to *out_n.
void standin::body::zrv_restraints_unpick_redundant(struct zrv_restraints *rsr, int *out_n) {
  if (out_n) *out_n = 0;
  if (!rsr) return;
  // Comparing works on copies while the flags are changed in the record; both hold the same order,
  // so index k means the same restraint in each.
  std::vector<restraint> all = restraints_of(*rsr);
  int n = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (!all[k].picked) continue;
    // Looking only at earlier restraints lets the first of a group of equals survive. Three equal
    // ones leave the first picked and count 2.
    for (std::size_t j = 0; j < k; ++j)
      if (all[j].picked && same_restraint(all[j], all[k])) {
        set_picked(*rsr, int(k), false);
        // The copy must follow the record, so that later restraints are compared with survivors
        // only.
        all[k].picked = false;
        ++n;
        break;
      }
  }
  if (out_n) *out_n = n;
}

// Unpicks the model's restraints on exactly the atoms given, in any order.
void standin::body::zrv_restraints_unpick(struct zrv_model *mdl, const int *atom_ids,
                                          int atom_ids_len, int *) {
  if (!mdl) return;  // no restraints to unpick
  // A null list or a negative length gives an empty list, which does not match any restraint that
  // has atoms.
  std::vector<int> want(atom_ids, atom_ids + std::max(atom_ids ? atom_ids_len : 0, 0));
  std::sort(want.begin(), want.end());
  // One table serves the whole loop, because set_picked changes flags in place and moves nothing.
  restraint_table t(mdl->rsr);
  for (int k = 0; k < t.size(); ++k) {
    auto atoms = t.atoms(k);
    std::vector<int> have_atoms(atoms.begin(), atoms.end());
    std::sort(have_atoms.begin(), have_atoms.end());
    // Sorted lists compare regardless of order, but length and repeats count: giving one atom of a
    // distance does not unpick it.
    if (have_atoms == want) set_picked(mdl->rsr, k, false);
  }
}

namespace {

// An atom by what names it across models: residue number and atom name.
std::pair<std::string, std::string> atom_key(const zrv_model *mdl, int i) {
  // Null texts become empty strings, since a std::string must not be built from null. The key
  // holds no chain, so atoms of two chains with the same residue number and name share it.
  const char *res = ::zrv_coordinates_resnum_get(&mdl->cd, i);
  const char *name = ::zrv_coordinates_atmnam_get(&mdl->cd, i);
  return {res ? res : "", name ? name : ""};
}

}  // namespace

// mdl's restraints refer to the atoms of mdl2; they are made to refer to
// the atoms of mdl with the same residue number and atom name. Restraints
// on an atom mdl does not have are removed (a warning says how many).
void standin::body::zrv_restraints_reindex(struct zrv_model *mdl, const struct zrv_model *mdl2,
                                           int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {mdl2, "model to reindex from"}})) return status(ierr, true);
  std::map<std::pair<std::string, std::string>, int> here;
  for (int i = std::max(mdl->cd.natm, 0) - 1; i >= 0; --i) {
    auto key = atom_key(mdl, i);
    if (!key.second.empty()) here[key] = i;  // the first atom of a name wins
  }
  std::vector<int> to(std::size_t(std::max(mdl2->cd.natm, 0)), -1);
  for (std::size_t i = 0; i < to.size(); ++i) {
    auto it = here.find(atom_key(mdl2, int(i)));
    if (it != here.end()) to[i] = it->second;
  }
  std::vector<restraint> kept;
  int dropped = 0;
  for (restraint r : restraints_of(mdl->rsr)) {
    bool all = true;
    for (int &a : r.atoms) {
      all = all && a < int(to.size()) && to[std::size_t(a)] >= 0;
      if (all) a = to[std::size_t(a)];
    }
    if (all) kept.push_back(std::move(r));
    else ++dropped;
  }
  replace_restraints(mdl->rsr, kept);
  if (dropped &&
      !log(log_warnings, "%s: %d restraints removed: their atoms are not in the model", fn,
           dropped))
    status(ierr, true);
}

// Energy data: the density record it is given.

void standin::body::zrv_energy_data_density_set(struct zrv_energy_data *ene,
                                                const struct zrv_density *den) {
  // Only the pointer is stored, so the density record must outlive its use here or be unset first;
  // zrv_density_free does not clear it.
  if (ene) ene->den = den;
}

void standin::body::zrv_energy_data_density_unset(struct zrv_energy_data *ene) {
  if (ene) ene->den = nullptr;
}
