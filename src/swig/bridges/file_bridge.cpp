// Python file-like objects as the core's files: the stream callbacks, and
// the core's file functions.
#include "file_bridge.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "../convert/table.h"

namespace {

using zrv::allocated;
using zrv::g_ptr;
using zrv::py_ref;

FileMethods *methods_of(void *data) { return static_cast<FileMethods *>(data); }

// Whether the callback may call its method; otherwise it fails at once.
bool may_call(int *ierr) {
  if (python_may_run()) return true;
  *ierr = 1;
  return false;
}

// How a stream exchanges data with Python: bytes as they are, or str as
// UTF-8.
struct binary {
  static constexpr const char *type = "bytes";
  static bool is(PyObject *o) { return PyBytes_Check(o); }
  static const char *contents(PyObject *o, Py_ssize_t *n) {
    *n = PyBytes_GET_SIZE(o);
    return PyBytes_AS_STRING(o);
  }
};
struct text {
  static constexpr const char *type = "str";
  static bool is(PyObject *o) { return PyUnicode_Check(o); }
  static const char *contents(PyObject *o, Py_ssize_t *n) {
    std::string_view text;
    if (!utf8_of(o, text)) return nullptr;
    *n = Py_ssize_t(text.size());
    return text.data();
  }
};

// A method's result, if it is of the stream's type; otherwise NULL with an
// exception set (the method's own, or TypeError).
template <class Kind>
py_ref checked(PyObject *result, const char *method) {
  if (result && !Kind::is(result)) {
    Py_DECREF(result);
    PyErr_Format(PyExc_TypeError, "Python file-like object %s method should return a '%s' object",
                 method, Kind::type);
    return nullptr;
  }
  return py_ref(result);
}

std::string_view unread_of(const FileMethods *m) {
  return m->unread ? std::string_view(m->unread + m->unread_pos, m->unread_len - m->unread_pos)
                   : std::string_view();
}

// Marks the first n unread bytes as delivered.
void consume_unread(FileMethods *m, size_t n) {
  m->unread_pos += n;
  if (m->unread_pos < m->unread_len) return;
  g_free(m->unread);
  m->unread = nullptr;
  m->unread_pos = m->unread_len = 0;
}

// Copies the first unread bytes that fit into buffer; 0 when there are
// none.
size_t take_unread(FileMethods *m, void *buffer, size_t bufsize) {
  std::string_view left = unread_of(m);
  size_t n = std::min(left.size(), bufsize);
  if (n) std::memcpy(buffer, left.data(), n);
  consume_unread(m, n);
  return n;
}

// Makes before then after the unread bytes; either may lie among the
// bytes it replaces.  False, with the memory error pending and the unread
// bytes as they were, when there is no memory for them.
bool set_unread(FileMethods *m, std::string_view before, std::string_view after) {
  const size_t len = before.size() + after.size();
  char *joined = nullptr;
  if (len && !(joined = allocated(static_cast<char *>(g_try_malloc(len))))) return false;
  // An empty view may have no data at all, which memcpy must not be given.
  if (!before.empty()) std::memcpy(joined, before.data(), before.size());
  if (!after.empty()) std::memcpy(joined + before.size(), after.data(), after.size());
  g_free(std::exchange(m->unread, joined));
  m->unread_pos = 0;
  m->unread_len = len;
  return true;
}

// The unread bytes, taken out of the record: the record has none while
// this lives, and what is still held goes back with put_back.
class unread_taken {
 public:
  explicit unread_taken(FileMethods *m)
      : m_(m), bytes_(std::exchange(m->unread, nullptr)), pos_(m->unread_pos),
        len_(m->unread_len) {
    m->unread_pos = m->unread_len = 0;
  }
  ~unread_taken() { g_free(bytes_); }
  unread_taken(const unread_taken &) = delete;
  unread_taken &operator=(const unread_taken &) = delete;

  std::string_view view() const {
    return bytes_ ? std::string_view(bytes_ + pos_, len_ - pos_) : std::string_view();
  }
  // Unread again, ahead of anything read in the meantime.
  bool put_back() {
    if (!bytes_) return true;
    if (m_->unread) return set_unread(m_, view(), unread_of(m_));
    m_->unread = std::exchange(bytes_, nullptr);
    m_->unread_pos = pos_;
    m_->unread_len = len_;
    return true;
  }

