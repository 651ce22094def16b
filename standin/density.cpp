// Density maps, small-angle scattering and model assessment.
//
// The stand-in holds no maps or scattering curves: it checks its
// arguments, keeps the settings in the records and reports scores of zero.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "standin.h"
#include "zrv_density.h"

namespace {

using enum standin::error_code;

using standin::choice;

// Looks a word up in one of the lists below and turns a miss into a value_error naming the caller
// and the setting. On a miss it returns false with out holding the negative result of choice, so a
// caller must not use out until it has tested the return value.
template <std::size_t N>
bool pick(const char *fn, const char *what, const char *word,
          const std::array<const char *, N> &names, int &out) {
  out = choice(word, names);
  if (out >= 0) return true;
  standin::set_error(value_error, "%s: unknown %s '%s'", fn, what, word);
  return false;
}

// The words that pick accepts for each setting. Both density map calls take the map formats from
// the same list, and they only check that word: no record keeps the format.
constexpr std::array<const char *, 3> map_formats = {"XPLOR", "MRC", "CCP4"};
constexpr std::array<const char *, 4> filter_types = {"NONE", "GAUSS", "TRIANGLE", "BOX"};
constexpr std::array<const char *, 2> density_types = {"SPHERE", "GAUSS"};
constexpr std::array<const char *, 2> cc_types = {"CCF", "NCC"};
constexpr std::array<const char *, 3> assess_methods = {"DOPE", "DOPE-HR", "NORMALIZED_DOPE"};

// A Fortran text field: the text, blank-padded, cut at the field's size.
template <std::size_t N> void set_text(char (&field)[N], const char *text) {
  // At most N bytes are copied and no terminator is written, so a reader must go by the field's
  // size. In a field of 4, "AB" becomes "AB" and two blanks, while "ABCDEF" becomes "ABCD" with
  // nothing left to pad.
  std::size_t n = std::min(std::strlen(text), N);
  std::memcpy(field, text, n);
  std::memset(field + n, ' ', N - n);
}

// Scattering records attached to energy data, by position. The records
// are never looked into: the caller keeps them alive.
std::map<const zrv_energy_data *, std::map<int, const zrv_saxsdata *>> &attached() {
  // A function-local static is built on first use, so the table is ready even for a call made
  // while other globals are still being initialised. The outer key is the address of the energy
  // data, the inner one the position given by the caller.
  static std::map<const zrv_energy_data *, std::map<int, const zrv_saxsdata *>> t;
  return t;
}
// The constant gives side_table a place to run at namespace scope. The table is handed over as the
// function attached, not as a map object.
const bool attached_forgotten = standin::records::side_table<attached>();

// Data lines of a whitespace-separated numeric table; '#' starts a comment.
std::optional<int> count_rows(const char *fn, const char *path, std::size_t min_columns) {
  // Returns the number of data rows, or nullopt once an error has been set. The numbers are parsed
  // only to be counted and are then dropped.
  std::ifstream in(path);
  if (!in) {
    standin::set_error(io_error, "File '%s' not found", path);
    return std::nullopt;
  }
  int rows = 0, lineno = 0;
  for (std::string line; std::getline(in, line);) {
    // Counted before anything is skipped, so blank and comment lines count too and an error
    // message gives the line's real place in the file.
    ++lineno;
    auto hash = line.find('#');
    // Cutting at the '#' lets a comment follow data: "0.1 5.2 # first" is read as two columns, and
    // a line that starts with '#' becomes empty.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::size_t columns = 0;
    for (double v; words >> v;) ++columns;
    // The loop above stops either at the end of the text or at a word that is no number, and only
    // the first sets eof. "0.1 abc" stops at "abc" with text left over and is refused, whatever
    // the number of columns read before it.
    if (!words.eof()) {
      standin::set_error(format_error, "%s: line %d of '%s' is not numeric", fn, lineno, path);
      return std::nullopt;
    }
    // This has to come before the width test, or a blank or comment line would be reported as
    // having too few columns.
    if (columns == 0) continue;
    if (columns < min_columns) {
      standin::set_error(format_error, "%s: line %d of '%s' has fewer than %zu columns", fn,
                         lineno, path, min_columns);
      return std::nullopt;
    }
    ++rows;
  }
  // A file that is empty or holds only comments is an error, so a returned count is at least 1.
  if (rows == 0) {
    standin::set_error(format_error, "%s: no data in '%s'", fn, path);
    return std::nullopt;
  }
  return rows;
}

}  // namespace

