// One wrapper from one declaration.  A row names the core function, its
// flags, its result kind and its items in C order; the compiler checks the
// C parameters the items expand to against the function's prototype, and
// the row supplies parsing, conversion in C order, the call, the result, the
// status check and the freeing of every temporary.
#ifndef ZRV_CONVERT_ROW_H
#define ZRV_CONVERT_ROW_H

#include <array>
#include <utility>

#include "kinds.h"

namespace zrv {

template <class... L>
struct concat;
template <>
struct concat<> {
  using type = type_list<>;
};
template <class... A>
struct concat<type_list<A...>> {
  using type = type_list<A...>;
};
template <class... A, class... B, class... Rest>
struct concat<type_list<A...>, type_list<B...>, Rest...> {
  using type = typename concat<type_list<A..., B...>, Rest...>::type;
};

template <class F>
struct prototype;
template <class R, class... A>
struct prototype<R (*)(A...)> {
  using ret = R;
  using params = type_list<A...>;
};

namespace rows {

// Flags of a row: E, the core function ends with an int *ierr status; P,
// positional arguments only.
inline constexpr unsigned none = 0, E = 1, P = 2;

template <class Item>
concept has_begin = requires(typename Item::slot s) { s.begin(); };
template <class Item>
concept sized_by_input = requires { Item::length_of; };

struct entry {
  PyMethodDef def;
};

// Writes (when out is not null) and measures a stub line such as
// "def zrv_x(a: int, b: str | None) -> list[Any]: ...\n".
inline constexpr char kStubMarker[] = "@zrv-stub@ ";

struct text_writer {
  char *out;
  std::size_t n = 0;
  constexpr void put(const char *s) {
    for (; *s; ++s, ++n)
      if (out) out[n] = *s;
  }
};

constexpr bool same_text(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

template <fixed_string Name, bool PositionalOnly, class Ret, class... Items>
constexpr std::size_t stub_text(char *out) {
  text_writer w{out};
  w.put(kStubMarker);
  w.put("def ");
  w.put(Name.s);
  w.put("(");
  bool first = true;
  int n_py = 0, n_out = 0;
  bool optional_out = false;
  const char *first_out = "";
  [[maybe_unused]] auto item = [&]<class K>() {
    if constexpr (K::py == 1) {
      if (!first) w.put(", ");
      first = false;
      w.put(K::keyword);
      w.put(": ");
      w.put(K::py_type);
      ++n_py;
    } else {
      if (n_out++ == 0) first_out = K::py_type;
      if constexpr (requires { K::optional; }) optional_out = true;
    }
  };
  (item.template operator()<Items>(), ...);
  if (PositionalOnly && n_py > 0) w.put(", /");
  w.put(") -> ");
  const char *ret = Ret::py_type;
  if (n_out == 0)
    w.put(ret);
  else if (optional_out)
    w.put("Any");  // only the strings that are present: None, one, or a list
  else if (n_out == 1 && same_text(ret, "None"))
    w.put(first_out);
  else
    w.put("list[Any]");
  w.put(": ...\n");
  if (out) out[w.n] = '\0';
  return w.n + 1;
}

constexpr bool same_keyword(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// What a wrapper knows of its arguments, whatever it calls: C positions,
// parse format and keywords, parsing, conversion and the stub line.  Module
// setters with no core function use it directly.
template <fixed_string Name, unsigned Flags, class Ret, class... Items>
struct arguments {
  static constexpr bool status = (Flags & E) != 0;
  static constexpr bool positional_only = (Flags & P) != 0;
  static constexpr std::size_t n_items = sizeof...(Items);
  static constexpr int n_py = (0 + ... + Items::py);

  // First C position of each item, counted from 1.
  static constexpr std::array<int, n_items + 1> cpos = [] {
    std::array<int, n_items + 1> a{};
    int p = 1, i = 0;
    ((a[i++] = p, p += Items::c_types::size), ...);
    a[n_items] = p;
    return a;
  }();
  // Index of each item's Python argument.
  static constexpr std::array<int, n_items + 1> pyidx = [] {
    std::array<int, n_items + 1> a{};
    int p = 0, i = 0;
    ((a[i++] = p, p += Items::py), ...);
    return a;
  }();

  static constexpr auto format = [] {
    std::array<char, n_py + 1 + Name.length + 1> f{};
    std::size_t i = 0;
    for (; i < std::size_t(n_py); ++i) f[i] = 'O';
    f[i++] = ':';
    for (std::size_t k = 0; k < Name.length; ++k) f[i++] = Name.s[k];
    f[i] = '\0';
    return f;
  }();
  static constexpr std::array<const char *, n_py + 1> keywords = [] {
    std::array<const char *, n_py + 1> a{};
    int i = 0;
    ((Items::py ? (a[i++] = Items::keyword, 0) : 0), ...);
    a[n_py] = nullptr;
    return a;
  }();
  static inline char *kwlist[n_py + 1] = {};

  using slots_t = std::tuple<typename Items::slot...>;
  template <std::size_t I>
  using item = std::tuple_element_t<I, std::tuple<Items...>>;

  static constexpr std::array<const char *, n_items + 1> item_keywords = {Items::keyword...,
                                                                         ""};
  static consteval std::size_t index_of_keyword(const char *kw) {
    for (std::size_t i = 0; i < n_items; ++i)
      if (same_keyword(item_keywords[i], kw)) return i;
    throw "no item of that keyword";
  }

  template <std::size_t... I>
  static bool begin_all(slots_t &slots, std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>() {
      if constexpr (has_begin<item<K>>) return std::get<K>(slots).begin();
      return true;
    };
    return (one.template operator()<I>() && ...);
  }

  template <std::size_t... I>
  static bool parse_slow(PyObject *args, PyObject *kwargs, PyObject **objs,
                         std::index_sequence<I...>) {
    if constexpr (positional_only) {
      return PyArg_ParseTuple(args, format.data(), &objs[I]...);
    } else {
      if (!kwlist[0] && n_py > 0)
        for (int i = 0; i < n_py; ++i) kwlist[i] = const_cast<char *>(keywords[i]);
      return PyArg_ParseTupleAndKeywords(args, kwargs, format.data(), kwlist, &objs[I]...);
    }
  }

  // Interned keyword names, made on the first call by keyword.
  static inline PyObject *keyword_objects[n_py > 0 ? n_py : 1] = {};

  // A call whose positional and keyword arguments together name every
  // parameter exactly once.  Anything else is left to the interpreter's
  // parser, whose messages stand.
  static bool parse_keywords(PyObject *args, PyObject *kwargs, PyObject **objs) {
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (nargs > n_py || nargs + PyDict_GET_SIZE(kwargs) != n_py) return false;
    for (Py_ssize_t i = 0; i < nargs; ++i) objs[i] = PyTuple_GET_ITEM(args, i);
    for (Py_ssize_t i = nargs; i < n_py; ++i) {
      PyObject *&name = keyword_objects[i];
      if (!name && !(name = PyUnicode_InternFromString(keywords[i]))) {
        PyErr_Clear();
        return false;
      }
      // Every key is then one of the remaining names: none is left over.
      objs[i] = PyDict_GetItemWithError(kwargs, name);
      if (!objs[i]) {
        PyErr_Clear();
        return false;
      }
    }
    return true;
  }

  static bool parse(PyObject *args, PyObject *kwargs, PyObject **objs) {
    // The common call: exactly the row's arguments, by position.
    if (PyTuple_GET_SIZE(args) == n_py && (!kwargs || PyDict_GET_SIZE(kwargs) == 0)) {
      for (int i = 0; i < n_py; ++i) objs[i] = PyTuple_GET_ITEM(args, i);
      return true;
    }
    if constexpr (!positional_only) {
      if (kwargs && parse_keywords(args, kwargs, objs)) return true;
    }
    return parse_slow(args, kwargs, objs, std::make_index_sequence<n_py>{});
  }

  template <std::size_t I>
  static bool convert(slots_t &slots, PyObject **objs) {
    using K = item<I>;
    if constexpr (K::py == 1) {
      static constexpr site where{Name.s, cpos[I], K::keyword};
      return std::get<I>(slots).in(objs[pyidx[I]], where);
    } else if constexpr (sized_by_input<K>) {
      constexpr std::size_t ref = index_of_keyword(K::length_of);
      return std::get<I>(slots).size(std::get<ref>(slots).count());
    } else {
      return true;
    }
  }

  template <std::size_t... I>
  static bool convert_all(slots_t &slots, [[maybe_unused]] PyObject **objs,
                          std::index_sequence<I...>) {
    return (convert<I>(slots, objs) && ...);
  }

  template <std::size_t... I>
  static PyObject *outputs(slots_t &slots, PyObject *result, std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>() {
      if constexpr (item<K>::py == 0) {
        if (result) result = std::get<K>(slots).out(result);
      }
    };
    (one.template operator()<I>(), ...);
    return result;
  }

  // The stub line, kept in the module's read-only data behind a marker: the
  // build lifts the lines out into the stub file, so the stub cannot drift.
  static constexpr std::size_t stub_length = stub_text<Name, positional_only, Ret, Items...>(nullptr);
  [[gnu::used]] static constexpr std::array<char, stub_length> stub =
      [] {
        std::array<char, stub_length> a{};
        stub_text<Name, positional_only, Ret, Items...>(a.data());
        return a;
      }();

  // Parses and converts a call's arguments into the slots, which are made
  // before parsing (some allocate then); false with an exception set.
  static bool take(PyObject *args, PyObject *kwargs, slots_t &slots, PyObject **objs) {
    constexpr auto seq = std::make_index_sequence<n_items>{};
    return begin_all(slots, seq) && parse(args, kwargs, objs) && convert_all(slots, objs, seq);
  }

  // The method-table entry for a wrapper of these arguments.
  static entry method(PyCFunction call, PyCFunctionWithKeywords call_kw) {
    (void)&stub;  // instantiates the stub line
    if constexpr (positional_only)
      return {{Name.s, call, METH_VARARGS, nullptr}};
    else
      return {{Name.s, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call_kw)),
               METH_VARARGS | METH_KEYWORDS, nullptr}};
  }
};

template <auto Fn, fixed_string Name, unsigned Flags, class Ret, class... Items>
struct row : arguments<Name, Flags, Ret, Items...> {
  using base = arguments<Name, Flags, Ret, Items...>;
  using typename base::slots_t;
  using base::n_items;
  using base::n_py;
  using base::status;

