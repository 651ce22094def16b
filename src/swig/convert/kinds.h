// The kinds of a wrapper row: one kind per row item.
//
// A kind K says which C parameters its item expands to and how it converts.
// It must define
//   K::c_params   their names and spelled types (a std::array of c_param),
//                 checked against the core function's header;
//   K::py         1 when the item takes a Python argument, 0 when not;
//   K::keyword    that argument's keyword ("" for none);
//   K::py_type    its type in the stub file (for an output, the output's);
//   K::state      the item's per-call state, made before parsing and
//                 destroyed after the result is built, on every path: its
//                 destructor frees whatever it still holds;
//   state::c_args()  a tuple of the C arguments, in order: its element
//                 types are the kind's C parameter types (c_types_of<K>);
// and may define
//   state::in(PyObject *, const site &)   converts the Python argument
//                 (py == 1); false with an exception set;
//   state::begin()  runs before parsing (buffers the core fills); false with
//                 an exception set;
//   K::length_of and state::size(int)  sized by the count of the input item
//                 whose keyword is length_of, once that is converted;
//   state::count()  the count other items may be sized by;
//   state::after(bool succeeded)  runs after the call, knowing whether it
//                 succeeded, e.g. to hand a reference to the core or drop it;
//   state::out(PyObject *result)  appends the item's output to the result
//                 (outputs, and inputs that yield one, whose stub type is
//                 then K::out_py_type); consumes result, NULL on failure;
//   state::store(M &member)  writes the converted value into a record member
//                 of type K::member_type (record setters);
//   K::read(const M &member)  a new Python object from a record member.
//
// A result kind R defines R::c_type (the core function's return type),
// R::spelled, R::py_type and R::state with build() (and take(value), which
// receives the core function's return value, unless c_type is void);
// state::failed() may report a result that means failure, and
// state::reserve() makes, before the call, what building the result will
// need, so that a failure to make it leaves nothing the call made behind;
// false with an exception set.
#ifndef ZRV_CONVERT_KINDS_H
#define ZRV_CONVERT_KINDS_H

#include <glib.h>

#include <array>
#include <concepts>
#include <cstdlib>
#include <tuple>
#include <type_traits>
#include <utility>

#include "../runtime/type_table.h"
#include "owned.h"
#include "scalars.h"
#include "sequences.h"
#include "text.h"
#include "zorvane_core_headers.h"

