// The kinds of record members, for member_getter and member_setter rows.
//
// A member kind names the member's C type (member_type, which the row checks
// against the member the row points to) and builds a Python value from the
// member in place (read).  A kind with a setter is also an input kind: its
// state converts the value (argument 2) and stores it into the member.
#ifndef ZRV_VIEWS_MEMBERS_H
#define ZRV_VIEWS_MEMBERS_H

#include <cstring>
#include <string_view>

#include "../convert/kinds.h"

namespace zrv::rows::members {

// A scalar member: converted in as its argument kind converts a parameter,
// read back as a result of that C type is.
template <class Arg, PyObject *(*Build)(typename Arg::member_type)>
struct scalar_member : Arg {
  static PyObject *read(const typename Arg::member_type &m) { return Build(m); }
};

using int_member = scalar_member<int_<"value">, build_int>;
using float_member = scalar_member<float_<"value">, build_float>;
using double_member = scalar_member<double_<"value">, build_double>;

// Read only: a gboolean comes back as a bool.
struct gboolean_member {
  using member_type = gboolean;
  static constexpr const char *py_type = "bool";
  static PyObject *read(const gboolean &m) { return build_bool(m); }
};

// Read only: the full 64-bit count.
struct gint64_member {
  using member_type = gint64;
  static constexpr const char *py_type = "int";
  static PyObject *read(const gint64 &m) { return PyLong_FromLongLong(m); }
};

// A C string the record owns, allocated with malloc.  Read in place by the
// string-result rule; a new value (a str, None or a char * handle) is held
// as a malloc block of its own once converted, so that storing it, which
// frees the old string, cannot fail.
struct c_string_member : str<"value", char> {
  using member_type = char *;
  static constexpr const char *py_type = "str | None";
  static PyObject *read(char *const &m) { return SWIG_FromCharPtr(m); }
  struct state : str<"value", char>::state {
    bool in(PyObject *o, const site &s) {
      if (!str<"value", char>::state::in(o, s)) return false;
      // A str is copied already; a char * handle's string is not ours.
      if (v && !copy) {
        copy.reset(allocated(::strdup(v)));
        if (!copy) return false;
      }
      return true;
    }
    void store(char *&m) {
      std::free(m);
      m = copy.release();  // NULL for None
    }
  };
};

// A GLib string the record owns: read as strict UTF-8 up to its first NUL;
// set from a str only, whose text before its first NUL replaces the
// content in place.  A record that holds no GString (the core keeps one for
// every live record) reads as empty and gets one when set.  The new text is
// copied into a buffer of its own once converted, so that storing it, which
// hands the buffer to the GString, cannot fail (GLib's assignment aborts
// when the GString cannot grow).
struct gstring_member : input<"value"> {
  using member_type = GString *;
  static constexpr std::array c_params{c_param{"value", "const char *"}};
  static constexpr const char *py_type = "str";
  static PyObject *read(GString *const &m) {
    const char *text = m && m->str ? m->str : "";
    return PyUnicode_DecodeUTF8(text, Py_ssize_t(std::strlen(text)), "strict");
  }
  struct state {
    // The str's own UTF-8, which the caller holds for the call.
    std::string_view utf8;
    g_ptr<char> text;
    std::size_t len = 0;
    bool in(PyObject *o, const site &s) {
      if (!PyUnicode_Check(o)) {
        PyErr_Format(PyExc_TypeError, "Expected a string for argument number %d", s.cpos);
        return false;
      }
      if (!utf8_of(o, utf8)) return false;  // the encoder's error stands
      text.reset(try_strdup(utf8));
      len = text ? std::strlen(text.get()) : 0;
      return text != nullptr;
    }
    std::tuple<const char *> c_args() const { return {utf8.data()}; }
    void store(GString *&m) {
      if (!m) m = g_string_new(nullptr);
      gstring_take(m, text.release(), len, len + 1);
    }
  };
};

// An embedded record or array descriptor: a non-owning handle to the
// member's own address inside its parent.
template <class M>
struct embedded {
  using member_type = M;
  static constexpr const char *py_type = pointer_names<M>::stub_name.s;
  static PyObject *read(const M &m) {
    return SWIG_Python_NewPointerObj(nullptr, const_cast<M *>(&m), descriptor_of<M>(), 0);
  }
};

}  // namespace zrv::rows::members

#endif
