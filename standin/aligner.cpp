// Global (Gotoh) and local (Smith-Waterman with affine gaps) alignment of
// two groups of sequences. The scores of two rows of cells are kept, and
// for each cell one byte that says where each of its three states came
// from, so that memory grows with the product of the lengths only by that
// byte.
#include "aligner.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "residues.h"

namespace standin::aligner {

namespace {

using enum standin::error_code;
namespace aln_ = standin::alignments;

// Groups of standard residues alike in their side chains.
enum group : int { aliphatic, aromatic, hydroxyl, amide, acid, base, special };

// By standard type - 1: A C D E F G H I K L M N P Q R S T V W Y.
constexpr group groups[20] = {aliphatic, special, acid,     acid,      aromatic, special,  base,
                              aliphatic, base,    aliphatic, aliphatic, amide,   special,  amide,
                              base,      hydroxyl, hydroxyl, aliphatic, aromatic, aromatic};
constexpr bool rare[20] = {false, true,  false, false, false, false, true,  false, false, false,
                           true,  false, false, false, false, false, false, false, true,  true};

// The score of two standard types (0 to 19).
int standard_score(int a, int b) {
  if (a == b) return rare[a] ? 8 : 5;
  const group ga = groups[a], gb = groups[b];
  if (ga == special || gb == special) return -2;
  if (ga == gb) return 2;
  auto pair = [&](group x, group y) { return (ga == x && gb == y) || (ga == y && gb == x); };
  if (pair(aliphatic, aromatic) || pair(hydroxyl, amide) || pair(amide, acid)) return 1;
  if (pair(amide, base)) return 0;
  return -1;
}

// Types reduced to classes: the twenty standard residues, then the rest.
constexpr int classes = 21;

int class_of(const standin::residues::Table &t, int restyp) {
  const int s = t.standard(restyp);
  return s >= 1 && s <= 20 ? s - 1 : 20;
}

int class_score(int a, int b) { return a < 20 && b < 20 ? standard_score(a, b) : 0; }

// One group's positions: the residue classes at each (gaps left out).
struct Profile {
  std::vector<std::vector<std::uint8_t>> columns;
  std::vector<aln_::Row> rows;  // the group's rows, positions with no residue dropped
};

Profile profile(const zrv_alignment &aln, const aln_::Rows &all, std::span<const int> group,
                const standin::residues::Table &table) {
  Profile p;
  for (int s : group) p.rows.push_back(all[std::size_t(s)]);
  aln_::remove_gap_columns(p.rows);
  const std::size_t n = p.rows.empty() ? 0 : p.rows[0].size();
  p.columns.resize(n);
  for (std::size_t k = 0; k < group.size(); ++k) {
    const auto types = aln_::residue_types(aln, group[k]);
    for (std::size_t pos = 0; pos < n; ++pos) {
      const int r = p.rows[k][pos];
      if (r >= 0)
        p.columns[pos].push_back(std::uint8_t(class_of(table, types[std::size_t(r)])));
    }
  }
  return p;
}

// Where a cell's state came from.
enum from : std::uint8_t { m = 0, x = 1, y = 2, start = 3 };

struct Path {
  std::vector<std::pair<int, int>> steps;  // (position of first or -1, of second or -1)
  double score = 0;
};

constexpr double none = -std::numeric_limits<double>::infinity();

// The best path through the cells; state m aligns two positions, x takes
// one of the first group against a gap, y one of the second.
Path best_path(const Profile &a, const Profile &b, const Options &opt) {
  const std::size_t n = a.columns.size(), w = b.columns.size() + 1;
  // For each position of b, its mean score against each class.
  std::vector<double> against(b.columns.size() * classes, 0.0);
  for (std::size_t j = 0; j < b.columns.size(); ++j)
    for (int c = 0; c < classes; ++c) {
      double sum = 0;
      for (std::uint8_t t : b.columns[j]) sum += class_score(c, t);
      against[j * classes + std::size_t(c)] = sum / double(b.columns[j].size());
    }
  auto score = [&](std::size_t i, std::size_t j) {
    double sum = 0;
    for (std::uint8_t t : a.columns[i]) sum += against[j * classes + t];
    return sum / double(a.columns[i].size()) + opt.offset;
  };
  std::vector<std::uint8_t> trace((n + 1) * w, 0);
  std::vector<double> pm(w, none), px(w, none), py(w, none), cm(w), cx(w), cy(w);
  auto pick = [](double vm, double vx, double vy, std::uint8_t &which) {
    double best = vm;
    which = m;
    if (vx > best) best = vx, which = x;
    if (vy > best) best = vy, which = y;
    return best;
  };
  double best = opt.local ? 0 : none;
  std::size_t bi = 0, bj = 0;
  if (!opt.local) {
    pm[0] = 0;
    for (std::size_t j = 1; j < w; ++j) {
      py[j] = opt.open + double(j - 1) * opt.extend;
      trace[j] = std::uint8_t((j == 1 ? m : y) << 4);
    }
  }
  for (std::size_t i = 1; i <= n; ++i) {
    cm[0] = cy[0] = none;
    cx[0] = opt.local ? none : opt.open + double(i - 1) * opt.extend;
    trace[i * w] = std::uint8_t((i == 1 ? m : x) << 2);
    for (std::size_t j = 1; j < w; ++j) {
      std::uint8_t fm, fx, fy;
      double vm = pick(pm[j - 1], px[j - 1], py[j - 1], fm);
      if (opt.local && !(vm > 0)) vm = 0, fm = start;
      cm[j] = vm + score(i - 1, j - 1);
      cx[j] = pick(pm[j] + opt.open, px[j] + opt.extend, py[j] + opt.open, fx);
      cy[j] = pick(cm[j - 1] + opt.open, cx[j - 1] + opt.open, cy[j - 1] + opt.extend, fy);
      trace[i * w + j] = std::uint8_t(fm | fx << 2 | fy << 4);
      if (opt.local && cm[j] > best) best = cm[j], bi = i, bj = j;
    }
    std::swap(pm, cm);
    std::swap(px, cx);
    std::swap(py, cy);
  }
  Path path;
  std::size_t i = n, j = w - 1;
  std::uint8_t state = m;
  if (opt.local) {
    i = bi;
    j = bj;
  } else {
    best = pick(pm[j], px[j], py[j], state);
  }
  path.score = best;
  while (i > 0 || j > 0) {
    if (opt.local && (i == 0 || j == 0)) break;
    const std::uint8_t t = trace[i * w + j];
    if (state == m) {
      const std::uint8_t came = t & 3;
      path.steps.emplace_back(int(i) - 1, int(j) - 1);
      --i, --j;
      if (came == start) break;
      state = came;
    } else if (state == x) {
      path.steps.emplace_back(int(i) - 1, -1);
      state = (t >> 2) & 3;
      --i;
    } else {
      path.steps.emplace_back(-1, int(j) - 1);
      state = (t >> 4) & 3;
      --j;
    }
  }
  std::reverse(path.steps.begin(), path.steps.end());
  if (opt.local) {
    // The positions outside the local alignment stand against gaps: those
    // before it first, then those after.
    const int a0 = path.steps.empty() ? int(n) : path.steps.front().first;
    const int b0 = path.steps.empty() ? int(w - 1) : path.steps.front().second;
    const int a1 = path.steps.empty() ? int(n) : path.steps.back().first + 1;
    const int b1 = path.steps.empty() ? int(w - 1) : path.steps.back().second + 1;
    std::vector<std::pair<int, int>> full;
    for (int k = 0; k < a0; ++k) full.emplace_back(k, -1);
    for (int k = 0; k < b0; ++k) full.emplace_back(-1, k);
    full.insert(full.end(), path.steps.begin(), path.steps.end());
    for (int k = a1; k < int(n); ++k) full.emplace_back(k, -1);
    for (int k = b1; k < int(w - 1); ++k) full.emplace_back(-1, k);
    path.steps = std::move(full);
  }
  return path;
}

}  // namespace

bool options(const char *fn, const float *gap_penalties_1d, float offset, bool local,
             Options &out) {
  if (!gap_penalties_1d) {
    standin::set_error(value_error, "%s: no gap penalties given", fn);
    return false;
  }
  const float open = gap_penalties_1d[0], extend = gap_penalties_1d[1];
  if (!(open <= 0) || !(extend <= 0) || !std::isfinite(open) || !std::isfinite(extend) ||
      !std::isfinite(offset)) {
    standin::set_error(value_error,
                       "%s: gap penalties must be finite and not positive, not (%g, %g)", fn,
                       double(open), double(extend));
    return false;
  }
  out = {open, extend, offset, local};
  return true;
}

int substitution(const zrv_libraries *libs, int restyp1, int restyp2) {
  const standin::residues::Table t(libs);
  return class_score(class_of(t, restyp1), class_of(t, restyp2));
}

bool align_groups(const char *fn, zrv_alignment &aln, const zrv_libraries *libs,
                  std::span<const int> first, std::span<const int> second, const Options &opt,
                  double *score) {
  const standin::residues::Table table(libs);
  aln_::Rows rows = aln_::rows(aln);
  const Profile a = profile(aln, rows, first, table), b = profile(aln, rows, second, table);
  Path path;
  try {
    path = best_path(a, b, opt);
  } catch (const std::bad_alloc &) {
    standin::set_error(memory_error, "%s: no memory to align %zu with %zu positions", fn,
                       a.columns.size(), b.columns.size());
    return false;
  }
  auto rebuild = [&](const Profile &p, std::span<const int> group, bool is_first) {
    for (std::size_t k = 0; k < group.size(); ++k) {
      aln_::Row row;
      for (const auto &[i, j] : path.steps) {
        const int pos = is_first ? i : j;
        row.push_back(pos < 0 ? -1 : p.rows[k][std::size_t(pos)]);
      }
      rows[std::size_t(group[k])] = std::move(row);
    }
  };
  rebuild(a, first, true);
  rebuild(b, second, false);
  if (!aln_::store(aln, std::move(rows))) {
    standin::set_error(memory_error, "%s: no memory for the alignment", fn);
    return false;
  }
  if (score) *score = path.score;
  return true;
}

Identity identity(const zrv_alignment &aln, int s1, int s2) {
  const aln_::Rows rows = aln_::rows(aln);
  const auto t1 = aln_::residue_types(aln, s1), t2 = aln_::residue_types(aln, s2);
  Identity id;
  int same = 0;
  const auto &r1 = rows[std::size_t(s1)], &r2 = rows[std::size_t(s2)];
  for (std::size_t pos = 0; pos < std::min(r1.size(), r2.size()); ++pos) {
    if (r1[pos] < 0 || r2[pos] < 0) continue;
    ++id.aligned;
    if (t1[std::size_t(r1[pos])] == t2[std::size_t(r2[pos])]) ++same;
  }
  id.percent = id.aligned ? 100.0 * same / id.aligned : 0;
  return id;
}

}  // namespace standin::aligner