namespace zrv {

template <class... T>
struct type_list {
  static constexpr int size = sizeof...(T);
  using tuple = std::tuple<T...>;
};

template <class Tuple>
struct types_of_tuple;
template <class... T>
struct types_of_tuple<std::tuple<T...>> {
  using type = type_list<T...>;
};

// A kind's C parameter types, in order: those of the C arguments its state
// hands the call, so that each kind states them once.
template <class K>
using c_types_of =
    typename types_of_tuple<decltype(std::declval<typename K::state &>().c_args())>::type;

// Where an argument stands: the wrapper's name, the item's first C
// parameter position (from 1) and its keyword.
struct site {
  const char *function;
  int cpos;
  const char *keyword;
};

// A C parameter as the header declares it; `prefix` accepts any name that
// begins with `name` (output slots are out_<something>).
struct c_param {
  const char *name;
  const char *spelled;
  bool prefix = false;
  // The elements a fixed-length kind passes (entries, for a block); a
  // header declares them in array syntax.
  int length = 0;
};

// The C names of descriptor I, from the type table: the first of its
// names, its pointer-to-const form as argument messages give it, and as a
// header spells it.
template <int I>
struct type_names {
  static constexpr std::string_view plain_view = [] {
    std::string_view all = types::table[I].str;
    return all.substr(0, all.find('|'));
  }();
  static constexpr fixed_string<plain_view.size() + 1> plain{plain_view};
  static constexpr auto message_const = join_text<
      fixed_string<plain_view.size()>{plain_view.substr(0, plain_view.size() - 1)}, "const *">();
  static constexpr auto spelled_const = join_text<"const ", plain>();
};

// Pointee types that handles can carry, with their descriptor.
template <class T>
struct pointee;

#define ZRV_POINTEE(T, mangled)                                    \
  template <>                                                      \
  struct pointee<T> {                                              \
    static constexpr int index = ::zrv::types::index_of(mangled); \
  };
#define ZRV_STRUCT_POINTEE(k) ZRV_POINTEE(zrv_##k, "_p_zrv_" #k)

ZRV_STRUCT_POINTEE(alignment)
ZRV_STRUCT_POINTEE(alnsequence)
ZRV_STRUCT_POINTEE(atom_classes)
ZRV_STRUCT_POINTEE(cg_optimizer)
ZRV_STRUCT_POINTEE(coordinates)
ZRV_STRUCT_POINTEE(density)
ZRV_STRUCT_POINTEE(double1_array)
ZRV_STRUCT_POINTEE(double2_array)
ZRV_STRUCT_POINTEE(energy_data)
ZRV_STRUCT_POINTEE(file)
ZRV_STRUCT_POINTEE(float1_array)
ZRV_STRUCT_POINTEE(float2_array)
ZRV_STRUCT_POINTEE(float3_array)
ZRV_STRUCT_POINTEE(group_restraints)
ZRV_STRUCT_POINTEE(int1_array)
ZRV_STRUCT_POINTEE(int2_array)
ZRV_STRUCT_POINTEE(int3_array)
ZRV_STRUCT_POINTEE(int641_array)
ZRV_STRUCT_POINTEE(io_data)
ZRV_STRUCT_POINTEE(libraries)
ZRV_STRUCT_POINTEE(md_optimizer)
ZRV_STRUCT_POINTEE(mdt)
ZRV_STRUCT_POINTEE(mdt_library)
ZRV_STRUCT_POINTEE(model)
ZRV_STRUCT_POINTEE(model_topology)
ZRV_STRUCT_POINTEE(optimizer)
ZRV_STRUCT_POINTEE(parameters)
ZRV_STRUCT_POINTEE(profile)
ZRV_STRUCT_POINTEE(pseudo_atoms)
ZRV_STRUCT_POINTEE(pssmdbobj)
ZRV_STRUCT_POINTEE(qn_optimizer)
ZRV_STRUCT_POINTEE(restraints)
ZRV_STRUCT_POINTEE(saxsdata)
ZRV_STRUCT_POINTEE(schedule)
ZRV_STRUCT_POINTEE(sequence)
ZRV_STRUCT_POINTEE(sequence_db)
ZRV_STRUCT_POINTEE(sequence_db_window)
ZRV_STRUCT_POINTEE(state_optimizer)
ZRV_STRUCT_POINTEE(structure)
ZRV_STRUCT_POINTEE(symmetry)
ZRV_STRUCT_POINTEE(topology)
ZRV_STRUCT_POINTEE(uchar1_array)
ZRV_POINTEE(GString, "_p_GString")
ZRV_POINTEE(char, "_p_char")
ZRV_POINTEE(double, "_p_double")
ZRV_POINTEE(float, "_p_float")
ZRV_POINTEE(gint64, "_p_gint64")
ZRV_POINTEE(int, "_p_int")
ZRV_POINTEE(unsigned char, "_p_unsigned_char")
ZRV_POINTEE(unsigned int, "_p_unsigned_int")
ZRV_POINTEE(int *, "_p_p_int")
ZRV_POINTEE(char *, "_p_p_char")
ZRV_POINTEE(float *, "_p_p_float")

#undef ZRV_STRUCT_POINTEE
#undef ZRV_POINTEE

// The names of the descriptor of T (const T for a pointer to const).
template <class T>
struct pointer_names {
  using names = type_names<pointee<std::remove_const_t<T>>::index>;
  static constexpr bool is_const = std::is_const_v<T>;
  // As argument messages give it: "struct zrv_model const *".
  static constexpr const char *message = is_const ? names::message_const.s : names::plain.s;
  // As a header spells it: "const struct zrv_model *".
  static constexpr const char *spelled = is_const ? names::spelled_const.s : names::plain.s;
  // The kind in a stub line, "<struct zrv_model *>": the stub maker gives
  // each kind its own class (a const kind takes the plain kind's).
  static constexpr auto stub_name = joined<joined<"<", names::plain>, ">">;
  static constexpr auto stub_or_none = joined<stub_name, " | None">;
};

template <class T>
inline swig_type_info *descriptor_of() {
  return swig_type<pointee<std::remove_const_t<T>>::index>();
}

namespace rows {

// What every kind must define; the optional hooks are found by these.
template <class K>
concept kind = requires {
  typename K::state;
  typename c_types_of<K>;
  { K::py } -> std::convertible_to<int>;
  { K::keyword } -> std::convertible_to<const char *>;
  { K::py_type } -> std::convertible_to<const char *>;
  K::c_params.size();
} && std::default_initializable<typename K::state> &&
    (K::c_params.size() == std::size_t(c_types_of<K>::size));

template <class S>
concept converts = requires(S s, PyObject *o, const site &w) {
  { s.in(o, w) } -> std::same_as<bool>;
};
template <class S>
concept begins = requires(S s) {
  { s.begin() } -> std::same_as<bool>;
};
template <class K>
concept sized_by_input = requires(typename K::state s) {
  { K::length_of } -> std::convertible_to<const char *>;
  { s.size(0) } -> std::same_as<bool>;
};
template <class S>
concept counted = requires(const S s) {
  { s.count() } -> std::convertible_to<int>;
};
template <class S>
concept finishes = requires(S s) { s.after(true); };
template <class S>
concept yields = requires(S s, PyObject *o) {
  { s.out(o) } -> std::same_as<PyObject *>;
};

// ---- inputs --------------------------------------------------------------

template <fixed_string Kw>
struct input {
  static constexpr int py = 1;
  static constexpr const char *keyword = Kw.s;
};

// Scalars converted by a conversion function of the form int(PyObject *, T *).
// CName is both the type argument messages name and the header's spelling.
template <fixed_string Kw, class T, int (*Convert)(PyObject *, T *), fixed_string CName,
          fixed_string PyType>
struct scalar : input<Kw> {
  using member_type = T;
  static constexpr std::array c_params{c_param{Kw.s, CName.s}};
  static constexpr const char *py_type = PyType.s;
  struct state {
    T v;
    [[gnu::always_inline]] bool in(PyObject *o, const site &s) {
      if (quick_value(o, &v)) [[likely]]
        return true;
      int res = Convert(o, &v);
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, CName.s);
        return false;
      }
      return true;
    }
    std::tuple<T> c_args() const { return {v}; }
    void store(T &member) const { member = v; }
  };
};

