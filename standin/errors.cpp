// The pending error record: at most one at a time.
#include <cstdarg>

#include "standin.h"
#include "zrv_error.h"

namespace {

GError *pending = nullptr;

}  // namespace

namespace standin {

GQuark own_domain() { return g_quark_from_static_string("zorvane-error-quark"); }

void set_pending(GError *err) {
  if (pending) g_error_free(pending);
  pending = err;
}

void set_error(error_code code, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  GError *err = g_error_new_valist(own_domain(), code, fmt, ap);
  va_end(ap);
  set_pending(err);
}

}  // namespace standin

GQuark standin::body::zrv_error_quark(void) { return own_domain(); }

// The record changes hands: nothing stays behind that could be freed twice.
GError *standin::body::zrv_error_get(void) { return std::exchange(pending, nullptr); }

void standin::body::zrv_error_clear(void) { set_pending(nullptr); }
