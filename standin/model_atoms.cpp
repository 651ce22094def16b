// Test hook: a model given atoms, for tests of what needs coordinates.
#include "standin.h"
#include "zrvdev_arrays.h"

namespace {

template <class T> T *dimensioned(void *d, int n, int width = int(sizeof(T))) {
  zrvdev_array_dimension(d, 1, width, n, 0, 0);
  return static_cast<T *>(zrvdev_array_element(d, 1, width, 0, 0, 0));
}

// A blank-padded text column entry.
void put(char *column, int width, int i, std::string_view text) {
  char *at = column + std::size_t(i) * std::size_t(width);
  std::memset(at, ' ', std::size_t(width));
  std::memcpy(at, text.data(), std::min(text.size(), std::size_t(width)));
}

}  // namespace

// Each atom is a CA atom of a residue of its own, numbered from 1.
ZRVDEV_API void zrvdev_model_set_atoms(struct zrv_model *mdl, int natm, const float *xyz) {
  if (!mdl) return;
  const int n = std::max(natm, 0);
  zrv_coordinates &cd = mdl->cd;
  float *c[] = {dimensioned<float>(&cd.x, n), dimensioned<float>(&cd.y, n),
                dimensioned<float>(&cd.z, n)};
  int *residue = dimensioned<int>(&cd.iresatm, n);
  int *first = dimensioned<int>(&cd.iatmr1, n);
  constexpr int name_width = 4, number_width = 5;
  char *names = dimensioned<char>(&cd.atmnam, n, name_width);
  char *numbers = dimensioned<char>(&cd.resnum, n, number_width);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) c[k][i] = xyz ? xyz[3 * i + k] : 0.0f;
    residue[i] = first[i] = i;
    put(names, name_width, i, "CA");
    put(numbers, number_width, i, std::to_string(i + 1));
  }
  cd.natm = cd.maxatm = n;
  mdl->seq.nres = n;
  if (mdl->seq.maxres < n) mdl->seq.maxres = n;
}