template <fixed_string Kw>
using int_ = scalar<Kw, int, SWIG_AsVal_int, "int", "int">;
// A gboolean converts exactly like an int: any value in range passes unchanged.
template <fixed_string Kw>
using bool_ = scalar<Kw, gboolean, SWIG_AsVal_int, "gboolean", "int">;
template <fixed_string Kw>
using float_ = scalar<Kw, float, SWIG_AsVal_float, "float", "float">;
template <fixed_string Kw>
using double_ = scalar<Kw, double, SWIG_AsVal_double, "double", "float">;

// A handle of pointee T (const T for a pointer-to-const parameter); None
// passes NULL.
template <fixed_string Kw, class T>
struct handle : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, pointer_names<T>::spelled}};
  static constexpr const char *py_type = pointer_names<T>::stub_or_none.s;
  struct state {
    T *v;
    [[gnu::always_inline]] bool in(PyObject *o, const site &s) {
      void *p;
      if (SWIG_QuickPtr(o, &p, descriptor_of<T>())) [[likely]] {
        v = static_cast<T *>(p);
        return true;
      }
      int res = SWIG_ConvertPtr(o, &p, descriptor_of<T>());
      if (res < 0) {
        if (PyErr_Occurred()) return false;  // the look-up's error stands
        raise_argument_error(res, s.function, s.cpos, pointer_names<T>::message);
        return false;
      }
      v = static_cast<T *>(p);
      return true;
    }
    std::tuple<T *> c_args() const { return {v}; }
  };
};

// A C string the wrapper passes for the call only: the UTF-8 of a str, or
// the pointer of None or a char * handle.  A const string is the str's own
// UTF-8 (the core copies what it keeps, and the caller holds the str for the
// call); a string the core may write is a malloc'd copy, freed by the state.
template <fixed_string Kw, class CharT = const char>
struct str : input<Kw> {
  static constexpr const char *message = std::is_const_v<CharT> ? "char const *" : "char *";
  static constexpr std::array c_params{
      c_param{Kw.s, std::is_const_v<CharT> ? "const char *" : "char *"}};
  static constexpr const char *py_type = "str | None";
  struct state {
    char *v = nullptr;
    malloc_ptr<char> copy;
    [[gnu::always_inline]] bool in(PyObject *o, const site &s) {
      if constexpr (std::is_const_v<CharT>) {
        if (PyUnicode_Check(o)) {
          std::string_view text;
          if (!utf8_of(o, text)) return false;  // the encoder's error stands
          v = const_cast<char *>(text.data());
          return true;
        }
      }
      int alloc = 0;
      int res = SWIG_AsCharPtrAndSize(o, &v, nullptr, &alloc);
      if (res == SWIG_ERROR) return false;  // the encoder's or look-up's error stands
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, message);
        return false;
      }
      if (alloc == SWIG_NEWOBJ) copy.reset(v);
      return true;
    }
    std::tuple<CharT *> c_args() const { return {v}; }
  };
};

