// Text helpers: trimming, option words, formatting, and copies handed out or kept.
#pragma once

#include <glib.h>

#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "standin_errors.h"

namespace standin {

// Text without the white space at either end.
inline std::string_view stripped(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Option words compare without regard to case.
inline bool same_word(const char *a, const char *b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) !=
        std::toupper(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

// The index of word among names, or -1.
template <std::size_t N> int choice(const char *word, const std::array<const char *, N> &names) {
  for (std::size_t i = 0; i < N; ++i)
    if (same_word(word, names[i])) return static_cast<int>(i);
  return -1;
}

// Whether `format` names the one format of its kind that fn knows; fn's
// value error otherwise.
inline bool only_format(const char *fn, const char *kind, const char *format, const char *known) {
  if (same_word(format, known)) return true;
  set_error(value_error, "%s: unknown %s format '%s' (only %s is known)", fn, kind,
            format ? format : "(none)", known);
  return false;
}

// printf into a string.
std::string format(const char *fmt, ...) G_GNUC_PRINTF(1, 2);

// A malloc'd copy the caller frees (NULL for none).
char *dup(std::string_view s);
inline char *dup(const std::string &s) { return dup(std::string_view(s)); }
char *dup(const std::optional<std::string> &s);
inline char *dup(const char *s) { return s ? dup(std::string_view(s)) : nullptr; }

// A copy the stand-in keeps alive until reset (NULL for none).
const char *keep(const std::optional<std::string> &s);

// A copy the stand-in keeps for the rest of the process: for strings it
// hands out as its own, whose earlier values may still be in use.
const char *intern(std::string_view s);

}  // namespace standin