// Density maps

void standin::body::zrv_density_forces(struct zrv_density *, struct zrv_model *, float *out_val) {
  if (out_val) *out_val = 0.0f;
}

void standin::body::zrv_density_read(struct zrv_density *den, struct zrv_file *fh,
                                     const char *em_density_format, int em_map_size,
                                     const char *filter_type, float voxel_size, float resolution,
                                     const float *filter_values, const char *density_type, float px,
                                     float py, float pz, gboolean, const char *cc_func_type,
                                     int *ierr) {
  // Inside the function __func__ is its plain name without the namespaces, and it begins the
  // messages set below. Renaming the function changes those texts.
  const char *fn = __func__;
  if (missing(fn, {{den, "density record"}, {fh, "file"}, {em_density_format, "map format"},
                   {filter_type, "filter_type"}, {filter_values, "filter_values"},
                   {density_type, "density_type"}, {cc_func_type, "cc_func_type"}}))
    return status(ierr, true);
  int format, filter, function, cc;
  // The words are checked from left to right and the first unknown one ends the chain, so a single
  // error is set even when several words are wrong.
  if (!pick(fn, "map format", em_density_format, map_formats, format) ||
      !pick(fn, "filter_type", filter_type, filter_types, filter) ||
      !pick(fn, "density_type", density_type, density_types, function) ||
      !pick(fn, "cc_func_type", cc_func_type, cc_types, cc))
    return status(ierr, true);
  // The comparisons are written as !(x > 0) because any comparison with NaN is false: NaN is
  // refused here, where x <= 0 would let it through. A map size of 0 is accepted.
  if (em_map_size < 0 || !(voxel_size > 0) || !(resolution > 0) || !std::isfinite(voxel_size) ||
      !std::isfinite(resolution) || !std::isfinite(px) || !std::isfinite(py) ||
      !std::isfinite(pz)) {
    standin::set_error(value_error,
                       "%s: em_map_size must not be negative, voxel_size and resolution must be "
                       "positive and the origin finite",
                       fn);
    return status(ierr, true);
  }
  // Nothing is stored until every check has passed, so a failed call leaves the record as it was.
  den->resolution = resolution;
  den->vox_size = voxel_size;
  // The map is a cube: the one size given is used along all three axes.
  den->nx = den->ny = den->nz = em_map_size;
  den->px = px;
  den->py = py;
  den->pz = pz;
  den->filter_type = filter;
  den->function_type = function;
  den->cc_func_type = cc;
}

void standin::body::zrv_density_grid_search(const struct zrv_density *den,
                                            const char *em_density_format, int num_structures,
                                            const char *dock_order, const char *start_type,
                                            const char *translate_type, int number_of_steps,
                                            float angular_step_size, float temperature,
                                            int best_docked_models, const char *em_fit_output_file,
                                            const char *em_pdb_name, int, int em_pdb_name_len,
                                            const int *chains_num, int chains_num_len, int *ierr) {
  // Only checks its arguments: no search runs and the output file is not opened. The order, start
  // and translate words need only be present, their text is not compared with any list.
  const char *fn = __func__;
  if (missing(fn, {{den, "density record"}, {em_density_format, "map format"},
                   {dock_order, "dock_order"}, {start_type, "start_type"},
                   {translate_type, "translate_type"},
                   {em_fit_output_file, "em_fit_output_file"}, {em_pdb_name, "em_pdb_name"},
                   {chains_num, "chains_num"}}))
    return status(ierr, true);
  // Needed only because pick wants somewhere to put its result.
  int format;
  if (!pick(fn, "map format", em_density_format, map_formats, format)) return status(ierr, true);
  // Names and chain counts are parallel lists, one count for each structure, so 3 names with 2
  // counts are refused.
  if (em_pdb_name_len != chains_num_len) {
    standin::set_error(value_error, "%s: %d structure names but %d chain counts", fn,
                       em_pdb_name_len, chains_num_len);
    return status(ierr, true);
  }
  // At least one structure is required, while zero steps, zero models to keep and a temperature of
  // 0 are all accepted. The negated comparison also refuses a NaN temperature.
  if (num_structures < 1 || number_of_steps < 0 || best_docked_models < 0 ||
      !std::isfinite(angular_step_size) || !(temperature >= 0)) {
    standin::set_error(value_error,
                       "%s: num_structures must be positive, the step and model counts not "
                       "negative, the angle finite and the temperature not negative",
                       fn);
    return status(ierr, true);
  }
}

