// The kinds of a wrapper row.  A kind says which C parameters one row item
// expands to (c_types), how many Python arguments it takes (py), and has a
// per-call slot that converts the Python argument, hands its C arguments to
// the call, turns an output back into Python and frees what it holds.
#ifndef ZRV_CONVERT_KINDS_H
#define ZRV_CONVERT_KINDS_H

#include <glib.h>

#include <cstdlib>
#include <tuple>
#include <type_traits>

#include "../runtime/type_table.h"
#include "scalars.h"
#include "sequences.h"
#include "zrv_types.h"

namespace zrv {

template <std::size_t N>
struct fixed_string {
  char s[N]{};
  constexpr fixed_string(const char (&str)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = str[i];
  }
  static constexpr std::size_t length = N - 1;
};

template <class... T>
struct type_list {
  static constexpr int size = sizeof...(T);
};

// Where an argument stands: the wrapper's name, the item's first C
// parameter position (from 1) and its keyword.
struct site {
  const char *function;
  int cpos;
  const char *keyword;
};

// Pointee types that handles can carry, with their descriptor and the C type
// that argument messages name.
template <class T>
struct pointee;

#define ZRV_POINTEE(T, mangled, plain, constant)                          \
  template <>                                                             \
  struct pointee<T> {                                                     \
    static constexpr int index = ::zrv::types::index_of(mangled);        \
    static constexpr const char *c_name = plain;                          \
    static constexpr const char *c_name_const = constant;                 \
  };
#define ZRV_STRUCT_POINTEE(k) \
  ZRV_POINTEE(zrv_##k, "_p_zrv_" #k, "struct zrv_" #k " *", "struct zrv_" #k " const *")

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
ZRV_POINTEE(char, "_p_char", "char *", "char const *")
ZRV_POINTEE(double, "_p_double", "double *", "double const *")
ZRV_POINTEE(float, "_p_float", "float *", "float const *")
ZRV_POINTEE(gint64, "_p_gint64", "gint64 *", "gint64 const *")
ZRV_POINTEE(int, "_p_int", "int *", "int const *")
ZRV_POINTEE(unsigned char, "_p_unsigned_char", "unsigned char *", "unsigned char const *")
ZRV_POINTEE(unsigned int, "_p_unsigned_int", "unsigned int *", "unsigned int const *")
ZRV_POINTEE(int *, "_p_p_int", "int **", "int *const *")

#undef ZRV_STRUCT_POINTEE
#undef ZRV_POINTEE

namespace rows {

// ---- inputs --------------------------------------------------------------

template <fixed_string Kw>
struct input {
  static constexpr int py = 1;
  static constexpr const char *keyword = Kw.s;
};

// Scalars converted by a conversion function of the form int(PyObject *, T *).
template <fixed_string Kw, class T, int (*Convert)(PyObject *, T *), const char *CName,
          const char *PyType>
struct scalar : input<Kw> {
  using c_types = type_list<T>;
  static constexpr const char *py_type = PyType;
  struct slot {
    T v;
    bool in(PyObject *o, const site &s) {
      int res = Convert(o, &v);
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, CName);
        return false;
      }
      return true;
    }
    std::tuple<T> c_args() const { return {v}; }
  };
};

namespace names {
inline constexpr char c_int[] = "int";
inline constexpr char c_gboolean[] = "gboolean";
inline constexpr char c_float[] = "float";
inline constexpr char c_double[] = "double";
inline constexpr char py_int[] = "int";
inline constexpr char py_float[] = "float";
}  // namespace names

template <fixed_string Kw>
using int_ = scalar<Kw, int, SWIG_AsVal_int, names::c_int, names::py_int>;
// A gboolean converts exactly like an int: any value in range passes unchanged.
template <fixed_string Kw>
using bool_ = scalar<Kw, gboolean, SWIG_AsVal_int, names::c_gboolean, names::py_int>;
template <fixed_string Kw>
using float_ = scalar<Kw, float, SWIG_AsVal_float, names::c_float, names::py_float>;
template <fixed_string Kw>
using double_ = scalar<Kw, double, SWIG_AsVal_double, names::c_double, names::py_float>;

// A handle of pointee T (const T for a pointer-to-const parameter); None
// passes NULL.
template <fixed_string Kw, class T>
struct handle : input<Kw> {
  using base = std::remove_const_t<T>;
  using c_types = type_list<T *>;
  static constexpr const char *py_type = "SwigPyObject | None";
  static constexpr const char *c_name =
      std::is_const_v<T> ? pointee<base>::c_name_const : pointee<base>::c_name;
  struct slot {
    T *v;
    bool in(PyObject *o, const site &s) {
      void *p;
      int res = SWIG_ConvertPtr(o, &p, swig_type<pointee<base>::index>());
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, c_name);
        return false;
      }
      v = static_cast<T *>(p);
      return true;
    }
    std::tuple<T *> c_args() const { return {v}; }
  };
};