 private:
  FileMethods *m_;
  char *bytes_;
  size_t pos_, len_;
};

// Copies what fits of data into buffer; the rest waits for the next read.
// The core asks in bytes, but a text read counts characters, and a read
// may return more than it was asked for: nothing of it is lost, and where
// there is no memory to keep the rest the read fails.  Bytes left over by
// a read nested in this one's method came back first, so they go first.
size_t deliver(FileMethods *m, std::string_view data, void *buffer, size_t bufsize,
               int *ierr) {
  if (m->unread) {
    if (!set_unread(m, unread_of(m), data)) {
      *ierr = 1;
      return 0;
    }
    return take_unread(m, buffer, bufsize);
  }
  size_t n = std::min(data.size(), bufsize);
  if (n < data.size() && !set_unread(m, data.substr(n), {})) {
    *ierr = 1;
    return 0;
  }
  if (n) std::memcpy(buffer, data.data(), n);
  return n;
}

template <class Kind>
size_t read_into(void *data, void *buffer, size_t bufsize, int *ierr) {
  FileMethods *m = methods_of(data);
  *ierr = 0;
  if (m->unread) return take_unread(m, buffer, bufsize);
  if (!may_call(ierr)) return 0;
  // read takes a C int: a larger request asks for as much as an int holds.
  int ask = bufsize > size_t(INT_MAX) ? INT_MAX : int(bufsize);
  py_ref size(PyLong_FromLong(ask));
  if (!size) {
    *ierr = 1;
    return 0;
  }
  py_ref result = checked<Kind>(PyObject_CallOneArg(m->read_method, size.get()), "read");
  Py_ssize_t n = 0;
  const char *p = result ? Kind::contents(result.get(), &n) : nullptr;
  if (!p) {
    *ierr = 1;
    return 0;
  }
  return deliver(m, {p, size_t(n)}, buffer, bufsize, ierr);
}

// Makes str the core's line: its bytes up to the first NUL.  A line that
// the cut would leave empty would read as the end of the file, so it stays
// an empty line.  A line longer than the buffer the GString has goes into
// a buffer allocated here (GString's own growth aborts when memory runs
// out); false, with the memory error pending and str unchanged, when there
// is none.
bool assign_line(GString *str, std::string_view first, std::string_view rest) {
  if (!str) return true;
  const bool any = first.size() + rest.size() > 0;
  if (size_t cut = first.find('\0'); cut != std::string_view::npos) {
    first = first.substr(0, cut);
    rest = {};
  } else if ((cut = rest.find('\0')) != std::string_view::npos) {
    rest = rest.substr(0, cut);
  }
  if (any && first.empty() && rest.empty()) first = "\n";
  const size_t len = first.size() + rest.size();
  g_ptr<char> grown;
  if (len >= str->allocated_len) {
    grown.reset(allocated(static_cast<char *>(g_try_malloc(len + 1))));
    if (!grown) return false;
  }
  char *out = grown ? grown.get() : str->str;
  if (!first.empty()) std::memmove(out, first.data(), first.size());
  if (!rest.empty()) std::memmove(out + first.size(), rest.data(), rest.size());
  out[len] = '\0';
  if (grown)
    zrv::gstring_take(str, grown.release(), len, len + 1);
  else
    str->len = len;
  return true;
}

template <class Kind>
void read_line_into(void *data, GString *str, int *ierr) {
  FileMethods *m = methods_of(data);
  *ierr = 0;
  // Bytes a read left over come first; a line among them needs no call.
  std::string_view left = unread_of(m);
  if (size_t end = left.find('\n'); end != std::string_view::npos) {
    if (!assign_line(str, left.substr(0, end + 1), {})) {
      *ierr = 1;
      return;
    }
    consume_unread(m, end + 1);
    return;
  }
  if (!may_call(ierr)) return;
  // The leftover starts this line.  It leaves the record before readline
  // runs, which may read the same file and replace what the record holds.
  unread_taken start(m);
  py_ref result = checked<Kind>(PyObject_CallNoArgs(m->readline_method), "readline");
  Py_ssize_t n = 0;
  const char *p = result ? Kind::contents(result.get(), &n) : nullptr;
  if (!p || !assign_line(str, start.view(), {p, size_t(n)})) {
    // Unread still, ahead of anything a nested read left; with no memory
    // to join them the failure is the memory error's.
    (void)start.put_back();
    *ierr = 1;
  }
}

void write_object(FileMethods *m, PyObject *data, int *ierr) {
  py_ref result(PyObject_CallFunctionObjArgs(m->write_method, data, nullptr));
  *ierr = result ? 0 : 1;
}

using write_tail = FileMethods::write_tail;

// The tail of the writes at a depth of nesting, or null with the memory
// error pending.  The pointer is good until a deeper write runs.
write_tail *tail_at(FileMethods *m, unsigned depth) {
  if (depth == 0) return &m->tail;
  if (m->n_nested_tails < depth) {
    auto *more = allocated(static_cast<write_tail *>(
        g_try_realloc_n(m->nested_tails, depth, sizeof(write_tail))));
    if (!more) return nullptr;
    for (unsigned i = m->n_nested_tails; i < depth; ++i) more[i] = {};
    m->nested_tails = more;
    m->n_nested_tails = depth;
  }
  return &m->nested_tails[depth - 1];
}

// Counts a text write as running while it lives.
class writing {
 public:
  explicit writing(FileMethods *m) : m_(m) { ++m_->writing; }
  ~writing() { --m_->writing; }
  writing(const writing &) = delete;
  writing &operator=(const writing &) = delete;

