// Array descriptors: the storage behind them and the element functions.
//
// A descriptor is a block of 6 + 3 x rank pointer-sized words:
//   0 data address (NULL when empty)    1 tag
//   2 element size in bytes             3 rank
//   4 number of elements                5 unused
//   6 + 3d: extent, lower bound (0), stride in elements of dimension d.
// The tag is the descriptor's own address scrambled with a key: it marks
// storage that this library allocated for that very block. A zeroed block
// (every descriptor of a fresh record) is an empty array, and a copy of a
// descriptor at another address claims nothing, so storage is never freed
// twice nor through a stale block. Indices are 0-based and the first index
// runs fastest; an index outside the array reads 0 and writes nothing.
#include <algorithm>
#include <cstdint>

#include "standin.h"
#include "zrv_arrays.h"
#include "zrvdev_arrays.h"

namespace {

using word = std::uintptr_t;

constexpr word tag_key = 0x7a72764172726179u;
constexpr int header_words = 6;
constexpr int max_rank = 4;
constexpr int max_elem_size = 64;

enum : int { w_data, w_tag, w_elem, w_rank, w_count };

long live_blocks = 0;

// Words are read and written through memcpy: the records declare them as
// pointers, and the stand-in must not rely on aliasing them.
word get_word(const void *d, int i) {
  word v;
  std::memcpy(&v, static_cast<const char *>(d) + i * sizeof(word), sizeof v);
  return v;
}

void set_word(void *d, int i, word v) {
  std::memcpy(static_cast<char *>(d) + i * sizeof(word), &v, sizeof v);
}

word tag_of(const void *d) { return tag_key ^ reinterpret_cast<word>(d); }

// Whether d holds storage (possibly empty) that this library set up there.
bool tagged(const void *d) {
  if (!d || get_word(d, w_tag) != tag_of(d)) return false;
  word rank = get_word(d, w_rank);
  return rank >= 1 && rank <= max_rank;
}

int rank_of(const void *d) { return tagged(d) ? int(get_word(d, w_rank)) : 0; }

word extent(const void *d, int dim) { return get_word(d, header_words + 3 * dim); }
word stride(const void *d, int dim) { return get_word(d, header_words + 3 * dim + 2); }

void *element(const void *d, int rank, std::size_t elem, const int *idx) {
  if (!tagged(d) || rank_of(d) != rank || get_word(d, w_elem) != elem) return nullptr;
  auto *data = reinterpret_cast<char *>(get_word(d, w_data));
  if (!data) return nullptr;
  word offset = 0;
  for (int k = 0; k < rank; ++k) {
    if (idx[k] < 0 || word(idx[k]) >= extent(d, k)) return nullptr;
    offset += word(idx[k]) * stride(d, k);
  }
  return data + offset * elem;
}

// Frees what d holds and leaves it a zeroed (empty) block.
void release(void *d, int rank) {
  if (void *data = reinterpret_cast<void *>(get_word(d, w_data))) {
    std::free(data);
    --live_blocks;
  }
  for (int i = 0; i < header_words + 3 * rank; ++i) set_word(d, i, 0);
}

// Gives d the extents (negative ones count as 0), zeroed, keeping the
// overlapping elements when retain is set and d already held an array of
// the same rank and element size. An impossible size changes nothing.
void dimension(void *d, int rank, std::size_t elem, const int *dims, bool retain) {
  if (!d || rank < 1 || rank > max_rank || elem < 1 || elem > max_elem_size) return;
  word ext[max_rank] = {}, count = 1;
  for (int k = 0; k < rank; ++k) {
    ext[k] = dims[k] > 0 ? word(dims[k]) : 0;
    if (__builtin_mul_overflow(count, ext[k], &count)) return;
  }
  word bytes;
  if (__builtin_mul_overflow(count, word(elem), &bytes)) return;
  char *data = nullptr;
  if (count > 0) {
    data = static_cast<char *>(std::calloc(count, elem));
    if (!data) return;
  }
  int old_rank = rank_of(d);
  if (retain && data && old_rank == rank && get_word(d, w_elem) == elem) {
    if (auto *old = reinterpret_cast<const char *>(get_word(d, w_data))) {
      // Rows along the first dimension are contiguous in both arrays.
      word keep[max_rank] = {}, new_stride[max_rank] = {}, rows = 1;
      for (int k = 0; k < rank; ++k) {
        keep[k] = std::min(ext[k], extent(d, k));
        new_stride[k] = k == 0 ? 1 : new_stride[k - 1] * ext[k - 1];
        if (k > 0) rows *= keep[k];
      }
      for (word r = 0; keep[0] > 0 && r < rows; ++r) {
        word rest = r, from = 0, to = 0;
        for (int k = 1; k < rank; ++k) {
          word i = rest % keep[k];
          rest /= keep[k];
          from += i * stride(d, k);
          to += i * new_stride[k];
        }
        std::memcpy(data + to * elem, old + from * elem, keep[0] * elem);
      }
    }
  }
  if (old_rank) release(d, old_rank);
  set_word(d, w_data, reinterpret_cast<word>(data));
  set_word(d, w_tag, tag_of(d));
  set_word(d, w_elem, elem);
  set_word(d, w_rank, word(rank));
  set_word(d, w_count, count);
  word s = 1;
  for (int k = 0; k < rank; ++k) {
    set_word(d, header_words + 3 * k, ext[k]);
    set_word(d, header_words + 3 * k + 2, s);
    s *= ext[k];
  }
  if (data) ++live_blocks;
}

// Every descriptor lies on a word boundary of its record.
void release_embedded(void *record, std::size_t size) {
  if (!record) return;
  auto *base = static_cast<char *>(record);
  std::size_t start = (sizeof(word) - reinterpret_cast<word>(base) % sizeof(word)) % sizeof(word);
  std::size_t words = size > start ? (size - start) / sizeof(word) : 0;
  for (std::size_t i = 0; i + header_words <= words;) {
    void *d = base + start + i * sizeof(word);
    int rank = rank_of(d);
    std::size_t len = std::size_t(header_words + 3 * rank);
    if (rank && i + len <= words) {
      release(d, rank);
      i += len;
    } else {
      ++i;
    }
  }
}

template <class T, int Rank> T get(const void *d, const int (&idx)[Rank]) {
  const void *p = element(d, Rank, sizeof(T), idx);
  if (!p) return T{};
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T, int Rank> void set(void *d, const int (&idx)[Rank], T v) {
  if (void *p = element(d, Rank, sizeof(T), idx)) std::memcpy(p, &v, sizeof v);
}

template <class T> T *data_of(const void *d, int rank) {
  if (!tagged(d) || rank_of(d) != rank || get_word(d, w_elem) != sizeof(T)) return nullptr;
  return reinterpret_cast<T *>(get_word(d, w_data));
}

}  // namespace

namespace standin {

void release_arrays(void *record, std::size_t size) {
  release_embedded(record, size);
}

}  // namespace standin

int standin::body::zrv_int1_get(const struct zrv_int1_array *ptarr, int indx) {
  return get<int>(ptarr, {indx});
}

int *standin::body::zrv_int1_pt(const struct zrv_int1_array *ptarr) {
  return data_of<int>(ptarr, 1);
}

gint64 *standin::body::zrv_int641_pt(const struct zrv_int641_array *ptarr) {
  return data_of<gint64>(ptarr, 1);
}

void standin::body::zrv_int1_set(struct zrv_int1_array *ptarr, int indx, int val) {
  set<int>(ptarr, {indx}, val);
}

float *standin::body::zrv_float1_pt(const struct zrv_float1_array *ptarr) {
  return data_of<float>(ptarr, 1);
}

float standin::body::zrv_float1_get(const struct zrv_float1_array *ptarr, int indx) {
  return get<float>(ptarr, {indx});
}

void standin::body::zrv_float1_set(struct zrv_float1_array *ptarr, int indx, float val) {
  set<float>(ptarr, {indx}, val);
}

double *standin::body::zrv_double1_pt(const struct zrv_double1_array *ptarr) {
  return data_of<double>(ptarr, 1);
}

double standin::body::zrv_double1_get(const struct zrv_double1_array *ptarr, int indx) {
  return get<double>(ptarr, {indx});
}

void standin::body::zrv_double1_set(struct zrv_double1_array *ptarr, int indx, double val) {
  set<double>(ptarr, {indx}, val);
}

unsigned char *standin::body::zrv_uchar1_pt(const struct zrv_uchar1_array *ptarr) {
  return data_of<unsigned char>(ptarr, 1);
}

int standin::body::zrv_int2_get(const struct zrv_int2_array *ptarr, int indx1, int indx2) {
  return get<int>(ptarr, {indx1, indx2});
}

void standin::body::zrv_int2_set(struct zrv_int2_array *ptarr, int indx1, int indx2, int val) {
  set<int>(ptarr, {indx1, indx2}, val);
}

float standin::body::zrv_float2_get(const struct zrv_float2_array *ptarr, int indx1, int indx2) {
  return get<float>(ptarr, {indx1, indx2});
}

void standin::body::zrv_float2_set(struct zrv_float2_array *ptarr, int indx1, int indx2,
                                   float val) {
  set<float>(ptarr, {indx1, indx2}, val);
}

double standin::body::zrv_double2_get(const struct zrv_double2_array *ptarr, int indx1, int indx2) {
  return get<double>(ptarr, {indx1, indx2});
}

void standin::body::zrv_double2_set(struct zrv_double2_array *ptarr, int indx1, int indx2,
                                    double val) {
  set<double>(ptarr, {indx1, indx2}, val);
}

int standin::body::zrv_int3_get(const struct zrv_int3_array *ptarr, int indx1, int indx2,
                                int indx3) {
  return get<int>(ptarr, {indx1, indx2, indx3});
}

void standin::body::zrv_int3_set(struct zrv_int3_array *ptarr, int indx1, int indx2, int indx3,
                                 int val) {
  set<int>(ptarr, {indx1, indx2, indx3}, val);
}

float standin::body::zrv_float3_get(const struct zrv_float3_array *ptarr, int indx1, int indx2,
                                    int indx3) {
  return get<float>(ptarr, {indx1, indx2, indx3});
}

void standin::body::zrv_float3_set(struct zrv_float3_array *ptarr, int indx1, int indx2, int indx3,
                                   float val) {
  set<float>(ptarr, {indx1, indx2, indx3}, val);
}

void standin::body::zrv_float3_dimension(struct zrv_float3_array *ptarr, int dim1, int dim2,
                                         int dim3, gboolean retain) {
  const int dims[] = {dim1, dim2, dim3};
  dimension(ptarr, 3, sizeof(float), dims, retain != 0);
}

float *standin::body::zrv_float3_pt(const struct zrv_float3_array *ptarr) {
  return data_of<float>(ptarr, 3);
}

// Test hooks.

ZRVDEV_API void zrvdev_array_dimension(void *descriptor, int rank, int elem_size, int d1, int d2,
                                       int d3) {
  if (rank < 1 || rank > 3 || elem_size < 1) return;
  const int dims[] = {d1, d2, d3};
  dimension(descriptor, rank, std::size_t(elem_size), dims, false);
}

ZRVDEV_API void *zrvdev_new_descriptor(int rank) {
  if (rank < 1 || rank > max_rank) return nullptr;
  return g_malloc0(sizeof(word) * std::size_t(header_words + 3 * rank));
}

ZRVDEV_API void zrvdev_free_descriptor(void *descriptor) {
  if (!descriptor) return;
  if (int rank = rank_of(descriptor)) release(descriptor, rank);
  g_free(descriptor);
}

ZRVDEV_API void *zrvdev_array_element(const void *descriptor, int rank, int elem_size, int i1,
                                      int i2, int i3) {
  if (rank < 1 || rank > 3 || elem_size < 1) return nullptr;
  const int idx[] = {i1, i2, i3};
  return element(descriptor, rank, std::size_t(elem_size), idx);
}

ZRVDEV_API int zrvdev_array_extent(const void *descriptor, int dim) {
  if (dim < 0 || dim >= rank_of(descriptor)) return 0;
  return int(extent(descriptor, dim));
}

ZRVDEV_API int zrvdev_array_elem_size(const void *descriptor) {
  return tagged(descriptor) ? int(get_word(descriptor, w_elem)) : 0;
}

ZRVDEV_API long zrvdev_array_blocks(void) { return live_blocks; }

ZRVDEV_API void zrvdev_release_arrays(void *record, size_t size) {
  release_embedded(record, size);
}
