// The residue table of the libraries record, and the built-in table that
// fills it.
#include "residues.h"

#include "columns.h"

namespace standin::residues {

namespace {

namespace col = standin::columns;

// One row of the built-in table; the row at index i describes type i + 1. Rows must therefore stay
// in step with water, unknown and block (22, 23 and 24). MSE, at index 20, is type 21 and counts
// as standard type 11, the same as MET.
struct Builtin {
  const char *name;
  const char *code;
  int standard;  // the standard type it counts as
  bool hetatm;
  const char *heavy;  // heavy atoms, blank separated
};

// Types 1 to 20 are the standard residues, in the order of their codes.
constexpr std::array<Builtin, 24> builtin = {{
    {"ALA", "A", 1, false, "N CA C O CB"},
    {"CYS", "C", 2, false, "N CA C O CB SG"},
    {"ASP", "D", 3, false, "N CA C O CB CG OD1 OD2"},
    {"GLU", "E", 4, false, "N CA C O CB CG CD OE1 OE2"},
    {"PHE", "F", 5, false, "N CA C O CB CG CD1 CD2 CE1 CE2 CZ"},
    {"GLY", "G", 6, false, "N CA C O"},
    {"HIS", "H", 7, false, "N CA C O CB CG ND1 CD2 CE1 NE2"},
    {"ILE", "I", 8, false, "N CA C O CB CG1 CG2 CD1"},
    {"LYS", "K", 9, false, "N CA C O CB CG CD CE NZ"},
    {"LEU", "L", 10, false, "N CA C O CB CG CD1 CD2"},
    {"MET", "M", 11, false, "N CA C O CB CG SD CE"},
    {"ASN", "N", 12, false, "N CA C O CB CG OD1 ND2"},
    {"PRO", "P", 13, false, "N CA C O CB CG CD"},
    {"GLN", "Q", 14, false, "N CA C O CB CG CD OE1 NE2"},
    {"ARG", "R", 15, false, "N CA C O CB CG CD NE CZ NH1 NH2"},
    {"SER", "S", 16, false, "N CA C O CB OG"},
    {"THR", "T", 17, false, "N CA C O CB OG1 CG2"},
    {"VAL", "V", 18, false, "N CA C O CB CG1 CG2"},
    {"TRP", "W", 19, false, "N CA C O CB CG CD1 CD2 NE1 CE2 CE3 CZ2 CZ3 CH2"},
    {"TYR", "Y", 20, false, "N CA C O CB CG CD1 CD2 CE1 CE2 CZ OH"},
    {"MSE", "m", 11, true, "N CA C O CB CG SE CE"},
    {"HOH", "w", water, true, "O"},
    {"UNK", "X", unknown, false, ""},
    {"BLK", ".", block, true, ""},
}};

// The index plus one is the atom type, so reordering rows renumbers types: {"N", "N"} at index 6
// is type 7. fill copies just the elements into the record.
constexpr std::array<AtomType, 16> atom_type_table = {{
    {"C", "C"},  {"CA", "C"},  {"CT1", "C"}, {"CT2", "C"}, {"CT3", "C"}, {"CPH1", "C"},
    {"N", "N"},  {"NH1", "N"}, {"NH2", "N"}, {"NH3", "N"}, {"O", "O"},   {"OC", "O"},
    {"OH1", "O"}, {"S", "S"},  {"H", "H"},   {"HA", "H"},
}};

// Other names of water in structure files.
constexpr std::array<std::string_view, 4> water_names = {"WAT", "H2O", "DOD", "TIP3"};

constexpr int name_width = 4;

// Types count from 1 and rows from 0, hence the minus one. The caller must have checked restyp
// with has; a row without text reads as empty.
std::string_view entry(const zrv_char1_array &c, int restyp) {
  return col::text(c, restyp - 1).value_or("");
}

// Appends a value to a rank-1 array of T, keeping what it holds.
template <class T, class D> bool append(D &arr, T value) {
  // The view looks into the array's own storage, so its values are copied out before assign puts
  // the longer list in their place.
  auto held = col::view<T>(arr);
  std::vector<T> all(held.begin(), held.end());
  all.push_back(value);
  return col::assign(arr, all);
}

// The old row count n is also the index of the new last row. The row is written only if the column
// could grow.
bool append_text(zrv_char1_array &c, std::string_view value) {
  const int n = col::text_length(c);
  return col::keep_text(c, n + 1) && col::set_text(c, n, value, true);
}

}  // namespace

std::span<const AtomType> atom_types() { return atom_type_table; }

void fill(zrv_libraries &libs) {
  if (col::resize_text(libs.tpl.element, int(atom_type_table.size()), 2))
    for (std::size_t i = 0; i < atom_type_table.size(); ++i)
      col::set_text(libs.tpl.element, int(i), atom_type_table[i].element, false);
  libs.natmtyp = libs.maxatmtyp = int(atom_type_table.size());
  const int n = int(builtin.size());
  // The chain stops at the first column that gets no storage. The return below then leaves nrestyp
  // untouched, and Table notices the incomplete columns and falls back to the built-in rows.
  bool ok = col::resize_text(libs.chmres, n, name_width) &&
            col::resize_text(libs.brkres, n, name_width) &&
            col::resize_text(libs.modres, n, 1) && col::resize<int>(libs.hetatm, n) &&
            col::resize<unsigned char>(libs.stdres, n);
  if (!ok) return;
  // The views are taken after the resizing, because a resize may move the storage they look into.
  auto het = col::view<int>(libs.hetatm);
  auto std_types = col::view<unsigned char>(libs.stdres);
  for (int i = 0; i < n; ++i) {
    const Builtin &b = builtin[std::size_t(i)];
    col::set_text(libs.chmres, i, b.name, false);
    col::set_text(libs.brkres, i, b.name, false);
    col::set_text(libs.modres, i, b.code, false);
    het[std::size_t(i)] = b.hetatm;
    // The largest value in the table is 24 (block), so it fits in a byte.
    std_types[std::size_t(i)] = static_cast<unsigned char>(b.standard);
  }
  libs.nrestyp = libs.maxrestyp = n;
  libs.iwattyp = water;
  libs.iblktyp = block;
}

// A record whose arrays do not hold a whole table (a fill that could not
// get storage) answers with the built-in one.
Table::Table(const zrv_libraries *libs) : libs_(libs), count_(int(builtin.size())) {
  // With no record, libs_ is null and the initialisers have already set the built-in count of 24.
  if (!libs) return;
  const int n = col::text_length(libs->chmres);
  // The five columns must have the same number of rows, at least one. If chmres has 25 rows and
  // brkres 24, the whole record is passed over, since a type could otherwise index past the end of
  // a shorter column.
  if (n < 1 || col::text_length(libs->brkres) != n || col::text_length(libs->modres) != n ||
      int(col::view<const int>(libs->hetatm).size()) != n ||
      int(col::view<const unsigned char>(libs->stdres).size()) != n) {
    libs_ = nullptr;
    return;
  }
  count_ = n;
}

// The range test covers both sources, so the minus one below cannot go under row 0. The result is
// a view, so do not keep it across a change to the record's table.
std::string_view Table::name(int restyp) const {
  if (!has(restyp)) return {};
  return libs_ ? entry(libs_->chmres, restyp) : builtin[std::size_t(restyp - 1)].name;
}

std::string_view Table::pdbnam(int restyp) const {
  if (!has(restyp)) return {};
  return libs_ ? entry(libs_->brkres, restyp) : builtin[std::size_t(restyp - 1)].name;
}

std::string_view Table::code(int restyp) const {
  if (!has(restyp)) return {};
  return libs_ ? entry(libs_->modres, restyp) : builtin[std::size_t(restyp - 1)].code;
}

bool Table::hetatm(int restyp) const {
  if (!has(restyp)) return false;
  return libs_ ? col::view<const int>(libs_->hetatm)[std::size_t(restyp - 1)] != 0
               : builtin[std::size_t(restyp - 1)].hetatm;
}

// Gives 0 both for a type out of range and for types added by add_type, which count as no standard
// residue.
int Table::standard(int restyp) const {
  if (!has(restyp)) return 0;
  return libs_ ? col::view<const unsigned char>(libs_->stdres)[std::size_t(restyp - 1)]
               : builtin[std::size_t(restyp - 1)].standard;
}

namespace {

// Searches from type 1 upwards through the given accessor, so the lowest type wins when several
// share a text. An empty key is refused first, because it would otherwise match a row whose text
// is empty.
template <class F> int find(const Table &t, std::string_view key, F field) {
  if (key.empty()) return 0;
  for (int restyp = 1; restyp <= t.count(); ++restyp)
    if ((t.*field)(restyp) == key) return restyp;
  return 0;
}

}  // namespace

int Table::from_name(std::string_view name) const { return find(*this, name, &Table::name); }

int Table::from_pdbnam(std::string_view name) const { return find(*this, name, &Table::pdbnam); }

// Codes are case-sensitive: "M" gives 11 (MET) and "m" gives 21 (MSE). Added types carry the code
// ".", which the block residue already has, so "." finds 24 in a filled table and not an added
// type.
int Table::from_code(std::string_view code) const { return find(*this, code, &Table::code); }

int known_type(const Table &table, std::string_view pdbnam) {
  // The table is asked first, so a type the record holds under a name such as "WAT" wins over the
  // alias, which gives 22.
  if (int restyp = table.from_pdbnam(pdbnam)) return restyp;
  for (std::string_view w : water_names)
    if (pdbnam == w) return water;
  return 0;
}

// Does not look for an existing type of this name; callers should try known_type first, since a
// second row of the same name would not be found by from_pdbnam.
int add_type(zrv_libraries &libs, std::string_view pdbnam, bool hetatm) {
  const Table table(&libs);
  // A table that is not the record's own cannot grow.
  if (table.count() != col::text_length(libs.chmres) || table.count() == G_MAXINT) return 0;
  // The type matters: append takes its element type from this argument, and stdres holds unsigned
  // char, so a plain 0 would pick int.
  const unsigned char standard = 0;
  // The five columns grow one after another. If one fails, the counts stay as they were and the
  // columns differ in length, so later Tables use the built-in rows and later calls here return 0.
  if (!append_text(libs.chmres, pdbnam) || !append_text(libs.brkres, pdbnam) ||
      !append_text(libs.modres, ".") || !append<int>(libs.hetatm, hetatm) ||
      !append(libs.stdres, standard))
    return 0;
  // The new type's number equals the new count: the first type added to a filled table of 24 is
  // 25.
  libs.nrestyp = libs.maxrestyp = table.count() + 1;
  return libs.nrestyp;
}

std::string_view heavy_atoms(int restyp) {
  if (restyp < 1 || restyp > int(builtin.size())) return {};
  return builtin[std::size_t(restyp - 1)].heavy;
}

// The four backbone names are turned away first, because the heavy-atom lists contain them too.
// After that whole words are compared: for VAL (18) "CG2" is found, while "CG" does not match
// "CG1".
bool sidechain_atom(int restyp, std::string_view atmnam) {
  if (atmnam == "N" || atmnam == "CA" || atmnam == "C" || atmnam == "O") return false;
  std::string_view atoms = heavy_atoms(restyp);
  while (!atoms.empty()) {
    const std::size_t blank = atoms.find(' ');
    if (atoms.substr(0, blank) == atmnam) return true;
    // At the last word find gives npos, and npos + 1 would wrap to 0 and start the same text
    // again, so that case ends the loop with an empty view.
    atoms = blank == std::string_view::npos ? std::string_view{} : atoms.substr(blank + 1);
  }
  return false;
}

}  // namespace standin::residues
