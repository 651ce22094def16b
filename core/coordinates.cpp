// Per-atom and per-residue queries: the text columns of a coordinates
// record, atom searches, and the residue-type and atom-type tables.
//
// The text columns are rank-1 character arrays whose element size is the
// column width, blank padded. Atom and residue indices are 0-based, residue
// and atom types 1-based (0 stands for none). The tables are built in: the
// libraries record may be NULL.
#include <algorithm>
#include <array>

#include "standin.h"
#include "zrv_coordinates.h"
#include "zrvdev_arrays.h"

namespace {

using enum standin::error_code;

// A residue type is the entry's position in the table plus 1. standard is such a type as well:
// type 21, MSE, counts as 11, MET, while HOH counts as itself, 22.
struct Residue {
  const char *name, *pdbnam, *code;
  int standard;  // the standard type it counts as
  bool hetatm;
};

// Types 1 to 20 are the standard residues, in the order of their codes.
constexpr std::array<Residue, 22> residues = {{
    {"ALA", "ALA", "A", 1, false},  {"CYS", "CYS", "C", 2, false},
    {"ASP", "ASP", "D", 3, false},  {"GLU", "GLU", "E", 4, false},
    {"PHE", "PHE", "F", 5, false},  {"GLY", "GLY", "G", 6, false},
    {"HIS", "HIS", "H", 7, false},  {"ILE", "ILE", "I", 8, false},
    {"LYS", "LYS", "K", 9, false},  {"LEU", "LEU", "L", 10, false},
    {"MET", "MET", "M", 11, false}, {"ASN", "ASN", "N", 12, false},
    {"PRO", "PRO", "P", 13, false}, {"GLN", "GLN", "Q", 14, false},
    {"ARG", "ARG", "R", 15, false}, {"SER", "SER", "S", 16, false},
    {"THR", "THR", "T", 17, false}, {"VAL", "VAL", "V", 18, false},
    {"TRP", "TRP", "W", 19, false}, {"TYR", "TYR", "Y", 20, false},
    {"MSE", "MSE", "m", 11, true},  {"HOH", "HOH", "w", 22, true},
}};

// The order carries meaning: a type is the position plus 1, so "C" is 1 and "HA" is 16, and
// inserting a name in the middle would renumber those after it.
constexpr std::array<const char *, 16> atom_types = {
    "C", "CA", "CT1", "CT2", "CT3", "CPH1", "N", "NH1", "NH2", "NH3", "O", "OC", "OH1", "S", "H",
    "HA"};

const Residue *residue(int restyp) {
  // Tested before the subtraction, so 0 for no type, negative numbers and anything above 22 give
  // nullptr, never an index outside the table.
  if (restyp < 1 || restyp > int(residues.size())) return nullptr;
  return &residues[std::size_t(restyp - 1)];
}

// Text up to a NUL, without trailing blanks.
std::string_view trimmed(std::string_view s) {
  // Without a NUL, find gives npos and substr keeps the whole text, so a column entry that fills
  // its width works too. Leading blanks stay and count in comparisons.
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// NULL becomes empty text, so a function that must tell the two apart has to test the pointer
// itself.
std::string_view trimmed(const char *s) { return s ? trimmed(std::string_view(s)) : ""; }

int column_length(const zrv_char1_array *col) { return zrvdev_array_extent(col, 0); }

// The entry of a text column, or nothing when absent.
std::optional<std::string_view> entry(const zrv_char1_array *col, int indx) {
  int width = zrvdev_array_elem_size(col);
  // The view made from this points into the column and has no closing NUL; its text changes once
  // the entry is overwritten.
  auto *p = static_cast<const char *>(zrvdev_array_element(col, 1, width, indx, 0, 0));
  if (!p) return std::nullopt;
  return trimmed(std::string_view(p, std::size_t(width)));
}

const char *column_get(const zrv_coordinates *cd, const zrv_char1_array zrv_coordinates::*col,
                       int indx) {
  if (!cd) return nullptr;
  auto text = entry(&(cd->*col), indx);
  // intern gives a NUL-terminated copy that outlives the column, so the caller neither frees the
  // result nor sees it change after a later column_set.
  return text ? standin::intern(*text) : nullptr;
}

// Longer text is cut to the column width; NULL blanks the entry.
void column_set(zrv_coordinates *cd, zrv_char1_array zrv_coordinates::*col, int indx,
                const char *val) {
  if (!cd) return;
  int width = zrvdev_array_elem_size(&(cd->*col));
  auto *p = static_cast<char *>(zrvdev_array_element(&(cd->*col), 1, width, indx, 0, 0));
  if (!p) return;
  std::string_view text = val ? std::string_view(val) : "";
  // Caps the copy at the column width. With width 4, "CA" is stored followed by two blanks and
  // "ABCDE" as "ABCD". No NUL is added, and dirty isn't set here; zrv_coordinates_mark_dirty does
  // that.
  std::size_t n = std::min(text.size(), std::size_t(width));
  std::memset(p, ' ', std::size_t(width));
  std::memcpy(p, text.data(), n);
}

// The first atom from `from` on named `atm`, which may carry a residue
// number as "NAME:RESNUM"; -1 when there is none.
int find_atom(const zrv_coordinates *cd, std::string_view atm, int from) {
  // "CA:12" splits into name CA and number 12. Without a colon, npos makes substr keep all of the
  // text and any residue matches; "CA:" asks for a blank residue number.
  std::size_t colon = atm.find(':');
  std::string_view name = trimmed(atm.substr(0, colon));
  std::optional<std::string_view> resnum;
  if (colon != std::string_view::npos) resnum = trimmed(atm.substr(colon + 1));
  int n = column_length(&cd->atmnam);
  for (int i = std::max(from, 0); i < n; ++i) {
    // entry may give nothing, and an empty optional never equals a name, so an absent entry is
    // skipped without a separate test.
    if (entry(&cd->atmnam, i) != name) continue;
    if (resnum && entry(&cd->resnum, i) != *resnum) continue;
    return i;
  }
  return -1;
}

// Bad arguments return 0 with an error, but 0 is also the index of the first atom, so the error
// has to be looked at first. Not finding the atom is no error and gives -1.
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

// Matching is case sensitive and the first hit wins: code "M" gives 11 and "m" gives 21. Trailing
// blanks in the key don't matter, and 0 means no match.
template <class F> int residue_type(const char *resnam, F field) {
  if (!resnam) return 0;
  std::string_view key = trimmed(resnam);
  for (std::size_t i = 0; i < residues.size(); ++i)
    if (key == field(residues[i])) return int(i + 1);
  return 0;
}

// The text is a literal from the table, so it stays valid for the whole run and must not be freed.
template <class F> const char *residue_text(int restyp, F field) {
  const Residue *r = residue(restyp);
  return r ? field(*r) : nullptr;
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
  // The atom at offset itself is included, so to find the next match pass the last index plus 1.
  return find_atom_checked("zrv_coordinates_find_atom_from_offset", cd, atm, offset, ierr);
}

// The atom of residue ir (by the per-atom residue index) named atmnam.
int standin::body::zrv_residue_find_atom(const struct zrv_coordinates *cd,
                                         const struct zrv_sequence *, int ir, const char *atmnam) {
  // There is no ierr, so missing arguments look the same as an atom that was not found.
  if (!cd || !atmnam) return -1;
  std::string_view name = trimmed(atmnam);
  int n = column_length(&cd->atmnam);
  for (int i = 0; i < n; ++i) {
    auto *res = static_cast<const int *>(zrvdev_array_element(&cd->iresatm, 1, sizeof(int), i, 0, 0));
    // ir is compared with iresatm as stored, and the name is taken whole: unlike in find_atom, a
    // colon has no special meaning here.
    if (res && *res == ir && entry(&cd->atmnam, i) == name) return i;
  }
  return -1;
}

// Residue types

const char *standin::body::zrv_residue_name_from_type(int restyp, const struct zrv_libraries *) {
  return residue_text(restyp,
                      [](const Residue &r) { return r.name; });
}

const char *standin::body::zrv_residue_pdbnam_from_type(int restyp, const struct zrv_libraries *) {
  return residue_text(restyp,
                      [](const Residue &r) { return r.pdbnam; });
}

const char *standin::body::zrv_residue_code_from_type(int restyp, const struct zrv_libraries *) {
  return residue_text(restyp,
                      [](const Residue &r) { return r.code; });
}

gboolean standin::body::zrv_residue_is_hetatm(int restyp, const struct zrv_libraries *) {
  const Residue *r = residue(restyp);
  // An unknown type also gives FALSE, so this can't be used to test whether a type exists.
  return r && r->hetatm ? TRUE : FALSE;
}

int standin::body::zrv_residue_standard_type(int restyp, const struct zrv_libraries *) {
  const Residue *r = residue(restyp);
  return r ? r->standard : 0;
}

int standin::body::zrv_residue_type_from_name(const char *resnam, const struct zrv_libraries *) {
  return residue_type(resnam,
                      [](const Residue &r) { return std::string_view(r.name); });
}

int standin::body::zrv_residue_type_from_pdbnam(const char *resnam, const struct zrv_libraries *) {
  return residue_type(resnam,
                      [](const Residue &r) { return std::string_view(r.pdbnam); });
}

int standin::body::zrv_residue_type_from_code(const char *resnam, const struct zrv_libraries *) {
  return residue_type(resnam,
                      [](const Residue &r) { return std::string_view(r.code); });
}

// Atom types and names

const char *standin::body::zrv_atom_name_from_type(int atmtyp, const struct zrv_libraries *,
                                                   int *ierr) {
  // A bad type is reported as an error here, while the residue lookups, which have no ierr, just
  // return nullptr or 0.
  if (atmtyp < 1 || atmtyp > int(atom_types.size())) {
    standin::set_error(index_error, "zrv_atom_name_from_type: atom type %d out of range", atmtyp);
    status(ierr, true);
    return nullptr;
  }
  return atom_types[std::size_t(atmtyp - 1)];
}

int standin::body::zrv_atom_type_from_name(const char *chmnam, const struct zrv_libraries *,
                                           int *ierr) {
  const char *fn = "zrv_atom_type_from_name";
  std::string_view key = trimmed(chmnam);
  // The test of chmnam in the loop condition sends NULL straight to the error below, where it is
  // printed as "(null)".
  for (std::size_t i = 0; chmnam && i < atom_types.size(); ++i) {
    if (key == atom_types[i]) return int(i + 1);
  }
  standin::set_error(value_error, "%s: unknown atom type '%s'", fn,
                     chmnam ? chmnam : "(null)");
  status(ierr, true);
  return 0;
}

// Hydrogen names start with H, possibly after digits ("H1", "HA", "1HB").
gboolean standin::body::zrv_atom_is_hydrogen(const char *atmnam) {
  std::string_view name = trimmed(atmnam);
  while (!name.empty() && (name.front() == ' ' || (name.front() >= '0' && name.front() <= '9')))
    name.remove_prefix(1);
  // Only the first character left is judged, so "1HB" gives TRUE once its digit is dropped, as
  // does any other name that then begins with a capital H. Empty or NULL gives FALSE.
  return !name.empty() && name.front() == 'H' ? TRUE : FALSE;
}
