// The storage behind a record's array descriptors as the stand-in's own
// code uses it: whole columns of numbers, two-dimensional tables, and text
// columns, whose element size is their width and whose entries are blank
// padded. Everything lives behind the descriptors, where the module's
// array views and accessors see it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standin.h"
#include "zrvdev_arrays.h"

namespace standin::columns {

// Text up to a NUL, without trailing blanks.
std::string_view trimmed(std::string_view s);
inline std::string_view trimmed(const char *s) { return s ? trimmed(std::string_view(s)) : ""; }

// The elements of a rank-1 array of T; empty when it holds no such array.
template <class T, class D> std::span<T> view(const D &arr) {
  const int n = zrvdev_array_extent(&arr, 0);
  if (n <= 0) return {};
  auto *p = static_cast<T *>(zrvdev_array_element(&arr, 1, sizeof(T), 0, 0, 0));
  return p ? std::span<T>(p, std::size_t(n)) : std::span<T>{};
}

// Gives arr n zeroed elements of T; false when the storage cannot be had.
template <class T, class D> bool resize(D &arr, int n) {
  zrvdev_array_dimension(&arr, 1, sizeof(T), n, 0, 0);
  return n <= 0 || int(view<T>(arr).size()) == n;
}

// Makes arr hold exactly the given values.
template <class T, class D> bool assign(D &arr, std::span<const T> values) {
  if (!resize<T>(arr, int(values.size()))) return false;
  std::copy(values.begin(), values.end(), view<T>(arr).begin());
  return true;
}
template <class T, class D> bool assign(D &arr, const std::vector<T> &values) {
  return assign(arr, std::span<const T>(values));
}

// A two-dimensional table of T, the first index running fastest.
template <class T> struct Table2 {
  T *data = nullptr;
  int rows = 0, cols = 0;
  T &at(int i, int j) const { return data[i + std::size_t(rows) * j]; }
};

template <class T, class D> Table2<T> view2(const D &arr) {
  Table2<T> t;
  t.rows = zrvdev_array_extent(&arr, 0);
  t.cols = zrvdev_array_extent(&arr, 1);
  if (t.rows > 0 && t.cols > 0)
    t.data = static_cast<T *>(zrvdev_array_element(&arr, 2, sizeof(T), 0, 0, 0));
  if (!t.data) t.rows = t.cols = 0;
  return t;
}

// Gives arr rows x cols elements of T, all set to fill.
template <class T, class D> bool resize2(D &arr, int rows, int cols, T fill) {
  zrvdev_array_dimension(&arr, 2, sizeof(T), rows, cols, 0);
  if (rows <= 0 || cols <= 0) return true;
  Table2<T> t = view2<T>(arr);
  if (t.rows != rows || t.cols != cols) return false;
  std::fill(t.data, t.data + std::size_t(rows) * cols, fill);
  return true;
}

// Text columns

// The widest a text column can be: its storage's largest element.
inline constexpr int max_width = 64;

int text_length(const zrv_char1_array &col);
int text_width(const zrv_char1_array &col);

// The entry at i without its padding, or nothing outside the column.
std::optional<std::string_view> text(const zrv_char1_array &col, int i);

// The entries of a text column read many times: its storage looked up
// once. Valid while the column is not changed.
class TextView {
 public:
  explicit TextView(const zrv_char1_array &col);
  int size() const { return n_; }
  // Empty outside the column.
  std::string_view operator[](int i) const;

 private:
  const char *data_ = nullptr;
  int width_ = 0, n_ = 0;
};

// Stores text at i, cut to the column's width, or with `widen` widening
// the column to hold it (up to max_width, cut beyond); false outside the
// column.
bool set_text(zrv_char1_array &col, int i, std::string_view text, bool widen);

// Makes col hold n blank entries of the given width (1 to max_width).
bool resize_text(zrv_char1_array &col, int n, int width);

// Makes col hold the entries of `flat`, `width` characters each.
bool assign_text(zrv_char1_array &col, int width, std::string_view flat);

// Keeps the first n entries of col (blank ones added up to n), its width
// kept.
bool keep_text(zrv_char1_array &col, int n);

}  // namespace standin::columns