// A C string: a malloc'd UTF-8 copy of a str, or the pointer of None or a
// char * handle.
template <fixed_string Kw, class CharT = const char>
struct str : input<Kw> {
  using c_types = type_list<CharT *>;
  static constexpr const char *py_type = "str | None";
  static constexpr const char *c_name = std::is_const_v<CharT> ? "char const *" : "char *";
  struct slot {
    char *v = nullptr;
    int alloc = 0;
    slot() = default;
    slot(const slot &) = delete;
    ~slot() {
      if (alloc == SWIG_NEWOBJ) std::free(v);
    }
    bool in(PyObject *o, const site &s) {
      int res = SWIG_AsCharPtrAndSize(o, &v, nullptr, &alloc);
      if (res == SWIG_ERROR) return false;  // the encoder's error stands
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, c_name);
        return false;
      }
      return true;
    }
    std::tuple<CharT *> c_args() const { return {v}; }
  };
};

// Any Python object, passed as its own address; no reference is taken.
template <fixed_string Kw>
struct object : input<Kw> {
  using c_types = type_list<void *>;
  static constexpr const char *py_type = "object";
  struct slot {
    void *v;
    bool in(PyObject *o, const site &) {
      v = o;
      return true;
    }
    std::tuple<void *> c_args() const { return {v}; }
  };
};

// C arrays owned by the slot.
template <class T>
struct owned_array {
  T *v = nullptr;
  owned_array() = default;
  owned_array(const owned_array &) = delete;
  ~owned_array() { std::free(v); }
};

template <class T>
using array_converter = T *(*)(PyObject *, int, int *, T *, const char *);

// n items exactly, one pointer.
template <fixed_string Kw, class T, array_converter<T> Convert, int N, const char *PyType>
struct fixed_array : input<Kw> {
  using c_types = type_list<const T *>;
  static constexpr const char *py_type = PyType;
  struct slot : owned_array<T> {
    bool in(PyObject *o, const site &s) {
      this->v = Convert(o, N, nullptr, nullptr, s.keyword);
      return this->v != nullptr;
    }
    std::tuple<const T *> c_args() const { return {this->v}; }
    int count() const { return N; }
  };
};

// Any length (or one lone item): pointer then count.
template <fixed_string Kw, class T, array_converter<T> Convert, const char *PyType>
struct free_array : input<Kw> {
  using c_types = type_list<const T *, int>;
  static constexpr const char *py_type = PyType;
  struct slot : owned_array<T> {
    int n = 0;
    bool in(PyObject *o, const site &s) {
      this->v = Convert(o, 0, &n, nullptr, s.keyword);
      return this->v != nullptr;
    }
    std::tuple<const T *, int> c_args() const { return {this->v, n}; }
    int count() const { return n; }
  };
};

namespace names {
inline constexpr char seq_int[] = "Sequence[int]";
inline constexpr char seq_float[] = "Sequence[float]";
inline constexpr char seq_bool[] = "Sequence[bool]";
inline constexpr char seq_int_or_one[] = "Sequence[int] | int";
inline constexpr char seq_float_or_one[] = "Sequence[float] | float";
inline constexpr char seq_bool_or_one[] = "Sequence[bool] | bool";
inline constexpr char seq_str[] = "Sequence[str]";
inline constexpr char seq_str_or_one[] = "Sequence[str] | str";
}  // namespace names