  using proto = prototype<decltype(Fn)>;
  using c_params = typename concat<typename Items::c_types...,
                                   std::conditional_t<status, type_list<int *>, type_list<>>>::type;
  static_assert(std::is_same_v<c_params, typename proto::params>,
                "the row's items do not expand to the core function's parameters");
  static_assert(std::is_same_v<typename Ret::c_type, typename proto::ret>,
                "the row's result kind does not match the core function's return type");

  template <std::size_t... I>
  static void invoke(slots_t &slots, typename Ret::slot &result, int *ierr,
                     std::index_sequence<I...>) {
    auto args = std::tuple_cat(std::get<I>(slots).c_args()...);
    auto call = [&](auto... a) {
      if constexpr (status)
        return Fn(a..., ierr);
      else
        return Fn(a...);
    };
    if constexpr (std::is_void_v<typename Ret::c_type>)
      std::apply(call, args);
    else
      result.take(std::apply(call, args));
  }

  static PyObject *run(PyObject *args, PyObject *kwargs) {
    slots_t slots;
    PyObject *objs[n_py > 0 ? n_py : 1];
    if (!base::take(args, kwargs, slots, objs)) return nullptr;
    typename Ret::slot result;
    int ierr = 0;
    invoke(slots, result, &ierr, std::make_index_sequence<n_items>{});
    if (status && ierr != 0) {
      check_for_error();
      return nullptr;
    }
    // A callback that raised while the core reported success: the
    // exception is what the caller must see.
    if (PyErr_Occurred()) return nullptr;
    return base::outputs(slots, result.build(), std::make_index_sequence<n_items>{});
  }

  static PyObject *call(PyObject *, PyObject *args) { return run(args, nullptr); }
  static PyObject *call_kw(PyObject *, PyObject *args, PyObject *kwargs) {
    return run(args, kwargs);
  }

  static entry make() { return base::method(call, call_kw); }
};

}  // namespace rows
}  // namespace zrv

// One row of a wrapper table: the core function, its flags (E, P), its result
// kind, then its items in C order.
#define ZRV_ROW(fn, flags, ...) ::zrv::rows::row<&fn, #fn, flags, __VA_ARGS__>::make()

#endif
