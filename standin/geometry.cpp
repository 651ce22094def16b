// Least-squares fits through the quaternion of the best rotation, the
// eigenvector of a symmetric 4 x 4 matrix built from the pairs'
// cross-covariance; principal axes from the eigenvectors of the points'
// covariance. Both eigenproblems are solved by cyclic Jacobi rotations.
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace standin::geometry {

namespace {

// Eigenvalues (descending) and eigenvectors (as rows, in that order) of a
// symmetric N x N matrix.
template <int N> void eigen(std::array<double, N * N> a, std::array<double, N> &values,
                            std::array<double, N * N> &rows) {
  // Gathers the product of all rotations applied to a. It starts as the identity, so an input that
  // is already diagonal gives the unit vectors.
  std::array<double, N * N> v{};
  for (int i = 0; i < N; ++i) v[i * N + i] = 1;
  // Turning one pair to zero can refill entries cleared earlier, so whole sweeps repeat until the
  // squares above the diagonal sum to under 1e-30, an absolute bound; the cap of 100 guarantees an
  // end.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) off += a[p * N + q] * a[p * N + q];
    if (off < 1e-30) break;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) {
        const double apq = a[p * N + q];
        // Skipping vanishing entries keeps the division below from becoming 0/0 when the two
        // diagonal values are also equal.
        if (std::abs(apq) < 1e-300) continue;
        const double theta = (a[q * N + q] - a[p * N + p]) / (2 * apq);
        // The smaller root of t^2 + 2 theta t - 1 = 0, which keeps the turn within 45 degrees.
        // Theta of zero must count as positive: for 2, 1, 1, 2 it gives t = 1 and the diagonal
        // becomes 1 and 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < N; ++k) {  // a = J^T a J, columns then rows
          const double akp = a[k * N + p], akq = a[k * N + q];
          a[k * N + p] = c * akp - s * akq;
          a[k * N + q] = s * akp + c * akq;
        }
        for (int k = 0; k < N; ++k) {
          const double apk = a[p * N + k], aqk = a[q * N + k];
          a[p * N + k] = c * apk - s * aqk;
          a[q * N + k] = s * apk + c * aqk;
        }
        for (int k = 0; k < N; ++k) {  // eigenvectors in the columns of v
          const double vkp = v[k * N + p], vkq = v[k * N + q];
          v[k * N + p] = c * vkp - s * vkq;
          v[k * N + q] = s * vkp + c * vkq;
        }
      }
  }
  std::array<int, N> order;
  std::iota(order.begin(), order.end(), 0);
  // Stable, so equal eigenvalues keep their column order; fit relies on this when its matrix is
  // all zero.
  std::stable_sort(order.begin(), order.end(),
                   [&](int i, int j) { return a[i * N + i] > a[j * N + j]; });
  for (int r = 0; r < N; ++r) {
    values[r] = a[order[r] * N + order[r]];
    for (int k = 0; k < N; ++k) rows[r * N + k] = v[k * N + order[r]];
  }
}

// Expansion along the first row. For orthonormal rows the sign tells a rotation (+1) from a
// reflection (-1).
double det(const Mat &m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Vec minus(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The translation that, after rotation r, carries the centre of p onto
// that of q.
Vec translation(const Mat &r, const Vec &cp, const Vec &cq) { return minus(cq, apply(r, cp)); }

}  // namespace

Vec apply(const Mat &r, const Vec &v) {
  return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
          r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

Vec Motion::operator()(const Vec &v) const {
  const Vec w = apply(rotation, v);
  return {w[0] + translation[0], w[1] + translation[1], w[2] + translation[2]};
}

Vec centroid(std::span<const Vec> points) {
  Vec c = {0, 0, 0};
  for (const Vec &p : points)
    for (int k = 0; k < 3; ++k) c[k] += p[k];
  if (!points.empty())
    for (double &v : c) v /= double(points.size());
  return c;
}

Motion fit(std::span<const Vec> p, std::span<const Vec> q) {
  Motion m;
  // Surplus points of the longer set are cut off before the centroids are taken, so they cannot
  // shift the fit.
  const std::size_t n = std::min(p.size(), q.size());
  if (n == 0) return m;
  p = p.first(n);
  q = q.first(n);
  const Vec cp = centroid(p), cq = centroid(q);
  Mat s{};  // s[a][b] = sum of p_a q_b over the centred pairs
  for (std::size_t i = 0; i < n; ++i) {
    const Vec a = minus(p[i], cp), b = minus(q[i], cq);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) s[j * 3 + k] += a[j] * b[k];
  }
  const double xx = s[0], xy = s[1], xz = s[2], yx = s[3], yy = s[4], yz = s[5], zx = s[6],
               zy = s[7], zz = s[8];
  // For a unit quaternion (w, x, y, z) the quadratic form of this matrix is the sum of q dot
  // rotated p. Rotation keeps lengths, so the largest value, at the top eigenvector, gives the
  // least squared distance.
  const std::array<double, 16> k = {
      xx + yy + zz, yz - zy,      zx - xz,       xy - yx,       //
      yz - zy,      xx - yy - zz, xy + yx,       zx + xz,       //
      zx - xz,      xy + yx,      -xx + yy - zz, yz + zy,       //
      xy - yx,      zx + xz,      yz + zy,       -xx - yy + zz,
  };
  std::array<double, 4> values;
  std::array<double, 16> rows;
  eigen<4>(k, values, rows);
  // A single pair leaves the matrix zero, so this is (1, 0, 0, 0) and the fit is a pure
  // translation. With xy = 1, yx = -1 and the rest 0, w and z are equal in size at 0.7071, a
  // quarter turn from x to y. The eigenvector's sign is immaterial, as only products of two
  // components follow.
  const double w = rows[0], x = rows[1], y = rows[2], z = rows[3];
  m.rotation = {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z};
  m.translation = translation(m.rotation, cp, cq);
  return m;
}

std::vector<double> deviations(std::span<const Vec> p, std::span<const Vec> q, const Motion &m) {
  std::vector<double> d(std::min(p.size(), q.size()));
  for (std::size_t i = 0; i < d.size(); ++i) {
    const Vec e = minus(m(p[i]), q[i]);
    d[i] = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  }
  return d;
}

double rms(std::span<const double> deviations) {
  if (deviations.empty()) return 0;
  double sum = 0;
  for (double d : deviations) sum += d * d;
  return std::sqrt(sum / double(deviations.size()));
}

Motion principal_axes(std::span<const Vec> points) {
  Motion m;
  if (points.empty()) return m;
  const Vec c = centroid(points);
  // Left as plain sums, since dividing by the number of points would scale the eigenvalues but not
  // turn the axes.
  std::array<double, 9> cov{};
  for (const Vec &p : points) {
    const Vec d = minus(p, c);
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) cov[j * 3 + k] += d[j] * d[k];
  }
  std::array<double, 3> values;
  eigen<3>(cov, values, m.rotation);
  // Sorting can reorder the axes into a reflection: a diagonal of 1, 2, 3 yields the rows z, y, x
  // with determinant -1. Negating the third row restores a proper rotation, and it remains an
  // eigenvector.
  if (det(m.rotation) < 0)
    for (int k = 6; k < 9; ++k) m.rotation[k] = -m.rotation[k];
  m.translation = translation(m.rotation, c, {0, 0, 0});
  return m;
}

}  // namespace standin::geometry
