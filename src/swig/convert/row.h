// One wrapper from one declaration.  A row names its Python function, the
// core function it calls, its flags, its result kind and its items in C
// order; the compiler checks the C parameters the items expand to against
// the function's prototype in the build's headers (types) and against the
// contract, this tree's include/ (names and spellings), and the row
// supplies parsing, conversion in C order, the call, the result, the
// status check and the freeing of every temporary.  Rows without a core
// function read or write record members.
#ifndef ZRV_CONVERT_ROW_H
#define ZRV_CONVERT_ROW_H

#include <array>
#include <new>
#include <utility>

#include "../runtime/core_gate.h"
#include "kinds.h"
#include "zrv_prototypes.h"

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

// Flags of a row: E, the core function ends with an int *ierr status;
// preset, the status starts at 1 when a Python exception is already pending
// on entry (and at 0 otherwise); pending, the core function has no status
// and reports a failure by the error it leaves pending, which the call then
// raises (an error an earlier call left while succeeding is discarded first:
// it is not this call's).  P, positional arguments only, is not written in
// rows: a row without Python arguments is positional-only, and the record
// accessors below pass P for their own arguments.
inline constexpr unsigned none = 0, E = 1, P = 2, preset = 4, pending = 8;

// The interpreter's fast convention: the arguments in its own array, the
// keyword names in a tuple after the positional ones.
using fast_function = PyObject *(*)(PyObject *self, PyObject *const *argv, Py_ssize_t nargs,
                                    PyObject *kwnames);

// A method-table entry, and the function of the private entry of the same
// name from which the module makes the function object users get.
struct entry {
  PyMethodDef def;
  fast_function fast;
};

// Calls the method table's entry `def` (of self) as the interpreter calls a
// function object made from it: the arguments become a tuple and a dict,
// and the table's conventions and parser's messages stand.
PyObject *call_through_table(const PyMethodDef &def, PyObject *self, PyObject *const *argv,
                             Py_ssize_t nargs, PyObject *kwnames);

// Marks a stub line in the module's read-only data.
inline constexpr char kStubMarker[] = "@zrv-stub@ ";

struct text_writer {
  char *out;
  std::size_t n = 0;
  constexpr void put(const char *s) {
    for (; *s; ++s, ++n)
      if (out) out[n] = *s;
  }
};

template <class K>
constexpr const char *output_py_type() {
  if constexpr (K::py == 1)
    return K::out_py_type;
  else
    return K::py_type;
}

