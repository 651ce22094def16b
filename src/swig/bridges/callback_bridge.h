// Python callables serving the core library as C callbacks: the module's
// callbacks, the registration steps and the row kinds of a callable.
#ifndef ZRV_BRIDGES_CALLBACK_BRIDGE_H
#define ZRV_BRIDGES_CALLBACK_BRIDGE_H

#include "../convert/kinds.h"
#include "zorvane_core_headers.h"

// The callbacks, each given the registered callable as its data: 0 for
// success, 1 for failure with a Python exception pending.
extern "C" {
int python_cb_feval(void *data, const struct zrv_model *model, const int *in1, int in2,
                    float *out1);
int python_cb_fderiv(void *data, const struct zrv_model *model, const int *in1, int in2,
                     float in3, float *out1, float *out2, float *out3);
int python_cb_fangle(void *data, gboolean *out1);
int python_cb_reval(void *data, const float *feat, const int *iftyp, const int *modal,
                    int n_feat, const float *pcsr, int n_pcsr, gboolean deriv, float *fderv,
                    float *val);
int python_cb_violation(void *data, const float *feat, const int *iftyp, const int *modal,
                        int n_feat, const float *pcsr, int n_pcsr, float *val);
int python_cb_mean(void *data, const float *feat, const int *iftyp, const int *modal,
                   int n_feat, const float *pcsr, int n_pcsr, float *val);
int python_cb_range(void *data, int iftyp, int modal, const float *pcsr, int n_pcsr,
                    float spline_range, float *minfeat, float *maxfeat);
int python_cb_simloc(void *data, const struct zrv_alignment *alignment, int ires, int is1,
                     int is2, float *val);
int python_cb_teval(void *data, const struct zrv_model *model, gboolean deriv,
                    const int *atind, int n_atind, float *e_term, float *dvx, float *dvy,
                    float *dvz, struct zrv_profile_data *prof,
                    const struct zrv_energy_data *edat, const struct zrv_libraries *libs);
int python_cb_action(void *data, void *optobj);
int python_cb_log(void *data, const char *text);

// The release function the module gives the core: drops the reference
// that registration took.
void python_callback_decref(void *data);
}

// Registers pyfunc with cfunc: 0 with TypeError "Need a callable object!"
// when it is not callable; otherwise takes a reference on it, stores cfunc
// at funcpt and pyfunc at data, and returns 1.
template <class F>
int set_python_callback(F *funcpt, void **data, PyObject *pyfunc, F cfunc) {
  if (!PyCallable_Check(pyfunc)) {
    PyErr_SetString(PyExc_TypeError, "Need a callable object!");
    return 0;
  }
  Py_INCREF(pyfunc);
  *funcpt = cfunc;
  *data = pyfunc;
  return 1;
}

// As set_python_callback, and stores python_callback_decref at freept.
template <class F>
int set_python_callback_free(F *funcpt, cb_free *freept, void **data, PyObject *pyfunc,
                             F cfunc) {
  if (!set_python_callback(funcpt, data, pyfunc, cfunc)) return 0;
  *freept = python_callback_decref;
  return 1;
}

namespace zrv::rows {

// A callable registered as Callback (whose type the header spells
// Spelled): callback then data, with the release function between them
// when Released.  The state owns the reference that registration takes;
// only a call that succeeded hands it to the core, so every other path,
// a later argument's failure included, drops it again.
template <fixed_string Kw, fixed_string Spelled, auto Callback, bool Released>
struct callable_holding_reference : input<Kw> {
  using fn = decltype(Callback);
  static constexpr auto c_params = [] {
    if constexpr (Released)
      return std::array{c_param{joined<Kw, "_cb">.s, Spelled.s},
                        c_param{joined<Kw, "_free">.s, "cb_free"},
                        c_param{joined<Kw, "_data">.s, "void *"}};
    else
      return std::array{c_param{joined<Kw, "_cb">.s, Spelled.s},
                        c_param{joined<Kw, "_data">.s, "void *"}};
  }();
  // The callback type in the stub line, "<cb_log>": the stub maker writes
  // the exact Callable of each.
  static constexpr const char *py_type = joined<joined<"<", Spelled>, ">">.s;
  struct state {
    fn cb = nullptr;
    cb_free release = nullptr;
    py_ref held;
    bool in(PyObject *o, const site &) {
      void *data = nullptr;
      int done = Released ? set_python_callback_free(&cb, &release, &data, o, Callback)
                          : set_python_callback(&cb, &data, o, Callback);
      held.reset(static_cast<PyObject *>(data));
      return done != 0;
    }
    std::conditional_t<Released, std::tuple<fn, cb_free, void *>, std::tuple<fn, void *>>
    c_args() const {
      if constexpr (Released)
        return {cb, release, held.get()};
      else
        return {cb, held.get()};
    }
    void after(bool succeeded) {
      if (succeeded) (void)held.release();  // the core's from now on
    }
  };
};

// Held for the rest of the process: the core has no release function here.
template <fixed_string Kw, fixed_string Spelled, auto Callback>
using kept = callable_holding_reference<Kw, Spelled, Callback, false>;

// Held until the core calls python_callback_decref.
template <fixed_string Kw, fixed_string Spelled, auto Callback>
using released = callable_holding_reference<Kw, Spelled, Callback, true>;

}  // namespace zrv::rows

#endif
