// Python file-like objects as the core's files, and the argument kinds of
// the core's file functions.
#ifndef ZRV_BRIDGES_FILE_BRIDGE_H
#define ZRV_BRIDGES_FILE_BRIDGE_H

#include "../convert/kinds.h"
#include "zorvane_core_headers.h"

// The class io.TextIOBase of text_io_interpreter, the main interpreter,
// or NULL when io could not be imported there.  An interpreter has a class
// of its own (on 3.12 and later), and every other interpreter, which may
// be handed the module without its initialisation running there, finds its
// own in its interpreter dict.
extern PyObject *text_io_base;
extern PyInterpreterState *text_io_interpreter;

// io.TextIOBase of the running interpreter, or NULL (nothing pending) when
// io cannot be imported.
PyObject *import_text_io_base();

// What the core's file keeps of one Python object (its `data`), made with
// g_try_malloc0 and released by pyfile_freefunc.
struct FileMethods {
  PyObject *read_method;
  PyObject *readline_method;
  PyObject *write_method;
  // Bytes a read produced beyond what the core asked for, from
  // unread_pos to unread_len; the next reads deliver them first.  NULL
  // while there are none.
  char *unread;
  size_t unread_pos;
  size_t unread_len;
  // The first bytes of a character whose remaining bytes a text write has
  // yet to bring.  A write method may write to its own file: each depth of
  // such nesting has its tail, which only the writes of that depth join.
  struct write_tail {
    unsigned char bytes[3];
    unsigned char len;
  };
  write_tail tail;           // of the writes no write method made
  write_tail *nested_tails;  // of depths 1 to n_nested_tails (GLib memory); NULL until needed
  unsigned n_nested_tails;
  unsigned writing;      // text writes running now
};

size_t pyfile_readfunc(void *data, void *buffer, size_t bufsize, int *ierr);
void pyfile_readlinefunc(void *data, GString *str, int *ierr);
void pyfile_writefunc(void *data, const char *buffer, size_t bufsize, int *ierr);
size_t pyfile_strreadfunc(void *data, void *buffer, size_t bufsize, int *ierr);
void pyfile_strreadlinefunc(void *data, GString *str, int *ierr);
void pyfile_strwritefunc(void *data, const char *buffer, size_t bufsize, int *ierr);
void pyfile_freefunc(void *data);

// The record, owned until the core takes it.
using file_methods_ptr = zrv::until_core_takes<FileMethods, pyfile_freefunc>;

// Makes the record for obj: its three bound methods, or NULL with
// TypeError naming the first that is missing.
file_methods_ptr file_methods_new(PyObject *obj);

// Whether obj exchanges str (true) or bytes with the bridge.
bool is_text_stream(PyObject *obj);

namespace zrv::rows {

// Any object with read, readline and write methods, as the core's four
// stream callbacks and their data.  The record holds references to the
// object's methods beyond the call: the state owns it until a successful
// call hands it to the core, which releases it with pyfile_freefunc.
template <fixed_string Kw>
struct file_like : input<Kw> {
  static constexpr std::array c_params{
      c_param{"readfunc", "cb_readfunc"}, c_param{"readlinefunc", "cb_readlinefunc"},
      c_param{"writefunc", "cb_writefunc"}, c_param{"freefunc", "cb_free"},
      c_param{"data", "void *"}};
  static constexpr const char *py_type = "FileLike";
  struct state {
    file_methods_ptr methods;
    bool text = true;
    bool in(PyObject *o, const site &) {
      methods = file_methods_new(o);
      if (!methods) return false;
      text = is_text_stream(o);
      return true;
    }
    std::tuple<cb_readfunc, cb_readlinefunc, cb_writefunc, cb_free, void *> c_args() const {
      if (text)
        return {pyfile_strreadfunc, pyfile_strreadlinefunc, pyfile_strwritefunc,
                pyfile_freefunc, methods.get()};
      return {pyfile_readfunc, pyfile_readlinefunc, pyfile_writefunc, pyfile_freefunc,
              methods.get()};
    }
    void after(bool succeeded) {
      if (succeeded) (void)methods.release();
    }
  };
};

// A bytes object (or subclass), passed in place: its bytes, then their
// count, which the header names CountName.
template <fixed_string Kw, fixed_string CountName>
struct bytes : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "const char *"},
                                       c_param{CountName.s, "size_t"}};
  static constexpr const char *py_type = "bytes";
  struct state {
    char *v = nullptr;
    Py_ssize_t n = 0;
    // Anything else fails with the interpreter's own message.
    bool in(PyObject *o, const site &) { return PyBytes_AsStringAndSize(o, &v, &n) == 0; }
    std::tuple<const char *, size_t> c_args() const { return {v, size_t(n)}; }
  };
};

// A size in bytes: a zeroed buffer of that size for the core to fill, then
// the size; the filled buffer comes back whole as bytes.  Zeroed, so that
// what the core leaves unfilled holds nothing that was never written.
template <fixed_string Kw, fixed_string CountName>
struct sized_buffer : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "char *"}, c_param{CountName.s, "size_t"}};
  static constexpr const char *py_type = "int";
  static constexpr const char *out_py_type = "bytes";
  static constexpr auto message = join_text<join_text<"(size_t ", CountName>(), ")">();
  struct state {
    g_ptr<char> v;
    size_t n = 0;
    bool in(PyObject *o, const site &s) {
      int res = SWIG_AsVal_size_t(o, &n);
      if (res < 0) {
        raise_argument_error(res, s.function, s.cpos, message.s);
        return false;
      }
      // No bytes object could hold more than PY_SSIZE_T_MAX bytes.
      void *p = n <= size_t(PY_SSIZE_T_MAX) ? g_try_malloc0(n ? n : 1) : nullptr;
      v.reset(static_cast<char *>(allocated(p)));
      return v != nullptr;
    }
    std::tuple<char *, size_t> c_args() const { return {v.get(), n}; }
    PyObject *out(PyObject *result) {
      return append(result, PyBytes_FromStringAndSize(v.get(), Py_ssize_t(n)));
    }
  };
};

// The line buffer of zrv_file_read_line: a str is required and encoded,
// but the core gets no buffer (NULL), and its line stays unseen.
template <fixed_string Kw>
struct unused_line : input<Kw> {
  static constexpr std::array c_params{c_param{Kw.s, "GString *"}};
  static constexpr const char *py_type = "str";
  struct state {
    bool in(PyObject *o, const site &s) {
      if (!PyUnicode_Check(o)) {
        PyErr_Format(PyExc_TypeError, "Expected a string for argument number %d", s.cpos);
        return false;
      }
      return PyUnicode_AsUTF8AndSize(o, nullptr) != nullptr;
    }
    std::tuple<GString *> c_args() const { return {nullptr}; }
  };
};

// Where the core stores a file's length: an "unsigned int *" handle, or
// None for no length.
template <fixed_string Kw>
using filelen = handle<Kw, unsigned int>;

// A new handle that does not own its pointer, where NULL means the call
// failed: the error check then runs.
template <class T>
struct returns_handle_or_failure : returns_handle<T> {
  static constexpr const char *py_type = pointer_names<T>::stub_name.s;
  struct state : returns_handle<T>::state {
    bool failed() const { return this->v == nullptr; }
  };
};

}  // namespace zrv::rows

#endif
