// Files: named files on disk (gzip-compressed ones read transparently
// where zlib is built in) and streams run on a caller's callbacks.
#include "files.h"

#include <sys/mman.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_map>

#ifdef ZRV_STANDIN_ZLIB
#include <zlib.h>
#endif

#include "standin.h"

namespace {

using enum standin::error_code;

// Writes leave in pieces of this size, wherever a piece ends.
constexpr std::size_t piece_size = 4096;

enum class result { ok, end, io_failed, callback_failed };

// The core's file record, and what the stand-in keeps beside it.
struct Stream : zrv_file {
  bool callbacks = false;
  bool readable = false;
  bool writable = false;
  // callbacks of the file running now: it cannot be closed under them
  int busy = 0;
#ifdef ZRV_STANDIN_ZLIB
  gzFile gz = nullptr;
#endif
  std::string ahead;  // bytes of a named file read ahead of its lines
  std::size_t ahead_pos = 0;
  std::string out;  // written, not yet passed on
  std::string error_text;

  Stream() : zrv_file{} { last_line_read = g_string_new(nullptr); }
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;
  // A stream that never opened as a file closes what it had quietly.
  ~Stream() {
    if (filept) std::fclose(filept);
#ifdef ZRV_STANDIN_ZLIB
    if (gz) gzclose(gz);
#endif
    g_free(name);
    g_free(realname);
    g_free(action);
    g_string_free(last_line_read, TRUE);
  }
};

// Marks a stream busy while one of its callbacks runs.
class InCallback {
 public:
  explicit InCallback(Stream &s) : s_(s) { ++s_.busy; }
  ~InCallback() { --s_.busy; }
  InCallback(const InCallback &) = delete;
  InCallback &operator=(const InCallback &) = delete;

 private:
  Stream &s_;
};

// A file's handle is an address no file is ever given again, taken in
// turn from ranges reserved inaccessible: a closed file's handle is then
// known closed (it is no open file's) with nothing of the file kept, and
// one dereferenced by mistake faults at once.
class Handles {
 public:
  // NULL when no more address space can be reserved.
  const zrv_file *next() {
    if (at_ == end_) reserve();
    if (at_ == end_) return nullptr;
    const auto *h = reinterpret_cast<const zrv_file *>(at_);
    at_ += step;
    return h;
  }

 private:
  static constexpr std::uintptr_t range = std::uintptr_t(16) << 20;
  static constexpr std::uintptr_t step = alignof(zrv_file);

