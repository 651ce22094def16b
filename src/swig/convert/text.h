// Compile-time text: names, keywords and spelled C types that rows are
// built from and checked against.
#ifndef ZRV_CONVERT_TEXT_H
#define ZRV_CONVERT_TEXT_H

#include <cstddef>
#include <string_view>

namespace zrv {

// A string literal usable as a template argument.
template <std::size_t N>
struct fixed_string {
  char s[N]{};
  constexpr fixed_string() = default;
  constexpr fixed_string(const char (&str)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = str[i];
  }
  constexpr fixed_string(std::string_view v) {
    for (std::size_t i = 0; i + 1 < N && i < v.size(); ++i) s[i] = v[i];
  }
  static constexpr std::size_t length = N - 1;
  constexpr std::string_view view() const { return {s, length}; }
};

template <fixed_string A, fixed_string B>
constexpr auto join_text() {
  fixed_string<A.length + B.length + 1> r;
  for (std::size_t i = 0; i < A.length; ++i) r.s[i] = A.s[i];
  for (std::size_t i = 0; i < B.length; ++i) r.s[A.length + i] = B.s[i];
  return r;
}

// A + B with static storage, e.g. a keyword and "_len".
template <fixed_string A, fixed_string B>
inline constexpr auto joined = join_text<A, B>();

constexpr bool same_text(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

constexpr bool starts_with(const char *text, const char *prefix) {
  while (*prefix && *prefix == *text) ++prefix, ++text;
  return *prefix == '\0';
}

}  // namespace zrv

#endif