// Small-angle scattering

void standin::body::zrv_saxs_intens(const struct zrv_model *mdl, struct zrv_saxsdata *saxsd,
                                    const char *filename, gboolean, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {saxsd, "SAXS record"}, {filename, "file name"}}))
    return status(ierr, true);
  // zrv_saxs_ini sets ns from its nmesh, which it requires to be at least 2, so a record that went
  // through it passes here. The file name is only checked for presence.
  if (saxsd->ns < 1) {
    standin::set_error(value_error, "%s: the SAXS record is not set up", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_saxs_chifun(struct zrv_energy_data *enedata, const struct zrv_model *mdl,
                                    gboolean, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{enedata, "energy data"}, {mdl, "model"}})) return status(ierr, true);
  // Uses find rather than operator[], which would add an empty entry for energy data that was
  // merely asked about. An entry comes from zrv_saxsdata_pt_new called with the same energy data
  // address.
  auto it = attached().find(enedata);
  if (it == attached().end() || it->second.empty()) {
    standin::set_error(value_error, "%s: no SAXS data attached to the energy data", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_saxs_pr(const struct zrv_model *mdl, struct zrv_saxsdata *saxsd,
                                const char *filename, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {saxsd, "SAXS record"}, {filename, "file name"}}))
    return status(ierr, true);
  // zrv_saxs_ini accepts nr = 0, so a record can be good enough for zrv_saxs_intens and still be
  // refused here.
  if (saxsd->nr < 1) {
    standin::set_error(value_error, "%s: the SAXS record has no distance bins", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_saxs_ini(struct zrv_saxsdata *saxsd, const struct zrv_model *mdl,
                                 const int *sel1, int sel1_len, double s_min, double s_max,
                                 int maxs, int nmesh, int natomtyp, const char *represtyp,
                                 const char *filename, const char *wswitch, double s_hybrid,
                                 double s_low, double s_hi, const char *spaceflag, double rho_solv,
                                 gboolean use_lookup, int nr, double dr, int nr_exp, double dr_exp,
                                 gboolean use_offset, gboolean use_rolloff, gboolean use_conv,
                                 gboolean mixflag, gboolean pr_smooth, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{saxsd, "SAXS record"}, {mdl, "model"}, {sel1, "sel1"},
                   {represtyp, "represtyp"}, {filename, "file name"}, {wswitch, "wswitch"},
                   {spaceflag, "spaceflag"}}))
    return status(ierr, true);
  // Atom indices in the selection are 1-based: for a model of 10 atoms, 1 to 10 pass and 0 or 11
  // fail. An empty selection skips the loop and is accepted.
  for (int i = 0; i < sel1_len; ++i)
    if (sel1[i] < 1 || sel1[i] > mdl->cd.natm) {
      standin::set_error(value_error, "%s: atom index %d out of range for a model of %d atoms",
                         fn, sel1[i], mdl->cd.natm);
      return status(ierr, true);
    }
  // Requiring nmesh of at least 2 keeps the divisor of s_mesh below from being zero. s_min needs
  // no finiteness test of its own, as it lies between 0 and a finite s_max. Bin counts and widths
  // may be 0.
  if (!(s_min >= 0) || !(s_max > s_min) || maxs < 1 || nmesh < 2 || nmesh > maxs ||
      natomtyp < 1 || nr < 0 || nr_exp < 0 || !(dr >= 0) || !(dr_exp >= 0) ||
      !std::isfinite(s_max) || !std::isfinite(rho_solv)) {
    standin::set_error(value_error,
                       "%s: need 0 <= s_min < s_max, 2 <= nmesh <= maxs, at least one atom type, "
                       "bin counts and widths not negative and a finite solvent density",
                       fn);
    return status(ierr, true);
  }
  saxsd->s_min = s_min;
  saxsd->s_max = s_max;
  saxsd->maxs = maxs;
  saxsd->ns = nmesh;
  // The mesh includes both ends, so nmesh points leave nmesh - 1 gaps: from 0 to 0.5 with 51
  // points the step is 0.5 / 50 = 0.01.
  saxsd->s_mesh = (s_max - s_min) / (nmesh - 1);
  saxsd->natomtyp = natomtyp;
  saxsd->s_hybrid = s_hybrid;
  saxsd->s_low = s_low;
  saxsd->s_hi = s_hi;
  saxsd->rho_solv = rho_solv;
  saxsd->use_lookup = use_lookup;
  saxsd->nr = nr;
  saxsd->dr = dr;
  saxsd->nr_exp = nr_exp;
  saxsd->dr_exp = dr_exp;
  saxsd->use_offset = use_offset;
  saxsd->use_rolloff = use_rolloff;
  saxsd->use_conv = use_conv;
  saxsd->mixflag = mixflag;
  saxsd->pr_smooth = pr_smooth;
  // Only the length of the selection is kept, the indices themselves are not copied.
  saxsd->n_isaxsatm = sel1_len;
  set_text(saxsd->represtyp, represtyp);
  set_text(saxsd->formfac_file, filename);
  set_text(saxsd->wswitch, wswitch);
  set_text(saxsd->spaceflag, spaceflag);
}