// Writes (when out is not null) and measures a stub line such as
// "def zrv_x(a: int, b: <struct zrv_model *> | None) -> list[int | float]: ...\n".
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
  std::array<const char *, sizeof...(Items) + 1> outs{};
  [[maybe_unused]] auto item = [&]<class K>() {
    if constexpr (K::py == 1) {
      if (!first) w.put(", ");
      first = false;
      w.put(K::keyword);
      w.put(": ");
      w.put(K::py_type);
      ++n_py;
    }
    if constexpr (yields<typename K::state>) {
      outs[n_out++] = output_py_type<K>();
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
    w.put(outs[0]);
  else {
    // A list of the result and the outputs in order, typed by the union
    // of their types (the stub maker leaves each type once).
    w.put("list[");
    bool first_type = same_text(ret, "None");
    if (!first_type) w.put(ret);
    for (int i = 0; i < n_out; ++i) {
      if (!first_type) w.put(" | ");
      first_type = false;
      w.put(outs[i]);
    }
    w.put("]");
  }
  w.put(": ...\n");
  if (out) out[w.n] = '\0';
  return w.n + 1;
}

// What a wrapper knows of its arguments, whatever it calls: C positions,
// parse format and keywords, parsing, conversion, the step after the call
// and the stub line.
template <fixed_string Name, unsigned Flags, class Ret, kind... Items>
struct arguments {
  static constexpr bool status = (Flags & E) != 0;
  static constexpr std::size_t n_items = sizeof...(Items);
  static constexpr int n_py = (0 + ... + Items::py);
  static constexpr bool positional_only = (Flags & P) != 0 || n_py == 0;

  // First C position of each item, counted from 1.
  static constexpr std::array<int, n_items + 1> cpos = [] {
    std::array<int, n_items + 1> a{};
    int p = 1, i = 0;
    ((a[i++] = p, p += c_types_of<Items>::size), ...);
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

  using states_t = std::tuple<typename Items::state...>;
  template <std::size_t I>
  using item = std::tuple_element_t<I, std::tuple<Items...>>;

  static constexpr std::array<const char *, n_items + 1> item_keywords = {Items::keyword...,
                                                                         ""};
  static consteval std::size_t index_of_keyword(const char *kw) {
    for (std::size_t i = 0; i < n_items; ++i)
      if (same_text(item_keywords[i], kw)) return i;
    throw "no item of that keyword";
  }

  // Every item's C parameters in order, then the status.
  static constexpr auto c_params = [] {
    std::array<c_param, cpos[n_items] - 1 + (status ? 1 : 0)> all{};
    std::size_t i = 0;
    ((std::ranges::copy(Items::c_params, all.begin() + i), i += Items::c_params.size()), ...);
    if constexpr (status) all[i] = {"ierr", "int *"};
    return all;
  }();

  template <std::size_t... I>
  static bool begin_all(states_t &states, std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>() {
      if constexpr (begins<typename item<K>::state>) return std::get<K>(states).begin();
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

  // Keyword i's name, or null (with nothing pending) when it cannot be made.
  static PyObject *keyword_object(int i) {
    PyObject *&name = keyword_objects[i];
    if (!name && !(name = PyUnicode_InternFromString(keywords[i]))) PyErr_Clear();
    return name;
  }

  // A call whose positional and keyword arguments together name every
  // parameter exactly once.  Anything else is left to the interpreter's
  // parser, whose messages stand.
  static bool parse_keywords(PyObject *args, PyObject *kwargs, PyObject **objs) {
    Py_ssize_t nargs = PyTuple_GET_SIZE(args);
    if (nargs > n_py || nargs + PyDict_GET_SIZE(kwargs) != n_py) return false;
    for (Py_ssize_t i = 0; i < nargs; ++i) objs[i] = PyTuple_GET_ITEM(args, i);
    for (Py_ssize_t i = nargs; i < n_py; ++i) {
      PyObject *name = keyword_object(int(i));
      if (!name) return false;
      // Every key is then one of the remaining names: none is left over.
      objs[i] = PyDict_GetItemWithError(kwargs, name);
      if (!objs[i]) {
        PyErr_Clear();
        return false;
      }
    }
    return true;
  }

  // Places a tuple call's arguments: objs points into the tuple, or into
  // buf for a call by keyword.
  static bool parse(PyObject *args, PyObject *kwargs, PyObject **buf, PyObject *const *&objs) {
    // The common call: exactly the row's arguments, by position.
    if (PyTuple_GET_SIZE(args) == n_py && (!kwargs || PyDict_GET_SIZE(kwargs) == 0)) {
      objs = &PyTuple_GET_ITEM(args, 0);
      return true;
    }
    objs = buf;
    if constexpr (!positional_only) {
      if (kwargs && parse_keywords(args, kwargs, buf)) return true;
    }
    return parse_slow(args, kwargs, buf, std::make_index_sequence<n_py>{});
  }

  // Whether a fast call names every parameter exactly once, by position
  // and then by keyword in parameter order: the values then lie in the
  // interpreter's array in parameter order.  The names are nearly always
  // the interned constants of the calling code, so identity decides; any
  // other call (another order, a name made at run time or of a str
  // subclass, too many or too few) is left to the table's function.
  static bool in_order(Py_ssize_t nargs, PyObject *kwnames) {
    if constexpr (positional_only) {
      return nargs == n_py && PyTuple_GET_SIZE(kwnames) == 0;
    } else {
      if (nargs + PyTuple_GET_SIZE(kwnames) != n_py) return false;
      for (Py_ssize_t i = nargs; i < n_py; ++i)
        if (PyTuple_GET_ITEM(kwnames, i - nargs) != keyword_object(int(i))) return false;
      return true;
    }
  }

  // The conversion steps stay inline in the row's code: a call for each
  // would cost more than the common conversion itself.
  template <std::size_t I>
  [[gnu::always_inline]] static bool convert(states_t &states, PyObject *const *objs) {
    using K = item<I>;
    if constexpr (K::py == 1) {
      static_assert(converts<typename K::state>, "an input kind's state must convert");
      static constexpr site where{Name.s, cpos[I], K::keyword};
      if (std::get<I>(states).in(objs[pyidx[I]], where)) [[likely]]
        return true;
      // Every argument error, whichever kind raised it, names the argument.
      note_argument(K::keyword, pyidx[I] + 1, objs[pyidx[I]]);
      return false;
    } else if constexpr (sized_by_input<K>) {
      constexpr std::size_t ref = index_of_keyword(K::length_of);
      static_assert(counted<typename item<ref>::state>, "sized by an item without a count");
      return std::get<I>(states).size(std::get<ref>(states).count());
    } else {
      return true;
    }
  }

  template <std::size_t... I>
  [[gnu::always_inline]] static bool convert_all(states_t &states,
                                                 [[maybe_unused]] PyObject *const *objs,
                                                 std::index_sequence<I...>) {
    return (convert<I>(states, objs) && ...);
  }

  // Tells every item whether the call succeeded.
  template <std::size_t... I>
  static void after_all(states_t &states, [[maybe_unused]] bool succeeded,
                        std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>() {
      if constexpr (finishes<typename item<K>::state>) std::get<K>(states).after(succeeded);
    };
    (one.template operator()<I>(), ...);
  }

  template <std::size_t... I>
  static PyObject *outputs(states_t &states, PyObject *result, std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&]<std::size_t K>() {
      if constexpr (yields<typename item<K>::state>) {
        if (result) result = std::get<K>(states).out(result);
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

  // Parses and converts a call's arguments into the states, which are made
  // before parsing (some allocate then); false with an exception set.
  // `place` points objs at the call's argument objects, or fails.
  template <class Place>
  static bool prepare(Place place, states_t &states, PyObject *const *&objs) {
    constexpr auto seq = std::make_index_sequence<n_items>{};
    return begin_all(states, seq) && place(objs) && convert_all(states, objs, seq);
  }

  // The method-table entry for a wrapper W of these arguments, whose
  // W::run(place) runs a call once `place` has placed its arguments.  The
  // table keeps the tuple convention.  The private entry, of the
  // interpreter's fast convention with keywords whatever the row takes (so
  // that the interpreter writes no message of its own), runs the same
  // W::run straight from the interpreter's array for every call that gives
  // exactly one value per parameter, and hands any other call to the
  // table's function, so the table's parser still raises every argument
  // error.
  template <class W>
  static const PyMethodDef &table_def() {
    static const PyMethodDef def = [] {
      if constexpr (positional_only) {
        constexpr PyCFunction call = [](PyObject *, PyObject *args) {
          return from_tuple<W>(args, nullptr);
        };
        return PyMethodDef{Name.s, call, METH_VARARGS, nullptr};
      } else {
        constexpr PyCFunctionWithKeywords call = [](PyObject *, PyObject *args,
                                                    PyObject *kwargs) {
          return from_tuple<W>(args, kwargs);
        };
        return PyMethodDef{Name.s,
                           reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(call)),
                           METH_VARARGS | METH_KEYWORDS, nullptr};
      }
    }();
    return def;
  }

  template <class W>
  static PyObject *from_tuple(PyObject *args, PyObject *kwargs) {
    PyObject *buf[n_py > 0 ? n_py : 1];
    return W::run([&](PyObject *const *&objs) { return parse(args, kwargs, buf, objs); });
  }

  // Any fast call but the common one: kept out of line, so that the common
  // call's code keeps few registers.
  template <class W>
  [[gnu::noinline]] static PyObject *from_keywords(PyObject *self, PyObject *const *argv,
                                                   Py_ssize_t nargs, PyObject *kwnames) {
    if (!kwnames || !in_order(nargs, kwnames))
      return call_through_table(table_def<W>(), self, argv, nargs, kwnames);
    return W::run([argv](PyObject *const *&objs) {
      objs = argv;
      return true;
    });
  }

  template <class W>
  static entry method() {
    (void)&stub;  // instantiates the stub line
    constexpr fast_function fast = [](PyObject *self, PyObject *const *argv, Py_ssize_t nargs,
                                      PyObject *kwnames) -> PyObject * {
      // The common call: exactly the row's arguments, by position.
      if (!kwnames && nargs == n_py) [[likely]]
        return W::run([argv](PyObject *const *&objs) {
          objs = argv;
          return true;
        });
      return from_keywords<W>(self, argv, nargs, kwnames);
    };
    return {table_def<W>(), fast};
  }
};

// Where the items' C parameters first differ from the names and spellings
// of the contract (this tree's include/), or -1.
template <auto Fn, class Ret, std::size_t N>
consteval int first_header_mismatch(const std::array<c_param, N> &mine) {
  using header = proto::info<Fn>;
  if (header::params.size() != N) return int(N);
  for (std::size_t i = 0; i < N; ++i) {
    const auto &h = header::params[i];
    if (!same_text(mine[i].spelled, h.spelled)) return int(i);
    if (!h.name) continue;
    if (mine[i].prefix ? !starts_with(h.name, mine[i].name) : !same_text(mine[i].name, h.name))
      return int(i);
  }
  return same_text(Ret::spelled, header::ret) ? -1 : -2;
}

// Where the items' fixed lengths first differ from the array lengths the
// header declares (0 on either side for none), or -1.
template <auto Fn, std::size_t N>
consteval int first_length_mismatch(const std::array<c_param, N> &mine) {
  using header = proto::info<Fn>;
  if (header::params.size() != N) return int(N);
  for (std::size_t i = 0; i < N; ++i)
    if (mine[i].length != header::params[i].length) return int(i);
  return -1;
}

template <fixed_string Name, auto Fn, unsigned Flags, class Ret, kind... Items>
struct row : arguments<Name, Flags, Ret, Items...> {
  using base = arguments<Name, Flags, Ret, Items...>;
  using typename base::states_t;
  using base::n_items;
  using base::n_py;
  using base::status;

  using proto = prototype<decltype(Fn)>;
  using c_types = typename concat<c_types_of<Items>...,
                                  std::conditional_t<status, type_list<int *>, type_list<>>>::type;
  static_assert(std::is_same_v<c_types, typename proto::params>,
                "the row's items do not expand to the core function's parameters");
  static_assert(std::is_same_v<typename Ret::c_type, typename proto::ret>,
                "the row's result kind does not match the core function's return type");
  // A C parameter the contract names or spells otherwise (its index from 0;
  // -2 for the result): a swapped pair, a wrong keyword, a gboolean taken
  // as an int.
  static constexpr int header_mismatch = first_header_mismatch<Fn, Ret>(base::c_params);
  static_assert(header_mismatch == -1,
                "the row's keywords or kinds differ from the core function in include/");
  static_assert((Flags & P) == 0,
                "a row is positional-only exactly when it takes no Python argument: "
                "P is not written");
  // A fixed array of another length than the header declares, or a fixed
  // kind where it declares none (its index from 0).
  static constexpr int length_mismatch = first_length_mismatch<Fn>(base::c_params);
  static_assert(length_mismatch == -1,
                "the row's fixed array lengths differ from the core function in include/");

  template <std::size_t... I>
  static void invoke(states_t &states, typename Ret::state &result, int *ierr,
                     std::index_sequence<I...>) {
    auto args = std::tuple_cat(std::get<I>(states).c_args()...);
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

  template <class Place>
  static PyObject *run(Place place) {
    int ierr = 0;
    if constexpr ((Flags & preset) != 0) ierr = PyErr_Occurred() ? 1 : 0;
    states_t states;
    PyObject *const *objs;
    if (!base::prepare(place, states, objs)) return nullptr;
    typename Ret::state result;
    if constexpr (requires { result.reserve(); })
      if (!result.reserve()) return nullptr;
    constexpr auto seq = std::make_index_sequence<n_items>{};
    // Held from the core's error record to the result: no other thread's
    // call comes between.
    core_gate gate;
    if constexpr ((Flags & pending) != 0) zrv_error_clear();
    // A core built with C++ may run out of memory by throwing through its C
    // functions: the call fails as MemoryError, not by ending the process.
    try {
      invoke(states, result, &ierr, seq);
    } catch (const std::bad_alloc &) {
      base::after_all(states, false, seq);
      PyErr_NoMemory();
      return nullptr;
    }
    bool failed = status && ierr != 0;
    if constexpr (requires { result.failed(); }) failed = failed || result.failed();
    GError *left = nullptr;
    if constexpr ((Flags & pending) != 0) failed = failed || (left = zrv_error_get()) != nullptr;
    base::after_all(states, !failed, seq);
    if (failed) {
      check_for_error(left ? left : zrv_error_get());
      return nullptr;
    }
    // A callback that raised while the core reported success: the
    // exception is what the caller must see.
    if (PyErr_Occurred()) return nullptr;
    return base::outputs(states, result.build(), seq);
  }

  static entry make() { return base::template method<row>(); }
};

// ---- record members ------------------------------------------------------

// A getter or setter given None or a NULL handle: there is no member to
// read or write.
inline PyObject *null_record(const char *function) {
  PyErr_Format(PyExc_ValueError, "%s: the record is NULL", function);
  return nullptr;
}

template <class M>
struct member_pointer;
template <class T, class M>
struct member_pointer<M T::*> {
  using record = T;
  using type = M;
};

// A member's record, once its C type is checked against the kind that
// reads or writes it.
template <auto Member, class Kind>
struct checked_member {
  using record = typename member_pointer<decltype(Member)>::record;
  static_assert(std::is_same_v<typename member_pointer<decltype(Member)>::type,
                               typename Kind::member_type>,
                "the member's C type does not match the accessor's kind");
};

// What a getter and a setter share: the member, its record and the check
// of its C type against the accessor's kind.
template <fixed_string Name, auto Member, class Kind, class Args, bool NoopWithoutRecord = false>
struct member_access {
  using args = Args;
  using record = typename checked_member<Member, Kind>::record;

  // Parses and converts the arguments, then hands the record's member and
  // the states to `use`; None or a NULL handle reaches no member, and is an
  // error unless the accessor then does nothing.
  template <class Place, class Use>
  static PyObject *with_member(Place place, Use use) {
    typename Args::states_t states;
    PyObject *const *objs;
    if (!Args::prepare(place, states, objs)) return nullptr;
    record *rec = std::get<0>(states).v;
    if (!rec) {
      if constexpr (NoopWithoutRecord) Py_RETURN_NONE;
      return null_record(Name.s);
    }
    return use(rec->*Member, states);
  }
};

// The record whose member a getter or setter reaches: a handle (None
// reaches no member).
template <auto Member>
struct record_handle : handle<"self", typename member_pointer<decltype(Member)>::record> {
  static constexpr const char *py_type =
      pointer_names<typename member_pointer<decltype(Member)>::record>::stub_name.s;
};

// The getter of a record member: one positional argument, the record's
// handle; the kind builds the result from the member in place.
template <fixed_string Name, auto Member, class Kind>
struct member_getter
    : member_access<Name, Member, Kind, arguments<Name, P, Kind, record_handle<Member>>> {
  template <class Place>
  static PyObject *run(Place place) {
    return member_getter::with_member(place,
                                      [](auto &member, auto &) { return Kind::read(member); });
  }
  static entry make() { return member_getter::args::template method<member_getter>(); }
};

// The setter of a record member: the record's handle and the value, which
// the kind converts and then stores.  Without a record, a number setter
// stores nothing and returns None, as callers have relied on; a string
// setter raises.
template <fixed_string Name, auto Member, class Kind>
struct member_setter
    : member_access<Name, Member, Kind,
                    arguments<Name, P, returns_none, record_handle<Member>, Kind>,
                    std::is_arithmetic_v<typename Kind::member_type>> {
  template <class Place>
  static PyObject *run(Place place) {
    return member_setter::with_member(place, [](auto &member, auto &states) -> PyObject * {
      std::get<1>(states).store(member);
      Py_RETURN_NONE;
    });
  }
  static entry make() { return member_setter::args::template method<member_setter>(); }
};

// One member of a record setter: the member and the kind of its argument.
template <auto Member, class Kind>
struct field : Kind {
  using record = typename checked_member<Member, Kind>::record;
  static void store(record &rec, typename Kind::state &state) { state.store(rec.*Member); }
};

// A setter of several members of one record at once, with no core
// function: the arguments are converted as a row's would be (and numbered
// as if they were C parameters), and the record is written only once every
// conversion has succeeded.  A None record is left alone.
template <fixed_string Name, class Handle, class... Fields>
struct record_setter {
  using Record =
      std::remove_pointer_t<std::tuple_element_t<0, typename c_types_of<Handle>::tuple>>;
  using args = arguments<Name, none, returns_none, Handle, Fields...>;

  template <std::size_t... I>
  static void store_all(Record &rec, typename args::states_t &states, std::index_sequence<I...>) {
    (Fields::store(rec, std::get<I + 1>(states)), ...);
  }

  template <class Place>
  static PyObject *run(Place place) {
    typename args::states_t states;
    PyObject *const *objs;
    if (!args::prepare(place, states, objs)) return nullptr;
    if (Record *rec = std::get<0>(states).v)
      store_all(*rec, states, std::index_sequence_for<Fields...>{});
    Py_RETURN_NONE;
  }
  static entry make() { return args::template method<record_setter>(); }
};

}  // namespace rows
}  // namespace zrv

// One row of a wrapper table: the core function, its flags (E, preset), its
// result kind, then its items in C order.  The Python name is the core
// function's.
#define ZRV_ROW(fn, flags, ...) ::zrv::rows::row<#fn, &fn, flags, __VA_ARGS__>::make()
// A row whose Python name differs from its core function's.
#define ZRV_ROW_AS(name, fn, flags, ...) ::zrv::rows::row<name, &fn, flags, __VA_ARGS__>::make()

// The getter and the setter of a member of struct zrv_<record>, of the given
// member kind.  Their Python names, zrv_<record>_<member>_get and _set, are
// built from the record and member they reach, so they cannot disagree.
#define ZRV_MEMBER_GET(record, member, ...)                                      \
  ::zrv::rows::member_getter<"zrv_" #record "_" #member "_get", &zrv_##record::member, \
                             __VA_ARGS__>::make()
#define ZRV_MEMBER_SET(record, member, ...)                                      \
  ::zrv::rows::member_setter<"zrv_" #record "_" #member "_set", &zrv_##record::member, \
                             __VA_ARGS__>::make()
// Both, the getter first.
#define ZRV_MEMBER_GET_SET(record, member, ...) \
  ZRV_MEMBER_GET(record, member, __VA_ARGS__), ZRV_MEMBER_SET(record, member, __VA_ARGS__)

#endif
