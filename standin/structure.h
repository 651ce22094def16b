// What the stand-in keeps of a structure, and the questions its sources
// ask of it. A coordinates record holds natm atoms: per atom its residue
// index (iresatm), coordinates, occupancy, B factor, name, element and
// residue number text; iatmr1 holds the first atom of each residue. The
// sequence record holds nres residue types and nseg segments (chains):
// segment s runs from residue iress1[s] to iress2[s] and is named segid[s].
// Indices are 0-based.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "geometry.h"
#include "standin.h"

namespace standin::structure {

// Column widths of the text columns.
inline constexpr int atom_name_width = 4;
inline constexpr int element_width = 2;
inline constexpr int resnum_width = 5;
inline constexpr int segid_width = 1;

// Coordinates of an atom that has none.
inline constexpr float undefined = -999.0f;

// The segment that holds residue r, or -1.
int segment_of(const zrv_sequence &seq, int r);

// The chain (segment id) of residue r; empty when it has none.
std::string_view chain_of(const zrv_sequence &seq, int r);

// The residue number text of residue r (that of its first atom).
std::optional<std::string_view> resnum_of(const zrv_coordinates &cd, int r);

// The residue named by "NUMBER:CHAIN" (or "NUMBER", any chain), or -1.
int find_residue(const zrv_coordinates &cd, const zrv_sequence &seq, std::string_view name);

// The atom of residue r named atmnam, or -1.
int atom_of_residue(const zrv_coordinates &cd, int r, std::string_view atmnam);

// Copies every per-atom and per-residue column of `from`, false (with
// `to` then empty) when the storage cannot be had.
bool copy(zrv_coordinates &to, const zrv_coordinates &from);
bool copy_residues(zrv_sequence &to, const zrv_sequence &from);

// Drops every atom and residue.
void clear(zrv_coordinates &cd);
void clear_residues(zrv_sequence &seq);

// The coordinates of a record's atoms, as far as its arrays hold them.
struct Xyz {
  std::span<float> x, y, z;
  int size() const { return int(x.size()); }
};
Xyz xyz(const zrv_coordinates &cd);

// The positions of the given atoms (every atom when `all`).
std::vector<geometry::Vec> positions(const Xyz &xyz, std::span<const int> atoms);
std::vector<geometry::Vec> positions(const Xyz &xyz);

// Moves the given atoms, each once, or every atom.
void move(const Xyz &xyz, std::span<const int> atoms, const geometry::Motion &m);
void move(const Xyz &xyz, const geometry::Motion &m);

// Whether every index names one of n atoms; when one does not, fn's
// IndexError is left pending.
bool atoms_valid(const char *fn, int n, std::span<const int> atoms);

// The atoms of a selection given as pointer and count.
inline std::span<const int> selection(const int *sel, int len) {
  return sel && len > 0 ? std::span<const int>(sel, std::size_t(len)) : std::span<const int>{};
}

}  // namespace standin::structure