// An experimental profile: s, intensity and optionally its error, a line.
void standin::body::zrv_saxs_read(struct zrv_saxsdata *saxsd, const char *filename, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{saxsd, "SAXS record"}, {filename, "file name"}})) return status(ierr, true);
  // Here the file is only validated: the row count is used as a success flag and the record is
  // left unchanged.
  status(ierr, !count_rows(fn, filename, 2));
}

// An experimental distance distribution: r, p(r) and optionally its error.
void standin::body::zrv_saxs_pr_read(struct zrv_saxsdata *saxsd, const char *filename, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{saxsd, "SAXS record"}, {filename, "file name"}})) return status(ierr, true);
  auto rows = count_rows(fn, filename, 2);
  if (!rows) return status(ierr, true);
  // Replaces the nr_exp that zrv_saxs_ini stored, so calling zrv_saxs_ini afterwards overwrites
  // the count read from the file. A file that fails the check leaves the old value.
  saxsd->nr_exp = *rows;
}

void standin::body::zrv_saxsdata_pt_new(struct zrv_energy_data *edat, int indx,
                                        const struct zrv_saxsdata *saxsd) {
  // Attaching at a position already in use replaces the earlier pointer. A null record or a
  // negative position is ignored without an error, as there is no ierr to report through.
  if (edat && saxsd && indx >= 0) attached()[edat][indx] = saxsd;
}

void standin::body::zrv_saxsdata_pt_del(struct zrv_energy_data *edat, int indx) {
  auto it = attached().find(edat);
  if (it == attached().end()) return;
  it->second.erase(indx);
  // Removing the last position drops the whole entry, so zrv_saxs_chifun again finds nothing
  // attached. Only the pointer is forgotten, the scattering record itself is not freed.
  if (it->second.empty()) attached().erase(it);
}

// Assessment

void standin::body::zrv_assess_ga341(const struct zrv_model *mdl, const struct zrv_libraries *libs,
                                     float *out_val1, float *out_val2, float *out_val3,
                                     float *out_val4, float *out_val5, float *out_val6,
                                     float *out_val7, float *out_val8, int *ierr) {
  const char *fn = __func__;
  // The scores are zeroed before any check, so the caller reads 0 rather than leftover values even
  // when the call fails. Outputs passed as null are skipped.
  for (float *v : {out_val1, out_val2, out_val3, out_val4, out_val5, out_val6, out_val7, out_val8})
    if (v) *v = 0.0f;
  if (missing(fn, {{mdl, "model"}, {libs, "libraries record"}})) return status(ierr, true);
  if (mdl->cd.natm < 1) {
    standin::set_error(value_error, "%s: the model has no atoms", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_assess_model(const struct zrv_model *mdl, const struct zrv_libraries *libs,
                                     const char *assess_method, float *out_score, int *ierr) {
  const char *fn = __func__;
  if (out_score) *out_score = 0.0f;
  if (missing(fn, {{mdl, "model"}, {libs, "libraries record"}, {assess_method, "method"}}))
    return status(ierr, true);
  // The chosen method does not affect the score, which stays at the 0 written above. The lookup is
  // there to refuse unknown method names.
  int method;
  if (!pick(fn, "assessment method", assess_method, assess_methods, method))
    return status(ierr, true);
  if (mdl->cd.natm < 1) {
    standin::set_error(value_error, "%s: the model has no atoms", fn);
    return status(ierr, true);
  }
}