// Any Python object, passed as its own address; no reference is taken.
template <fixed_string Kw>
struct object : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "void *"}};
  static constexpr const char *py_type = "object";
  struct state {
    void *v;
    bool in(PyObject *o, const site &) {
      v = o;
      return true;
    }
    std::tuple<void *> c_args() const { return {v}; }
  };
};

template <class T>
using array_converter = T *(*)(PyObject *, int, int *, T *, const char *);

// n items exactly, one pointer.
template <fixed_string Kw, class T, array_converter<T> Convert, int N, fixed_string Spelled,
          fixed_string PyType>
struct fixed_array : input<Kw> {
  using member_type = T[N];
  static constexpr std::array c_params{c_param{Kw.s, Spelled.s, false, N}};
  static constexpr const char *py_type = PyType.s;
  // n items need no heap: the state holds them.
  struct state {
    T v[N];
    bool in(PyObject *o, const site &s) {
      return Convert(o, N, nullptr, v, s.keyword) != nullptr;
    }
    std::tuple<const T *> c_args() const { return {v}; }
    int count() const { return N; }
    void store(T (&member)[N]) const {
      for (int i = 0; i < N; ++i) member[i] = v[i];
    }
  };
};

// Any length (or one lone item): pointer then count.
template <fixed_string Kw, class T, array_converter<T> Convert, fixed_string Spelled,
          fixed_string PyType>
struct free_array : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, Spelled.s},
                                       c_param{joined<Kw, "_len">.s, "int"}};
  static constexpr const char *py_type = PyType.s;
  struct state {
    malloc_ptr<T> v;
    int n = 0;
    bool in(PyObject *o, const site &s) {
      v.reset(Convert(o, 0, &n, nullptr, s.keyword));
      return v != nullptr;
    }
    std::tuple<const T *, int> c_args() const { return {v.get(), n}; }
    int count() const { return n; }
  };
};

template <fixed_string Kw, int N>
using ints_n = fixed_array<Kw, int, python_to_int_array, N, "const int *", "Sequence[int]">;
template <fixed_string Kw, int N>
using floats_n =
    fixed_array<Kw, float, python_to_float_array, N, "const float *", "Sequence[float]">;
template <fixed_string Kw, int N>
using bools_n =
    fixed_array<Kw, gboolean, python_to_gboolean_array, N, "const gboolean *", "Sequence[bool]">;
template <fixed_string Kw>
using ints = free_array<Kw, int, python_to_int_array, "const int *", "Sequence[int] | int">;
template <fixed_string Kw>
using floats = free_array<Kw, float, python_to_float_array, "const float *",
                          "Sequence[float] | float">;
template <fixed_string Kw>
using bools = free_array<Kw, gboolean, python_to_gboolean_array, "const gboolean *",
                         "Sequence[bool] | bool">;

// n strings as a blank-padded block: block, width.
template <fixed_string Kw, int N>
struct fstrs_n : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "const char *", false, N},
                                       c_param{joined<Kw, "_width">.s, "int"}};
  static constexpr const char *py_type = "Sequence[str]";
  struct state {
    malloc_ptr<char> v;
    int width = 1;
    bool in(PyObject *o, const site &s) {
      v.reset(python_to_f_str_array(o, N, nullptr, &width, s.keyword));
      return v != nullptr;
    }
    std::tuple<const char *, int> c_args() const { return {v.get(), width}; }
  };
};

// Any number of strings as a blank-padded block: block, width, count.
template <fixed_string Kw>
struct fstrs : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "const char *"},
                                       c_param{joined<Kw, "_width">.s, "int"},
                                       c_param{joined<Kw, "_len">.s, "int"}};
  static constexpr const char *py_type = "Sequence[str] | str";
  struct state {
    malloc_ptr<char> v;
    int width = 1;
    int n = 0;
    bool in(PyObject *o, const site &s) {
      v.reset(python_to_f_str_array(o, 0, &n, &width, s.keyword));
      return v != nullptr;
    }
    std::tuple<const char *, int, int> c_args() const { return {v.get(), width, n}; }
  };
};