  // Ranges are never given back: their addresses stay taken.
  void reserve() {
    void *p = mmap(nullptr, range, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return;
    at_ = reinterpret_cast<std::uintptr_t>(p);
    end_ = at_ + range;
  }

  std::uintptr_t at_ = 0, end_ = 0;
};

struct Open {
  Handles handles;
  std::unordered_map<const zrv_file *, std::unique_ptr<Stream>> streams;
};

// The open files, by handle.
Open &open_files() {
  // never destroyed: a file may still be closed while the process exits
  static auto *all = new Open;
  return *all;
}

// fh for s, or NULL with fn's error pending.
zrv_file *adopt(const char *fn, std::unique_ptr<Stream> s) {
  const zrv_file *fh = open_files().handles.next();
  if (!fh) {
    standin::set_error(memory_error, "%s: no address left for another file's handle", fn);
    return nullptr;
  }
  open_files().streams[fh] = std::move(s);
  return const_cast<zrv_file *>(fh);
}

Stream *find(const zrv_file *fh) {
  auto &streams = open_files().streams;
  auto it = streams.find(fh);
  return it != streams.end() ? it->second.get() : nullptr;
}

// The open file behind fh, or NULL with fn's error pending.
Stream *usable(const char *fn, zrv_file *fh) {
  if (standin::missing(fn, {{fh, "file"}})) return nullptr;
  Stream *s = find(fh);
  if (!s) standin::set_error(value_error, "%s: the file is closed", fn);
  return s;
}

const char *name_of(const Stream &s) { return s.name ? s.name : "(unnamed)"; }

result io_failure(Stream &s, const std::string &what, int err) {
  s.error_num = err ? err : EIO;
  s.error_text = what + " file '" + name_of(s) + "'";
  if (err) s.error_text += std::string(": ") + g_strerror(err);
  return result::io_failed;
}

// The callback's own failure stands; an older record must not mask it.
result callback_failure(Stream &s) {
  s.error_num = EIO;
  s.error_text = std::string("a callback of file '") + name_of(s) + "' reported a failure";
  standin::set_pending(nullptr);
  return result::callback_failed;
}

// True unless r failed; an I/O failure leaves fn's error pending.
bool report(const char *fn, const Stream &s, result r) {
  if (r == result::io_failed) standin::set_error(io_error, "%s: %s", fn, s.error_text.c_str());
  return r == result::ok || r == result::end;
}

// Up to n bytes from a named file's disk file; 0 at its end.
result read_disk(Stream &s, char *buf, std::size_t n, std::size_t &got) {
  got = 0;
#ifdef ZRV_STANDIN_ZLIB
  if (s.gz) {
    int k = gzread(s.gz, buf, unsigned(std::min<std::size_t>(n, INT_MAX)));
    if (k < 0) {
      int code = 0;
      const char *msg = gzerror(s.gz, &code);
      if (code == Z_ERRNO) return io_failure(s, "Error reading", errno);
      return io_failure(s, std::string("Error (") + msg + ") reading", 0);
    }
    got = std::size_t(k);
    return got ? result::ok : result::end;
  }
#endif
  got = std::fread(buf, 1, n, s.filept);
  if (got == 0 && std::ferror(s.filept)) return io_failure(s, "Error reading", errno);
  return got ? result::ok : result::end;
}

// Up to n bytes of a named file, those its line reads took ahead first.
result read_named(Stream &s, char *buf, std::size_t n, std::size_t &got) {
  if (s.ahead_pos == s.ahead.size()) return read_disk(s, buf, n, got);
  got = std::min(n, s.ahead.size() - s.ahead_pos);
  std::memcpy(buf, s.ahead.data() + s.ahead_pos, got);
  s.ahead_pos += got;
  return result::ok;
}

// Up to n bytes (n > 0), at least one unless the file has ended.
result read_some(Stream &s, char *buf, std::size_t n, std::size_t &got) {
  got = 0;
  if (s.callbacks) {
    if (!s.readfunc) return io_failure(s, "Cannot read", 0);
    int err = 0;
    std::size_t k;
    {
      InCallback busy(s);
      k = s.readfunc(s.data, buf, n, &err);
    }
    if (err) return callback_failure(s);
    got = std::min(k, n);
    return got ? result::ok : result::end;
  }
  if (!s.readable) return io_failure(s, "Cannot read", 0);
  return read_named(s, buf, n, got);
}

// Fills buf unless the file ends first.
result read_full(Stream &s, char *buf, std::size_t n, std::size_t &got) {
  got = 0;
  while (got < n) {
    std::size_t k = 0;
    result r = read_some(s, buf + got, n - got, k);
    if (r == result::end) break;
    if (r != result::ok) return r;
    got += k;
  }
  return result::ok;
}

result next_line(Stream &s, std::string &text) {
  if (s.callbacks) {
    if (!s.readlinefunc) return io_failure(s, "Cannot read lines of", 0);
    int err = 0;
    {
      InCallback busy(s);
      s.readlinefunc(s.data, s.last_line_read, &err);
    }
    if (err) return callback_failure(s);
    if (s.last_line_read->len == 0) return result::end;
    text.assign(s.last_line_read->str, s.last_line_read->len);
    ++s.linenum;
    return result::ok;
  }
  if (!s.readable) return io_failure(s, "Cannot read", 0);
  auto take = [&](std::size_t end) {
    text.assign(s.ahead, s.ahead_pos, end - s.ahead_pos);
    s.ahead_pos = end;
    g_string_truncate(s.last_line_read, 0);
    g_string_append_len(s.last_line_read, text.data(), gssize(text.size()));
    ++s.linenum;
    return result::ok;
  };
  for (std::size_t scanned = s.ahead_pos;;) {
    if (std::size_t nl = s.ahead.find('\n', scanned); nl != std::string::npos) return take(nl + 1);
    char buf[piece_size];
    std::size_t k = 0;
    result r = read_disk(s, buf, sizeof buf, k);
    if (r == result::io_failed) return r;
    if (r == result::end) {
      // a last line without its newline
      return s.ahead_pos < s.ahead.size() ? take(s.ahead.size()) : result::end;
    }
    s.ahead.erase(0, s.ahead_pos);
    s.ahead_pos = 0;
    scanned = s.ahead.size();
    s.ahead.append(buf, k);
  }
}

result pass_on(Stream &s, std::string_view piece) {
  if (s.callbacks) {
    int err = 0;
    {
      InCallback busy(s);
      s.writefunc(s.data, piece.data(), piece.size(), &err);
    }
    return err ? callback_failure(s) : result::ok;
  }
  if (std::fwrite(piece.data(), 1, piece.size(), s.filept) != piece.size())
    return io_failure(s, "Error writing", errno);
  return result::ok;
}

result write_bytes(Stream &s, std::string_view text) {
  if (!(s.callbacks ? s.writefunc != nullptr : s.writable))
    return io_failure(s, "Cannot write", 0);
  if (!s.out.empty()) {
    std::size_t k = std::min(piece_size - s.out.size(), text.size());
    s.out.append(text.substr(0, k));
    text.remove_prefix(k);
    if (s.out.size() < piece_size) return result::ok;
    std::string full = std::move(s.out);
    s.out.clear();
    if (result r = pass_on(s, full); r != result::ok) return r;
  }
  for (; text.size() >= piece_size; text.remove_prefix(piece_size))
    if (result r = pass_on(s, text.substr(0, piece_size)); r != result::ok) return r;
  s.out.assign(text);
  return result::ok;
}

// Appends the rest of the file to `all`, read in pieces of `chunk` bytes.
result read_all(Stream &s, std::string &all, std::size_t chunk) {
  for (;;) {
    const std::size_t at = all.size();
    all.resize(at + chunk);
    std::size_t k = 0;
    const result r = read_some(s, all.data() + at, chunk, k);
    all.resize(at + k);
    if (r == result::end) return result::ok;
    if (r != result::ok) return r;
  }
}

// Passes on what is left and releases the callbacks' data; the stream,
// already out of the open files, is then destroyed.
result close_stream(Stream &s) {
  result r = result::ok;
  if (!s.out.empty()) {
    std::string rest = std::move(s.out);
    s.out.clear();
    r = pass_on(s, rest);
  }
  if (s.callbacks && s.freefunc) s.freefunc(s.data);
  if (s.filept && std::fclose(s.filept) != 0 && r == result::ok)
    r = io_failure(s, "Error closing", errno);
  s.filept = nullptr;
#ifdef ZRV_STANDIN_ZLIB
  if (s.gz) gzclose(s.gz);
  s.gz = nullptr;
#endif
  return r;
}

}  // namespace

namespace standin::files {

const char *name(const zrv_file *fh) {
  const Stream *s = find(fh);
  return s ? name_of(*s) : "(unnamed)";
}

line read_line(const char *fn, zrv_file *fh, std::string &text) {
  Stream *s = usable(fn, fh);
  if (!s) return line::failed;
  result r = next_line(*s, text);
  if (r == result::ok) return line::read;
  return report(fn, *s, r) ? line::end : line::failed;
}

bool read_lines(const char *fn, zrv_file *fh, std::vector<std::string> &lines) {
  for (std::string text;;) {
    line r = read_line(fn, fh, text);
    if (r != line::read) return r == line::end;
    lines.push_back(text);
  }
}

bool read_rest(const char *fn, zrv_file *fh, std::string &text) {
  Stream *s = usable(fn, fh);
  return s && report(fn, *s, read_all(*s, text, std::size_t(1) << 16));
}

bool write(const char *fn, zrv_file *fh, std::string_view text) {
  Stream *s = usable(fn, fh);
  return s && report(fn, *s, write_bytes(*s, text));
}

}  // namespace standin::files

struct zrv_file *standin::body::zrv_file_open_stream(cb_readfunc readfunc, cb_readlinefunc readlinefunc,
                                                 cb_writefunc writefunc, cb_free freefunc,
                                                 void *data) {
  auto s = std::make_unique<Stream>();
  s->callbacks = true;
  s->readfunc = readfunc;
  s->readlinefunc = readlinefunc;
  s->writefunc = writefunc;
  s->freefunc = freefunc;
  s->data = data;
  s->name = g_strdup("(stream)");
  s->realname = g_strdup(s->name);
  s->action = g_strdup("rw");
  return adopt("zrv_file_open_stream", std::move(s));
}

struct zrv_file *standin::body::zrv_file_open(const char *path, const char *mode) {
  const char *fn = __func__;
  if (standin::missing(fn, {{path, "file name"}, {mode, "mode"}})) return nullptr;
  const int which = standin::choice(mode, std::array{"r", "w", "a"});
  if (which < 0) {
    standin::set_error(value_error, "%s: unknown mode '%s' for file '%s' (not \"r\", \"w\" or \"a\")",
                       fn, mode, path);
    return nullptr;
  }
  auto s = std::make_unique<Stream>();
  s->readable = which == 0;
  s->writable = which != 0;
  errno = 0;
#ifdef ZRV_STANDIN_ZLIB
  if (which == 0) {
    s->gz = gzopen(path, "rb");
    if (s->gz) s->compressed = !gzdirect(s->gz);
  } else
#endif
  s->filept = std::fopen(path, which == 0 ? "rb" : which == 1 ? "wb" : "ab");
  bool opened = s->filept != nullptr;
#ifdef ZRV_STANDIN_ZLIB
  opened = opened || s->gz != nullptr;
#endif
  if (!opened) {
    int err = errno ? errno : ENOENT;
    standin::set_error(io_error, "%s: cannot open file '%s' for %s: %s", fn, path,
                       which == 0 ? "reading" : "writing", g_strerror(err));
    return nullptr;
  }
  s->name = g_strdup(path);
  s->realname = g_strdup(path);
  s->action = g_strdup(mode);
  return adopt(fn, std::move(s));
}

// Success leaves the status as the caller set it, as the core may. A file
// is not closed under its own callbacks, which are still using it.
void standin::body::zrv_file_close(struct zrv_file *fh, int *ierr) {
  const char *fn = __func__;
  Stream *s = usable(fn, fh);
  if (s && s->busy) {
    standin::set_error(value_error, "%s: the file is in use by one of its callbacks", fn);
    s = nullptr;
  }
  if (!s) return standin::status(ierr, true);
  auto &streams = open_files().streams;
  auto it = streams.find(fh);
  // out of the open files first: what its callbacks do while it closes finds it closed
  std::unique_ptr<Stream> closing = std::move(it->second);
  streams.erase(it);
  if (!report(fn, *closing, close_stream(*closing))) standin::status(ierr, true);
}

void standin::body::zrv_file_check_errors(struct zrv_file *fh, int *ierr) {
  const char *fn = __func__;
  Stream *s = usable(fn, fh);
  if (s && s->error_num) standin::set_error(io_error, "%s: %s", fn, s->error_text.c_str());
  standin::status(ierr, !s || s->error_num);
}

void standin::body::zrv_file_clear_errors(struct zrv_file *fh) {
  Stream *s = find(fh);
  if (!s) return;
  s->error_num = 0;
  s->error_text.clear();
  if (s->filept) std::clearerr(s->filept);
#ifdef ZRV_STANDIN_ZLIB
  if (s->gz) gzclearerr(s->gz);
#endif
}

gboolean standin::body::zrv_file_write_buffer(struct zrv_file *fh, const char *buffer, size_t len,
                                          int *ierr) {
  const char *fn = __func__;
  if (!buffer && len) {
    standin::set_error(value_error, "%s: no buffer given", fn);
    return standin::status(ierr, true), FALSE;
  }
  bool ok = standin::files::write(fn, fh, std::string_view(buffer ? buffer : "", len));
  standin::status(ierr, !ok);
  return ok;
}

// TRUE when the buffer was filled; what the file's end leaves unfilled is
// left as it was.
gboolean standin::body::zrv_file_read_buffer(struct zrv_file *fh, char *buffer, size_t bufsize,
                                         int *ierr) {
  const char *fn = __func__;
  if (!buffer && bufsize) {
    standin::set_error(value_error, "%s: no buffer given", fn);
    return standin::status(ierr, true), FALSE;
  }
  Stream *s = usable(fn, fh);
  std::size_t got = 0;
  const bool ok = s && report(fn, *s, read_full(*s, buffer, bufsize, got));
  standin::status(ierr, !ok);
  return ok && got == bufsize;
}

// Without a status: a failure returns FALSE and stays in the file's error
// state (a closed file has none), where zrv_file_check_errors finds it.
gboolean standin::body::zrv_file_read_line(struct zrv_file *fh, GString *str, int *out_line) {
  if (out_line) *out_line = 0;
  Stream *s = find(fh);
  if (!s) return FALSE;
  std::string text;
  result r = next_line(*s, text);
  if (out_line) *out_line = s->linenum;
  if (r != result::ok) return FALSE;
  if (str) {
    g_string_truncate(str, 0);
    g_string_append_len(str, text.data(), gssize(text.size()));
  }
  return TRUE;
}

// The rest of the file, handed over with a NUL after it.  Contents that
// hold a NUL themselves would reach the caller cut short, so they are
// refused with a value error.
gboolean standin::body::zrv_file_read_contents(struct zrv_file *fh, char **out_contents,
                                           unsigned int *filelen) {
  if (out_contents) *out_contents = nullptr;
  Stream *s = find(fh);
  if (!s) return FALSE;
  std::string all;
  if (read_all(*s, all, piece_size) != result::ok) return FALSE;
  if (std::size_t nul = all.find('\0'); nul != std::string::npos) {
    standin::set_error(value_error,
                       "zrv_file_read_contents: the contents of file '%s' hold a NUL byte "
                       "(at offset %zu), which a C string cannot carry",
                       name_of(*s), nul);
    return FALSE;
  }
  if (out_contents) *out_contents = standin::dup(all);
  if (filelen) *filelen = unsigned(std::min<std::size_t>(all.size(), UINT_MAX));
  return TRUE;
}