template <fixed_string Kw, int N>
using ints_n = fixed_array<Kw, int, python_to_int_array, N, names::seq_int>;
template <fixed_string Kw, int N>
using floats_n = fixed_array<Kw, float, python_to_float_array, N, names::seq_float>;
template <fixed_string Kw, int N>
using bools_n = fixed_array<Kw, gboolean, python_to_gboolean_array, N, names::seq_bool>;
template <fixed_string Kw>
using ints = free_array<Kw, int, python_to_int_array, names::seq_int_or_one>;
template <fixed_string Kw>
using floats = free_array<Kw, float, python_to_float_array, names::seq_float_or_one>;
template <fixed_string Kw>
using bools = free_array<Kw, gboolean, python_to_gboolean_array, names::seq_bool_or_one>;

// n strings as a blank-padded block: block, width.
template <fixed_string Kw, int N>
struct fstrs_n : input<Kw> {
  using c_types = type_list<const char *, int>;
  static constexpr const char *py_type = names::seq_str;
  struct slot : owned_array<char> {
    int width = 1;
    bool in(PyObject *o, const site &s) {
      v = python_to_f_str_array(o, N, nullptr, &width, s.keyword);
      return v != nullptr;
    }
    std::tuple<const char *, int> c_args() const { return {v, width}; }
  };
};

// Any number of strings as a blank-padded block: block, width, count.
template <fixed_string Kw>
struct fstrs : input<Kw> {
  using c_types = type_list<const char *, int, int>;
  static constexpr const char *py_type = names::seq_str_or_one;
  struct slot : owned_array<char> {
    int width = 1;
    int n = 0;
    bool in(PyObject *o, const site &s) {
      v = python_to_f_str_array(o, 0, &n, &width, s.keyword);
      return v != nullptr;
    }
    std::tuple<const char *, int, int> c_args() const { return {v, width, n}; }
  };
};

