// The residue types a libraries record knows: the 20 standard amino acids,
// selenomethionine, water, an unknown residue and a block residue, and the
// hetero residues that reading structures added. Types are numbered from
// 1; 0 stands for none.
//
// The record keeps its table in its own arrays (names in chmres, PDB names
// in brkres, one-letter codes in modres, the HETATM flags in hetatm, the
// standard type each type counts as in stdres), so a library serialised or
// inspected shows what it knows. Without a record the built-in table
// answers.
#pragma once

#include <span>
#include <string_view>

#include "standin.h"

namespace standin::residues {

inline constexpr int water = 22;
inline constexpr int unknown = 23;
inline constexpr int block = 24;

// The atom types, numbered from 1 as their index here plus one, and the
// element of each.
struct AtomType {
  const char *name;
  const char *element;
};
std::span<const AtomType> atom_types();

// Fills a fresh libraries record with the built-in residue table, and its
// topology with the elements of the atom types.
void fill(zrv_libraries &libs);

class Table {
 public:
  explicit Table(const zrv_libraries *libs);

  int count() const { return count_; }
  bool has(int restyp) const { return restyp >= 1 && restyp <= count_; }
  // Empty for a type the table does not have.
  std::string_view name(int restyp) const;
  std::string_view pdbnam(int restyp) const;
  std::string_view code(int restyp) const;
  bool hetatm(int restyp) const;
  int standard(int restyp) const;
  // The type of a name, PDB name or code; 0 when there is none.
  int from_name(std::string_view name) const;
  int from_pdbnam(std::string_view name) const;
  int from_code(std::string_view code) const;

 private:
  const zrv_libraries *libs_;  // NULL: the built-in table
  int count_;
};

// The type of a residue named in a structure file: its PDB name, or one
// of water's other names; 0 when the table does not know it.
int known_type(const Table &table, std::string_view pdbnam);

// Adds a hetero type for a name the record does not know; its number, or
// 0 when the record cannot grow.
int add_type(zrv_libraries &libs, std::string_view pdbnam, bool hetatm);

// The heavy atoms of a built-in type, separated by blanks; empty for a type
// without atoms of its own (unknown, block) and for added types.
std::string_view heavy_atoms(int restyp);

// Whether `atmnam` is a heavy side-chain atom of a built-in type.
bool sidechain_atom(int restyp, std::string_view atmnam);

}  // namespace standin::residues