// A NULL-terminated list of strings, released with g_strfreev unless a
// record takes it over.
template <fixed_string Kw>
struct strs : input<Kw> {
  using member_type = char **;
  static constexpr std::array c_params{c_param{Kw.s, "char **"}};
  static constexpr const char *py_type = "Sequence[str] | str";
  struct state {
    strv_ptr v;
    bool in(PyObject *o, const site &s) {
      v.reset(python_to_c_str_array(o, s.keyword));
      return v != nullptr;
    }
    std::tuple<char **> c_args() const { return {v.get()}; }
    // The record releases its old list and keeps the new one.
    void store(char **&member) {
      g_strfreev(member);
      member = v.release();
    }
  };
};

// An input item whose C parameters the header names differently from the
// Python keyword: C names the parameter CName.
template <fixed_string CName, kind K>
struct c_named : K {
  static constexpr auto c_params = [] {
    auto p = K::c_params;
    p[0].name = CName.s;
    return p;
  }();
};

// ---- output slots ----------------------------------------------------------

struct output {
  static constexpr int py = 0;
  static constexpr const char *keyword = "";  // matches no input's keyword
};

// Appends a freshly built value (NULL on failure) to the result.
inline PyObject *append(PyObject *result, PyObject *value) {
  if (!value) {
    Py_XDECREF(result);
    return nullptr;
  }
  return SWIG_Python_AppendOutput(result, value);
}

inline constexpr c_param out_param(const char *spelled, int length = 0) {
  return {"out_", spelled, true, length};
}

template <class T, fixed_string Spelled>
struct out_integer : output {
  static constexpr std::array c_params{out_param(Spelled.s)};
  static constexpr const char *py_type = "int";
  struct state {
    T v;
    std::tuple<T *> c_args() { return {&v}; }
    PyObject *out(PyObject *result) { return append(result, PyLong_FromLong(v)); }
  };
};

using out_int = out_integer<int, "int *">;
// A gboolean slot that reaches Python as an int, unchanged.
using out_gboolean = out_integer<gboolean, "gboolean *">;

struct out_float : output {
  static constexpr std::array c_params{out_param("float *")};
  static constexpr const char *py_type = "float";
  struct state {
    float v;
    std::tuple<float *> c_args() { return {&v}; }
    PyObject *out(PyObject *result) { return append(result, PyFloat_FromDouble(v)); }
  };
};

// A string slot, released by Release once the result is built; a NULL slot
// adds nothing to the result.
template <class CharT, class Release>
struct string_output : output {
  static constexpr std::array c_params{
      out_param(std::is_const_v<CharT> ? "const char **" : "char **")};
  static constexpr const char *py_type = "str";
  static constexpr bool optional = true;
  struct state {
    CharT *v = nullptr;
    state() = default;
    state(const state &) = delete;
    ~state() { Release{}(const_cast<char *>(v)); }
    std::tuple<CharT **> c_args() { return {&v}; }
    PyObject *out(PyObject *result) {
      if (!v) return result;
      return append(result, string_from_output(v));
    }
  };
};

// Releases nothing: the memory stays the core's.
struct kept_by_core {
  void operator()(const void *) const noexcept {}
};

// A string that the core allocates and the wrapper frees.
using out_freed_str = string_output<char, free_deleter>;
// A string that stays the core's.
using out_kept_str = string_output<const char, kept_by_core>;

// An array the core allocates and hands over, with its count.
template <class T, PyObject *(*Build)(const T *, int), fixed_string Spelled,
          fixed_string PyType>
struct out_array : output {
  static constexpr std::array c_params{out_param(Spelled.s), out_param("int *")};
  static constexpr const char *py_type = PyType.s;
  struct state {
    T *v = nullptr;
    int n = 0;  // a core that stores no count yields an empty tuple, not garbage
    state() = default;
    state(const state &) = delete;
    ~state() { free_deleter{}(v); }
    std::tuple<T **, int *> c_args() { return {&v, &n}; }
    PyObject *out(PyObject *result) { return append(result, Build(v, v ? n : 0)); }
  };
};

using out_ints = out_array<int, python_from_int_array, "int **", "tuple[int, ...]">;
using out_floats = out_array<float, python_from_float_array, "float **", "tuple[float, ...]">;

