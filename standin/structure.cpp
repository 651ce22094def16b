// Residues, chains and atoms of the stand-in's structure records.
#include "structure.h"

#include "columns.h"

namespace standin::structure {

namespace col = standin::columns;
using enum standin::error_code;

// Scans the segments in order and returns the first whose range holds r, both ends included. With
// iress1 {0, 5} and iress2 {4, 9}, residue 5 gives segment 1 and residue 10 gives -1.
int segment_of(const zrv_sequence &seq, int r) {
  auto first = col::view<const int>(seq.iress1);
  auto last = col::view<const int>(seq.iress2);
  const int n = std::min({seq.nseg, int(first.size()), int(last.size())});
  for (int s = 0; s < n; ++s)
    if (r >= first[std::size_t(s)] && r <= last[std::size_t(s)]) return s;
  return -1;
}

std::string_view chain_of(const zrv_sequence &seq, int r) {
  return col::text(seq.segid, segment_of(seq, r)).value_or("");
}

std::optional<std::string_view> resnum_of(const zrv_coordinates &cd, int r) {
  auto first = col::view<const int>(cd.iatmr1);
  // No value, unlike an empty text, compares unequal to every number text, so find_residue passes
  // over such a residue.
  if (r < 0 || r >= int(first.size())) return std::nullopt;
  return col::text(cd.resnum, first[std::size_t(r)]);
}

int find_residue(const zrv_coordinates &cd, const zrv_sequence &seq, std::string_view name) {
  const std::size_t colon = name.find(':');
  const std::string_view number = col::trimmed(name.substr(0, colon));
  // The test for npos matters: npos + 1 wraps to 0, and the whole name would then be taken as the
  // chain.
  std::string_view chain = colon == std::string_view::npos ? "" : name.substr(colon + 1);
  chain = col::trimmed(chain);
  // "12", "12:" and "12:@" all accept any chain, and the loop then returns the lowest residue
  // index numbered 12.
  const bool any_chain = chain.empty() || chain == "@";
  const int n = std::min(seq.nres, int(col::view<const int>(cd.iatmr1).size()));
  for (int r = 0; r < n; ++r) {
    if (resnum_of(cd, r) != number) continue;
    if (any_chain || chain_of(seq, r) == chain) return r;
  }
  return -1;
}

int atom_of_residue(const zrv_coordinates &cd, int r, std::string_view atmnam) {
  auto res = col::view<const int>(cd.iresatm);
  auto first = col::view<const int>(cd.iatmr1);
  // Atoms of a residue lie together, from its first atom on.
  const int from = r >= 0 && r < int(first.size()) ? std::max(first[std::size_t(r)], 0) : 0;
  // Entries before the residue's first atom are skipped; once one has been seen, the next foreign
  // entry ends the scan. With iresatm {0, 0, 1, 1, 2}, r = 1 and a start at 2, entry 4 stops it.
  bool inside = false;
  for (int i = from; i < int(res.size()); ++i) {
    if (res[std::size_t(i)] != r) {
      if (inside) break;
      continue;
    }
    inside = true;
    if (col::text(cd.atmnam, i) == atmnam) return i;
  }
  return -1;
}

namespace {

template <class T, class D> bool copy_numbers(D &to, const D &from) {
  return col::assign(to, std::span<const T>(col::view<const T>(from)));
}

bool copy_text(zrv_char1_array &to, const zrv_char1_array &from) {
  const int n = col::text_length(from), width = col::text_width(from);
  // An empty column has no first element to point at, so just its width is carried over.
  if (n <= 0) return col::resize_text(to, 0, width);
  const char *data = static_cast<const char *>(zrvdev_array_element(&from, 1, width, 0, 0, 0));
  return col::assign_text(to, width, std::string_view(data, std::size_t(n) * std::size_t(width)));
}

}  // namespace

bool copy(zrv_coordinates &to, const zrv_coordinates &from) {
  bool ok = copy_numbers<int>(to.iresatm, from.iresatm) &&
            copy_numbers<int>(to.iatmr1, from.iatmr1);
  for (auto m : {&zrv_coordinates::occ, &zrv_coordinates::biso, &zrv_coordinates::x,
                 &zrv_coordinates::y, &zrv_coordinates::z, &zrv_coordinates::atmacc})
    ok = ok && copy_numbers<float>(to.*m, from.*m);
  for (auto m : {&zrv_coordinates::atmnam, &zrv_coordinates::element, &zrv_coordinates::resnum})
    ok = ok && copy_text(to.*m, from.*m);
  // Copying stops at the first failure; clearing then removes the columns already filled, so no
  // half-copied record is left.
  if (!ok) {
    clear(to);
    return false;
  }
  // The capacity becomes the number of atoms in use, whatever from.maxatm says.
  to.natm = to.maxatm = from.natm;
  to.natmp = from.natmp;
  to.dirty = 1;
  return true;
}

bool copy_residues(zrv_sequence &to, const zrv_sequence &from) {
  bool ok = copy_numbers<int>(to.irestyp, from.irestyp) &&
            copy_numbers<int>(to.iress1, from.iress1) &&
            copy_numbers<int>(to.iress2, from.iress2) && copy_text(to.segid, from.segid);
  if (!ok) {
    clear_residues(to);
    return false;
  }
  to.nres = to.maxres = from.nres;
  to.nseg = to.maxseg = from.nseg;
  std::memcpy(to.rng, from.rng, sizeof to.rng);
  std::memcpy(to.chnrng, from.chnrng, sizeof to.chnrng);
  to.dirty = 1;
  return true;
}

void clear(zrv_coordinates &cd) {
  standin::release_arrays(&cd, sizeof cd);
  cd.natm = cd.natmp = cd.maxatm = 0;
  cd.dirty = 1;
}

void clear_residues(zrv_sequence &seq) {
  for (auto m : {&zrv_sequence::irestyp, &zrv_sequence::iress1, &zrv_sequence::iress2})
    col::resize<int>(seq.*m, 0);
  col::resize_text(seq.segid, 0, segid_width);
  seq.nres = seq.maxres = seq.nseg = seq.maxseg = 0;
  seq.dirty = 1;
}

Xyz xyz(const zrv_coordinates &cd) {
  auto x = col::view<float>(cd.x), y = col::view<float>(cd.y), z = col::view<float>(cd.z);
  // natm is raised to 0 before the conversion to size_t, which would turn a negative count into a
  // huge one. The shortest array then limits all three spans, so Xyz::size can ask x alone.
  const std::size_t n = std::min({std::size_t(std::max(cd.natm, 0)), x.size(), y.size(), z.size()});
  return {x.first(n), y.first(n), z.first(n)};
}

// Result k belongs to atoms[k], repeats included. The indices are not checked here and must lie
// from 0 to xyz.size() - 1.
std::vector<geometry::Vec> positions(const Xyz &xyz, std::span<const int> atoms) {
  std::vector<geometry::Vec> v;
  v.reserve(atoms.size());
  for (int i : atoms) {
    const auto a = std::size_t(i);
    v.push_back({xyz.x[a], xyz.y[a], xyz.z[a]});
  }
  return v;
}

std::vector<geometry::Vec> positions(const Xyz &xyz) {
  std::vector<geometry::Vec> v(std::size_t(xyz.size()));
  for (std::size_t a = 0; a < v.size(); ++a) v[a] = {xyz.x[a], xyz.y[a], xyz.z[a]};
  return v;
}

namespace {

void move_one(const Xyz &xyz, std::size_t a, const geometry::Motion &m) {
  // The new position is worked out in full before any coordinate is written, since each new
  // coordinate may depend on all three old ones.
  const geometry::Vec v = m({xyz.x[a], xyz.y[a], xyz.z[a]});
  xyz.x[a] = float(v[0]);
  xyz.y[a] = float(v[1]);
  xyz.z[a] = float(v[2]);
}

}  // namespace

void move(const Xyz &xyz, std::span<const int> atoms, const geometry::Motion &m) {
  // The flags keep a motion from being applied twice to an atom listed twice: with atoms {3, 3},
  // atom 3 moves once.
  std::vector<bool> moved(std::size_t(xyz.size()), false);
  for (int i : atoms) {
    const auto a = std::size_t(i);
    if (moved[a]) continue;
    moved[a] = true;
    move_one(xyz, a, m);
  }
}

void move(const Xyz &xyz, const geometry::Motion &m) {
  for (std::size_t a = 0; a < std::size_t(xyz.size()); ++a) move_one(xyz, a, m);
}

bool atoms_valid(const char *fn, int n, std::span<const int> atoms) {
  // The first bad index ends the check and is the one reported; an empty list passes.
  for (int i : atoms)
    if (i < 0 || i >= n) {
      standin::set_error(index_error, "%s: atom index %d out of range (the model has %d atoms)",
                         fn, i, n);
      return false;
    }
  return true;
}

}  // namespace standin::structure