 private:
  FileMethods *m_;
};

}  // namespace

size_t pyfile_readfunc(void *data, void *buffer, size_t bufsize, int *ierr) {
  return read_into<binary>(data, buffer, bufsize, ierr);
}

size_t pyfile_strreadfunc(void *data, void *buffer, size_t bufsize, int *ierr) {
  return read_into<text>(data, buffer, bufsize, ierr);
}

void pyfile_readlinefunc(void *data, GString *str, int *ierr) {
  read_line_into<binary>(data, str, ierr);
}

void pyfile_strreadlinefunc(void *data, GString *str, int *ierr) {
  read_line_into<text>(data, str, ierr);
}

void pyfile_writefunc(void *data, const char *buffer, size_t bufsize, int *ierr) {
  if (!may_call(ierr)) return;
  py_ref bytes(PyBytes_FromStringAndSize(buffer, Py_ssize_t(bufsize)));
  if (!bytes) {
    *ierr = 1;
    return;
  }
  write_object(methods_of(data), bytes.get(), ierr);
}

// The core cuts its output where its buffer is full, which may be inside a
// character: the bytes of an incomplete last character wait for the next
// write of the same depth, so that nothing fails or is lost.
void pyfile_strwritefunc(void *data, const char *buffer, size_t bufsize, int *ierr) {
  if (!may_call(ierr)) return;
  FileMethods *m = methods_of(data);
  write_tail *at = tail_at(m, m->writing);
  if (!at) {
    *ierr = 1;
    return;
  }
  write_tail &tail = *at;
  g_ptr<char> joined;
  if (tail.len) {
    joined.reset(allocated(static_cast<char *>(g_try_malloc(tail.len + bufsize))));
    if (!joined) {
      *ierr = 1;
      return;
    }
    std::memcpy(joined.get(), tail.bytes, tail.len);
    if (bufsize) std::memcpy(joined.get() + tail.len, buffer, bufsize);
    buffer = joined.get();
    bufsize += tail.len;
    tail.len = 0;
  }
  Py_ssize_t used = 0;
  py_ref decoded(PyUnicode_DecodeUTF8Stateful(buffer, Py_ssize_t(bufsize), "strict", &used));
  if (!decoded) {
    *ierr = 1;
    return;
  }
  tail.len = static_cast<unsigned char>(bufsize - size_t(used));
  std::memcpy(tail.bytes, buffer + used, tail.len);
  *ierr = 0;
  if (used == 0 && tail.len) return;  // nothing complete yet
  writing running(m);
  write_object(m, decoded.get(), ierr);
}

