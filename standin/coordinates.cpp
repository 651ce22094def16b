// Per-atom and per-residue queries: the text columns of a coordinates
// record, atom and residue searches, and the residue-type and atom-type
// tables.
//
// Atom and residue indices are 0-based, residue and atom types 1-based (0
// stands for none); a search that finds nothing answers -1. The residue
// types answer from the libraries record, or from the built-in table when
// it is NULL.
#include <algorithm>
#include <array>

#include "columns.h"
#include "residues.h"
#include "standin.h"
#include "structure.h"
#include "zrv_coordinates.h"

namespace {

using enum standin::error_code;
namespace col = standin::columns;
namespace st = standin::structure;
using standin::residues::Table;

// A text the caller reads and the stand-in keeps; NULL for none.
const char *kept(std::string_view s) { return s.empty() ? nullptr : standin::intern(s); }

const char *column_get(const zrv_coordinates *cd, const zrv_char1_array zrv_coordinates::*c,
                       int indx) {
  if (!cd) return nullptr;
  auto text = col::text(cd->*c, indx);
  return text ? standin::intern(*text) : nullptr;
}

// Longer text is cut to the column width; NULL blanks the entry.
void column_set(zrv_coordinates *cd, zrv_char1_array zrv_coordinates::*c, int indx,
                const char *val) {
  if (cd) col::set_text(cd->*c, indx, val ? val : "", false);
}

// The first atom from `from` on named `atm`, which may carry a residue
// number as "NAME:RESNUM"; -1 when there is none.
int find_atom(const zrv_coordinates *cd, std::string_view atm, int from) {
  std::size_t colon = atm.find(':');
  std::string_view name = col::trimmed(atm.substr(0, colon));
  std::optional<std::string_view> resnum;
  if (colon != std::string_view::npos) resnum = col::trimmed(atm.substr(colon + 1));
  int n = col::text_length(cd->atmnam);
  for (int i = std::max(from, 0); i < n; ++i) {
    if (col::text(cd->atmnam, i) != name) continue;
    if (resnum && col::text(cd->resnum, i) != *resnum) continue;
    return i;
  }
  return -1;
}

int find_atom_checked(const char *fn, const zrv_coordinates *cd, const char *atm, int offset,
                      int *ierr) {
  if (!cd || !atm) {
    standin::set_error(value_error, "%s: no coordinates or no atom name given", fn);
    standin::status(ierr, true);
    return 0;
  }
  if (offset < 0) {
    standin::set_error(index_error, "%s: atom offset %d out of range", fn, offset);
    standin::status(ierr, true);
    return 0;
  }
  return find_atom(cd, atm, offset);
}

}  // namespace
// Atom text columns

const char *standin::body::zrv_coordinates_atmnam_get(const struct zrv_coordinates *cd, int indx) {
  return column_get(cd, &zrv_coordinates::atmnam, indx);
}

const char *standin::body::zrv_coordinates_element_get(const struct zrv_coordinates *cd, int indx) {
  return column_get(cd, &zrv_coordinates::element, indx);
}

void standin::body::zrv_coordinates_element_set(struct zrv_coordinates *cd, int indx,
                                                const char *val) {
  column_set(cd, &zrv_coordinates::element, indx, val);
}

const char *standin::body::zrv_coordinates_resnum_get(const struct zrv_coordinates *cd, int indx) {
  return column_get(cd, &zrv_coordinates::resnum, indx);
}

void standin::body::zrv_coordinates_resnum_set(struct zrv_coordinates *cd, int indx,
                                               const char *val) {
  column_set(cd, &zrv_coordinates::resnum, indx, val);
}

void standin::body::zrv_coordinates_mark_dirty(struct zrv_coordinates *cd) {
  if (cd) cd->dirty = 1;
}

// Finding atoms

int standin::body::zrv_coordinates_find_atom(const struct zrv_coordinates *cd,
                                             const struct zrv_sequence *, const char *atm,
                                             int *ierr) {
  return find_atom_checked("zrv_coordinates_find_atom", cd, atm, 0, ierr);
}

int standin::body::zrv_coordinates_find_atom_from_offset(const struct zrv_coordinates *cd,
                                                         const struct zrv_sequence *,
                                                         const char *atm, int offset, int *ierr) {
  return find_atom_checked("zrv_coordinates_find_atom_from_offset", cd, atm, offset, ierr);
}

// The atom of residue ir (by the per-atom residue index) named atmnam.
int standin::body::zrv_residue_find_atom(const struct zrv_coordinates *cd,
                                         const struct zrv_sequence *, int ir, const char *atmnam) {
  if (!cd || !atmnam) return -1;
  return st::atom_of_residue(*cd, ir, col::trimmed(atmnam));
}

