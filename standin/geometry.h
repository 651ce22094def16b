// Rigid-body geometry of point sets: least-squares fits and principal
// axes, in double precision.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace standin::geometry {

using Vec = std::array<double, 3>;
// A 3 x 3 matrix, row after row.
using Mat = std::array<double, 9>;

inline constexpr Mat identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

Vec apply(const Mat &r, const Vec &v);
Vec centroid(std::span<const Vec> points);

// A motion x -> rotation x + translation.
struct Motion {
  Mat rotation = identity;
  Vec translation = {0, 0, 0};
  Vec operator()(const Vec &v) const;
};

// The proper rotation (and translation) that carries the points p onto
// their partners q with the least sum of squared distances. Fewer than
// one pair gives the identity.
Motion fit(std::span<const Vec> p, std::span<const Vec> q);

// The distance of each moved point from its partner.
std::vector<double> deviations(std::span<const Vec> p, std::span<const Vec> q, const Motion &m);

// The root of the mean of the squares; 0 for none.
double rms(std::span<const double> deviations);

// The motion that puts the centre of the points at the origin and their
// principal axes (most spread first) along x, y and z, as a proper
// rotation.
Motion principal_axes(std::span<const Vec> points);

}  // namespace standin::geometry