// A character still incomplete when the file ends is the decoding error
// it is, unless an earlier failure is already being reported.
void report_incomplete(const write_tail &tail) {
  if (tail.len && !PyErr_Occurred())
    Py_XDECREF(PyUnicode_DecodeUTF8(reinterpret_cast<const char *>(tail.bytes), tail.len,
                                    "strict"));
}

void pyfile_freefunc(void *data) {
  FileMethods *m = methods_of(data);
  report_incomplete(m->tail);
  for (unsigned i = 0; i < m->n_nested_tails; ++i) report_incomplete(m->nested_tails[i]);
  g_free(m->nested_tails);
  Py_XDECREF(m->read_method);
  Py_XDECREF(m->readline_method);
  Py_XDECREF(m->write_method);
  g_free(m->unread);
  g_free(m);
}

file_methods_ptr file_methods_new(PyObject *obj) {
  file_methods_ptr m(allocated(g_try_new0(FileMethods, 1)));
  if (!m) return nullptr;
  const std::pair<PyObject **, const char *> methods[] = {
      {&m->read_method, "read"}, {&m->readline_method, "readline"}, {&m->write_method, "write"}};
  for (const auto &[slot, name] : methods) {
    *slot = PyObject_GetAttrString(obj, name);
    if (!*slot) {
      // No memory for the look-up is no missing method: that error stands.
      if (!PyErr_ExceptionMatches(PyExc_MemoryError))
        PyErr_Format(PyExc_TypeError, "Expecting an object with a '%s' method", name);
      return nullptr;
    }
  }
  return m;
}

PyObject *import_text_io_base() {
  py_ref io(PyImport_ImportModule("io"));
  PyObject *cls = io ? PyObject_GetAttrString(io.get(), "TextIOBase") : nullptr;
  PyErr_Clear();
  return cls;
}

namespace {

// io.TextIOBase of an interpreter other than text_io_interpreter, kept in
// its interpreter dict (a new reference), or NULL.
[[gnu::cold]] py_ref text_io_base_elsewhere(PyInterpreterState *here) {
  static constexpr const char key[] = "_zorvane.text_io_base";
  PyObject *dict = PyInterpreterState_GetDict(here);  // borrowed
  if (PyObject *cls = dict ? PyDict_GetItemString(dict, key) : nullptr)
    return py_ref(Py_NewRef(cls));
  py_ref cls(import_text_io_base());
  if (cls && dict && PyDict_SetItemString(dict, key, cls.get()) < 0) PyErr_Clear();
  return cls;
}

// io.TextIOBase of the running interpreter (a new reference), or NULL.
py_ref text_io_base_here() {
  PyInterpreterState *here = PyInterpreterState_Get();
  if (here == text_io_interpreter) [[likely]]
    return py_ref(Py_XNewRef(text_io_base));
  return text_io_base_elsewhere(here);
}

}  // namespace

bool is_text_stream(PyObject *obj) {
  py_ref cls = text_io_base_here();
  if (!cls) return true;
  int res = PyObject_IsInstance(obj, cls.get());
  // A test that fails counts as text.
  if (res < 0) PyErr_Clear();
  return res != 0;
}

namespace zrv::wrappers {
using namespace rows;

const table files = {
    ZRV_ROW_AS("zrv_file_open_python", zrv_file_open_stream, none,
               returns_handle_or_failure<zrv_file>, file_like<"obj">),
    ZRV_ROW(zrv_file_open, none, returns_handle_or_failure<zrv_file>, str<"path">, str<"mode">),
    // The core may leave the status of a close unchanged.
    ZRV_ROW(zrv_file_close, E | preset, returns_none, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_file_check_errors, E, returns_none, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_file_clear_errors, none, returns_none, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_file_write_buffer, E, returns_bool, handle<"fh", zrv_file>,
            bytes<"buffer", "len">),
    ZRV_ROW(zrv_file_read_buffer, E, returns_bool, handle<"fh", zrv_file>,
            sized_buffer<"buffer", "bufsize">),
    ZRV_ROW(zrv_file_read_line, none, returns_bool, handle<"fh", zrv_file>, unused_line<"str">,
            out_int),
    ZRV_ROW(zrv_file_read_contents, pending, returns_bool, handle<"fh", zrv_file>, out_freed_str,
            filelen<"filelen">),
};

}  // namespace zrv::wrappers