// "tuple[float, float, ...]" of n floats.
template <int N>
inline constexpr auto n_floats_tuple = [] {
  std::array<char, 7 * N + 6> a{};
  std::size_t i = 0;
  for (char c : std::string_view("tuple[")) a[i++] = c;
  for (int k = 0; k < N; ++k)
    for (char c : std::string_view(k ? ", float" : "float")) a[i++] = c;
  a[i] = ']';
  return a;
}();

// n floats in a buffer of the state, made before the arguments are parsed.
template <int N>
struct out_floats_n : output {
  static constexpr std::array c_params{out_param("float *", N)};
  static constexpr const char *py_type = n_floats_tuple<N>.data();
  struct state {
    float v[N];
    std::tuple<float *> c_args() { return {v}; }
    PyObject *out(PyObject *result) { return append(result, python_from_float_array(v, N)); }
  };
};

// As many floats as the input array named Ref has items, allocated once the
// inputs are converted.
template <fixed_string Ref>
struct out_floats_len : output {
  static constexpr std::array c_params{out_param("float *")};
  static constexpr const char *py_type = "tuple[float, ...]";
  static constexpr const char *length_of = Ref.s;
  struct state {
    malloc_ptr<float[]> v;
    int n = 0;
    bool size(int count) {
      n = count;
      v = malloc_array<float>(std::size_t(count > 0 ? count : 1));
      return v != nullptr;
    }
    std::tuple<float *> c_args() { return {v.get()}; }
    PyObject *out(PyObject *result) { return append(result, python_from_float_array(v.get(), n)); }
  };
};

// ---- results -------------------------------------------------------------

struct returns_none {
  using c_type = void;
  static constexpr const char *spelled = "void";
  static constexpr const char *py_type = "None";
  struct state {
    PyObject *build() { Py_RETURN_NONE; }
  };
};

template <class T, PyObject *(*Build)(T), fixed_string Spelled, fixed_string PyType>
struct returns_value {
  using c_type = T;
  static constexpr const char *spelled = Spelled.s;
  static constexpr const char *py_type = PyType.s;
  struct state {
    T v;
    void take(T x) { v = x; }
    PyObject *build() { return Build(v); }
  };
};

inline PyObject *build_int(int v) { return PyLong_FromLong(v); }
inline PyObject *build_bool(gboolean v) { return PyBool_FromLong(v); }
inline PyObject *build_float(float v) { return PyFloat_FromDouble(v); }
inline PyObject *build_double(double v) { return PyFloat_FromDouble(v); }
inline PyObject *build_kept_str(const char *v) { return SWIG_FromCharPtr(v); }

using returns_int = returns_value<int, build_int, "int", "int">;
using returns_bool = returns_value<gboolean, build_bool, "gboolean", "bool">;
using returns_float = returns_value<float, build_float, "float", "float">;
using returns_double = returns_value<double, build_double, "double", "float">;
// A string that stays the core's.
using returns_kept_str = returns_value<const char *, build_kept_str, "const char *", "str | None">;

// A string handed to the caller: decoded, then freed on every path.  It is
// never returned as a handle, since its memory does not outlive the call.
struct returns_freed_str {
  using c_type = char *;
  static constexpr const char *spelled = "char *";
  static constexpr const char *py_type = "str | None";
  struct state {
    malloc_ptr<char> v;
    void take(char *x) { v.reset(x); }
    PyObject *build() {
      if (!v) Py_RETURN_NONE;
      return PyUnicode_DecodeUTF8(v.get(), Py_ssize_t(std::strlen(v.get())), "surrogateescape");
    }
  };
};

// A new handle that does not own its pointer; NULL gives None.  The handle
// is made before the call: a record the call makes (a constructor's, a
// file's) then always reaches Python.
template <class T>
struct returns_handle {
  using c_type = T *;
  static constexpr const char *spelled = pointer_names<T>::spelled;
  static constexpr const char *py_type = pointer_names<T>::stub_or_none.s;
  struct state {
    T *v;
    py_ref made;
    bool reserve() {
      made.reset(handle_before_call(descriptor_of<T>()));
      return made != nullptr;
    }
    void take(T *x) { v = x; }
    PyObject *build() {
      return handle_filled(made.release(), const_cast<std::remove_const_t<T> *>(v),
                           descriptor_of<T>());
    }
  };
};

}  // namespace rows
}  // namespace zrv

#endif