// A NULL-terminated list of strings, released with g_strfreev.
template <fixed_string Kw>
struct strs : input<Kw> {
  using c_types = type_list<char **>;
  static constexpr const char *py_type = names::seq_str_or_one;
  struct slot {
    char **v = nullptr;
    slot() = default;
    slot(const slot &) = delete;
    ~slot() { g_strfreev(v); }
    bool in(PyObject *o, const site &s) {
      v = python_to_c_str_array(o, s.keyword);
      return v != nullptr;
    }
    std::tuple<char **> c_args() const { return {v}; }
    // Hands the list over to a record that keeps it.
    char **release() {
      char **list = v;
      v = nullptr;
      return list;
    }
  };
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

struct out_int : output {
  using c_types = type_list<int *>;
  static constexpr const char *py_type = "int";
  struct slot {
    int v;
    std::tuple<int *> c_args() { return {&v}; }
    PyObject *out(PyObject *result) { return append(result, PyLong_FromLong(v)); }
  };
};

struct out_float : output {
  using c_types = type_list<float *>;
  static constexpr const char *py_type = "float";
  struct slot {
    float v;
    std::tuple<float *> c_args() { return {&v}; }
    PyObject *out(PyObject *result) { return append(result, PyFloat_FromDouble(v)); }
  };
};

// A string that the core allocates and the caller frees; a NULL slot adds
// nothing to the result.
struct out_str : output {
  using c_types = type_list<char **>;
  static constexpr const char *py_type = "str";
  static constexpr bool optional = true;
  struct slot {
    char *v = nullptr;
    slot() = default;
    slot(const slot &) = delete;
    ~slot() { std::free(v); }
    std::tuple<char **> c_args() { return {&v}; }
    PyObject *out(PyObject *result) {
      if (!v) return result;
      PyObject *text = string_from_output(v);
      std::free(v);
      v = nullptr;
      return append(result, text);
    }
  };
};

// A string that stays the core's.
struct out_kept_str : output {
  using c_types = type_list<const char **>;
  static constexpr const char *py_type = "str";
  static constexpr bool optional = true;
  struct slot {
    const char *v = nullptr;
    std::tuple<const char **> c_args() { return {&v}; }
    PyObject *out(PyObject *result) {
      if (!v) return result;
      return append(result, string_from_output(v));
    }
  };
};

// An array the core allocates and hands over, with its count.
template <class T, PyObject *(*Build)(const T *, int), const char *PyType>
struct out_array : output {
  using c_types = type_list<T **, int *>;
  static constexpr const char *py_type = PyType;
  struct slot {
    T *v = nullptr;
    int n = 0;  // a core that stores no count yields an empty tuple, not garbage
    slot() = default;
    slot(const slot &) = delete;
    ~slot() { std::free(v); }
    std::tuple<T **, int *> c_args() { return {&v, &n}; }
    PyObject *out(PyObject *result) { return append(result, Build(v, v ? n : 0)); }
  };
};

namespace names {
inline constexpr char tuple_int[] = "tuple[int, ...]";
inline constexpr char tuple_float[] = "tuple[float, ...]";
}  // namespace names

using out_ints = out_array<int, python_from_int_array, names::tuple_int>;
using out_floats = out_array<float, python_from_float_array, names::tuple_float>;

// n floats in a buffer the wrapper allocates before it parses its arguments.
template <int N>
struct out_floats_n : output {
  using c_types = type_list<float *>;
  static constexpr const char *py_type = names::tuple_float;
  struct slot : owned_array<float> {
    bool begin() {
      v = static_cast<float *>(std::malloc(sizeof(float) * N));
      if (!v) PyErr_NoMemory();
      return v != nullptr;
    }
    std::tuple<float *> c_args() { return {v}; }
    PyObject *out(PyObject *result) { return append(result, python_from_float_array(v, N)); }
  };
};

// As many floats as the input array named Ref has items, allocated once the
// inputs are converted.
template <fixed_string Ref>
struct out_floats_len : output {
  using c_types = type_list<float *>;
  static constexpr const char *py_type = names::tuple_float;
  static constexpr const char *length_of = Ref.s;
  struct slot : owned_array<float> {
    int n = 0;
    bool size(int count) {
      n = count;
      v = static_cast<float *>(std::malloc(sizeof(float) * std::size_t(count > 0 ? count : 1)));
      if (!v) PyErr_NoMemory();
      return v != nullptr;
    }
    std::tuple<float *> c_args() { return {v}; }
    PyObject *out(PyObject *result) { return append(result, python_from_float_array(v, n)); }
  };
};

// ---- results -------------------------------------------------------------

struct returns_none {
  using c_type = void;
  static constexpr const char *py_type = "None";
  struct slot {
    PyObject *build() { Py_RETURN_NONE; }
  };
};

template <class T, PyObject *(*Build)(T), const char *PyType>
struct returns_value {
  using c_type = T;
  static constexpr const char *py_type = PyType;
  struct slot {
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

namespace names {
inline constexpr char py_bool[] = "bool";
inline constexpr char py_opt_str[] = "str | None";
}  // namespace names

using returns_int = returns_value<int, build_int, names::py_int>;
using returns_bool = returns_value<gboolean, build_bool, names::py_bool>;
using returns_float = returns_value<float, build_float, names::py_float>;
using returns_double = returns_value<double, build_double, names::py_float>;
// A string that stays the core's.
using returns_kept_str = returns_value<const char *, build_kept_str, names::py_opt_str>;

// A string handed to the caller: decoded, then freed on every path.  It is
// never returned as a handle, since its memory does not outlive the call.
struct returns_str {
  using c_type = char *;
  static constexpr const char *py_type = "str | None";
  struct slot {
    char *v = nullptr;
    slot() = default;
    slot(const slot &) = delete;
    ~slot() { std::free(v); }
    void take(char *x) { v = x; }
    PyObject *build() {
      if (!v) Py_RETURN_NONE;
      return PyUnicode_DecodeUTF8(v, Py_ssize_t(std::strlen(v)), "surrogateescape");
    }
  };
};

// A new handle that does not own its pointer; NULL gives None.
template <class T>
struct returns_handle {
  using c_type = T *;
  static constexpr const char *py_type = "SwigPyObject | None";
  struct slot {
    T *v;
    void take(T *x) { v = x; }
    PyObject *build() {
      return SWIG_Python_NewPointerObj(nullptr, const_cast<std::remove_const_t<T> *>(v),
                                       swig_type<pointee<std::remove_const_t<T>>::index>(), 0);
    }
  };
};

}  // namespace rows
}  // namespace zrv

#endif