// res is "NUMBER:CHAIN", or "NUMBER" for the first residue of that number.
int standin::body::zrv_coordinates_find_residue(const struct zrv_coordinates *cd,
                                                const struct zrv_sequence *seq, const char *res) {
  if (!cd || !seq || !res) return -1;
  return st::find_residue(*cd, *seq, res);
}

// The atom of residue ires2 (of cd2) with the name of atom iatm (of cd).
int standin::body::zrv_atom_find_equiv(int iatm, const struct zrv_coordinates *cd,
                                       const struct zrv_sequence *, int ires2,
                                       const struct zrv_coordinates *cd2,
                                       const struct zrv_sequence *, const struct zrv_libraries *) {
  if (!cd || !cd2) return -1;
  auto name = col::text(cd->atmnam, iatm);
  return name ? st::atom_of_residue(*cd2, ires2, *name) : -1;
}

// The mean B factor of the residue's heavy side-chain atoms, and how many
// there are.
void standin::body::zrv_residue_sidechain_biso(const struct zrv_coordinates *cd,
                                               const struct zrv_sequence *seq, int ir,
                                               float *out_biso, int *out_n) {
  double sum = 0;
  int n = 0;
  auto types = seq ? col::view<const int>(seq->irestyp) : std::span<const int>{};
  if (cd && ir >= 0 && ir < int(types.size())) {
    const int restyp = types[std::size_t(ir)];
    auto res = col::view<const int>(cd->iresatm);
    auto biso = col::view<const float>(cd->biso);
    for (std::size_t i = 0; i < std::min(res.size(), biso.size()); ++i) {
      auto name = col::text(cd->atmnam, int(i));
      if (res[i] == ir && name && standin::residues::sidechain_atom(restyp, *name)) {
        sum += biso[i];
        ++n;
      }
    }
  }
  if (out_biso) *out_biso = n ? float(sum / n) : 0.0f;
  if (out_n) *out_n = n;
}

// Residue types

const char *standin::body::zrv_residue_name_from_type(int restyp,
                                                      const struct zrv_libraries *libs) {
  return kept(Table(libs).name(restyp));
}

const char *standin::body::zrv_residue_pdbnam_from_type(int restyp,
                                                        const struct zrv_libraries *libs) {
  return kept(Table(libs).pdbnam(restyp));
}

const char *standin::body::zrv_residue_code_from_type(int restyp,
                                                      const struct zrv_libraries *libs) {
  return kept(Table(libs).code(restyp));
}

gboolean standin::body::zrv_residue_is_hetatm(int restyp, const struct zrv_libraries *libs) {
  return Table(libs).hetatm(restyp) ? TRUE : FALSE;
}

int standin::body::zrv_residue_standard_type(int restyp, const struct zrv_libraries *libs) {
  return Table(libs).standard(restyp);
}

int standin::body::zrv_residue_type_from_name(const char *resnam,
                                              const struct zrv_libraries *libs) {
  return Table(libs).from_name(col::trimmed(resnam));
}

int standin::body::zrv_residue_type_from_pdbnam(const char *resnam,
                                                const struct zrv_libraries *libs) {
  return Table(libs).from_pdbnam(col::trimmed(resnam));
}

int standin::body::zrv_residue_type_from_code(const char *resnam,
                                              const struct zrv_libraries *libs) {
  return Table(libs).from_code(col::trimmed(resnam));
}

// Atom types and names

const char *standin::body::zrv_atom_name_from_type(int atmtyp, const struct zrv_libraries *,
                                                   int *ierr) {
  auto types = standin::residues::atom_types();
  if (atmtyp < 1 || atmtyp > int(types.size())) {
    standin::set_error(index_error, "zrv_atom_name_from_type: atom type %d out of range", atmtyp);
    status(ierr, true);
    return nullptr;
  }
  return types[std::size_t(atmtyp - 1)].name;
}

int standin::body::zrv_atom_type_from_name(const char *chmnam, const struct zrv_libraries *,
                                           int *ierr) {
  const char *fn = __func__;
  std::string_view key = col::trimmed(chmnam);
  auto types = standin::residues::atom_types();
  for (std::size_t i = 0; chmnam && i < types.size(); ++i) {
    if (key == types[i].name) return int(i + 1);
  }
  standin::set_error(value_error, "%s: unknown atom type '%s'", fn,
                     chmnam ? chmnam : "(null)");
  status(ierr, true);
  return 0;
}

// Hydrogen names start with H, possibly after digits ("H1", "HA", "1HB").
gboolean standin::body::zrv_atom_is_hydrogen(const char *atmnam) {
  std::string_view name = col::trimmed(atmnam);
  while (!name.empty() && (name.front() == ' ' || (name.front() >= '0' && name.front() <= '9')))
    name.remove_prefix(1);
  return !name.empty() && name.front() == 'H' ? TRUE : FALSE;
}
