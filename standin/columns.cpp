// Text columns behind character array descriptors.
#include "columns.h"

namespace standin::columns {

std::string_view trimmed(std::string_view s) {
  // Without a NUL, find gives npos and substr keeps the whole text; cutting at the NUL first lets
  // blanks just before it be trimmed too.
  s = s.substr(0, s.find('\0'));
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

int text_length(const zrv_char1_array &col) { return zrvdev_array_extent(&col, 0); }

int text_width(const zrv_char1_array &col) { return zrvdev_array_elem_size(&col); }

namespace {

char *entry_at(const zrv_char1_array &col, int i) {
  return static_cast<char *>(zrvdev_array_element(&col, 1, text_width(col), i, 0, 0));
}

// Every entry of col, unpadded.
std::vector<std::string> entries(const zrv_char1_array &col) {
  // Owned copies, not views, because refill blanks the column's storage before writing the entries
  // back.
  std::vector<std::string> all;
  for (int i = 0, n = text_length(col); i < n; ++i) all.emplace_back(*text(col, i));
  return all;
}

// Makes col hold the given entries in n slots of the given width.
bool refill(zrv_char1_array &col, const std::vector<std::string> &all, int n, int width) {
  if (!resize_text(col, n, width)) return false;
  // Slots past the end of `all` stay blank from resize_text; passing false for widen keeps
  // set_text from calling back into refill.
  for (int i = 0; i < n && i < int(all.size()); ++i) set_text(col, i, all[std::size_t(i)], false);
  return true;
}

}  // namespace

std::optional<std::string_view> text(const zrv_char1_array &col, int i) {
  const char *p = entry_at(col, i);
  if (!p) return std::nullopt;
  return trimmed(std::string_view(p, std::size_t(text_width(col))));
}

TextView::TextView(const zrv_char1_array &col)
    : data_(entry_at(col, 0)), width_(text_width(col)), n_(data_ ? text_length(col) : 0) {}

std::string_view TextView::operator[](int i) const {
  if (i < 0 || i >= n_) return {};
  return trimmed(std::string_view(data_ + std::size_t(i) * std::size_t(width_), std::size_t(width_)));
}

bool set_text(zrv_char1_array &col, int i, std::string_view value, bool widen) {
  if (i < 0 || i >= text_length(col)) return false;
  // A 70-character value asks for 64, so the column never widens past max_width.
  const int wanted = int(std::min<std::size_t>(value.size(), max_width));
  if (widen && wanted > text_width(col) && !refill(col, entries(col), text_length(col), wanted))
    return false;
  // Looked up only after any widening, which re-dimensions the column.
  char *p = entry_at(col, i);
  if (!p) return false;
  const auto width = std::size_t(text_width(col));
  // Blanks first, so a shorter value ends up padded: "CA" in width 4 is stored as "CA" and two
  // blanks.
  std::memset(p, ' ', width);
  std::memcpy(p, value.data(), std::min(value.size(), width));
  return true;
}

bool resize_text(zrv_char1_array &col, int n, int width) {
  width = std::clamp(width, 1, max_width);
  zrvdev_array_dimension(&col, 1, width, n, 0, 0);
  if (n <= 0) return true;
  // Reading the extents back is how a failed dimensioning is noticed.
  if (text_length(col) != n || text_width(col) != width) return false;
  std::memset(entry_at(col, 0), ' ', std::size_t(n) * std::size_t(width));
  return true;
}

bool assign_text(zrv_char1_array &col, int width, std::string_view flat) {
  // Refused here because resize_text would clamp the width, and the copy below would then not
  // match the storage.
  if (width < 1 || width > max_width) return false;
  // Rounds down: 10 characters at width 4 make 2 entries, and the last 2 characters are dropped.
  const int n = int(flat.size() / std::size_t(std::max(width, 1)));
  if (!resize_text(col, n, width)) return false;
  if (n > 0) std::memcpy(entry_at(col, 0), flat.data(), std::size_t(n) * std::size_t(width));
  return true;
}

bool keep_text(zrv_char1_array &col, int n) {
  return refill(col, entries(col), n, text_width(col));
}

}  // namespace standin::columns
