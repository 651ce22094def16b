// Outputs a body hands the caller: malloc'd arrays, filled buffers, a motion that moves nothing.
#pragma once

#include <cstdlib>
#include <vector>

namespace standin {

// Stores a malloc'd array of k+1 elements 10*(k+1)+j and its count.
template <class T> void fill_array(T **arr, int *len, int k) {
  const int n = k + 1;
  if (arr) {
    auto *p = static_cast<T *>(std::malloc(sizeof(T) * n));
    for (int j = 0; j < n; ++j) p[j] = static_cast<T>(10 * n + j);
    *arr = p;
  }
  if (len) *len = arr ? n : 0;
}

// A malloc'd copy of v for an output array; NULL and 0 when empty.
template <class T> void hand_over(const std::vector<T> &v, T **arr, int *len) {
  if (arr) *arr = nullptr;
  if (len) *len = 0;
  if (!arr || v.empty()) return;
  auto *p = static_cast<T *>(std::malloc(sizeof(T) * v.size()));
  if (!p) return;
  std::copy(v.begin(), v.end(), p);
  *arr = p;
  if (len) *len = int(v.size());
}

// Fills a caller-supplied buffer: zeros, or 10*(k+1)+j when filling.
template <class T> void fill_buffer(T *buf, long n, int k, bool fill) {
  if (!buf) return;
  for (long j = 0; j < n; ++j) buf[j] = fill ? static_cast<T>(10 * (k + 1) + j) : T{};
}

// A fit that moves nothing, into caller buffers of 9 and 3 floats (either
// may be NULL): the identity rotation and a zero translation.
inline void no_motion(float *rotation, float *translation) {
  fill_buffer(rotation, 9, 0, false);
  fill_buffer(translation, 3, 0, false);
  if (rotation) rotation[0] = rotation[4] = rotation[8] = 1.0f;
}

}  // namespace standin
