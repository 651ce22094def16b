// The callback bridge: the module's C callbacks, which call the registered
// Python callables and check what they return, and the rows that register
// them.
#include "callback_bridge.h"

#include <array>

#include "../convert/table.h"

namespace {

using zrv::py_ref;

// The Python object a record carries for scripts; None for a NULL record
// or a record made without one.
template <class R>
PyObject *script_object(const R *rec) {
  return rec && rec->scriptobj ? static_cast<PyObject *>(rec->scriptobj) : Py_None;
}

PyObject *boolean(gboolean v) { return v ? Py_True : Py_False; }

// Tuples of a core array; a NULL array is taken as empty.
py_ref ints(const int *p, int n) { return py_ref(python_from_int_array(p, p ? n : 0)); }
py_ref floats(const float *p, int n) { return py_ref(python_from_float_array(p, p ? n : 0)); }

// A callback's argument as a new reference: objects as they are, numbers
// and text made anew (NULL text as None), NULL when it cannot be made.
py_ref argument(PyObject *o) { return py_ref(Py_XNewRef(o)); }
py_ref argument(const py_ref &o) { return py_ref(Py_XNewRef(o.get())); }
py_ref argument(int v) { return py_ref(PyLong_FromLong(v)); }
py_ref argument(double v) { return py_ref(PyFloat_FromDouble(v)); }
py_ref argument(const char *text) {
  return py_ref(text ? PyUnicode_FromString(text) : Py_NewRef(Py_None));
}

// Calls the callable `data` with args, straight from an array (no argument
// tuple); its result, or NULL with an exception pending.
template <class... A>
py_ref call_back(void *data, const A &...args) {
  // A core that calls on after a callback failed: no Python code runs with
  // an exception pending.
  if (!python_may_run()) return nullptr;
  std::array<py_ref, sizeof...(A)> held{argument(args)...};
  std::array<PyObject *, sizeof...(A) + 1> argv{};
  for (std::size_t i = 0; i < held.size(); ++i)
    if (!(argv[i] = held[i].get())) return nullptr;
  // Ours for the call: the callable may release its own registration while
  // it runs.
  py_ref callable(Py_NewRef(static_cast<PyObject *>(data)));
  return py_ref(PyObject_Vectorcall(callable.get(), argv.data(), held.size(), nullptr));
}

// A callback's result as its checks read it: the item a check reads last
// is the one a failing check's note names, beside the callback's kind and
// its callable.  A callable that raised leaves no item: its error stands
// without a note.
struct result {
  const char *kind;
  void *callable;
  py_ref value;
  const char *item = "";
  PyObject *given = nullptr;

  explicit operator bool() const { return bool(value); }
  // The result as a whole.
  PyObject *whole() { return at("", value.get()); }
  PyObject *at(const char *name, PyObject *o) {
    item = name;
    given = o;
    return o;
  }
  int outcome(bool ok) {
    if (ok) return 0;
    if (given && PyErr_Occurred())
      note_callback_result(kind, static_cast<PyObject *>(callable), item, given);
    return 1;
  }
};

bool fail(PyObject *type, const char *message) {
  PyErr_SetString(type, message);
  return false;
}

constexpr const char *kNumber = "Callback function should return a number";
constexpr const char *kTwoNumbers = "Expected a sequence of two numbers";

// A number, read as a double and stored as a float.  A float subclass
// gives the value it holds: an overridden __float__ is not consulted.
bool number_into(PyObject *o, float *dst, PyObject *type, const char *message) {
  if (PyFloat_CheckExact(o)) {
    *dst = static_cast<float>(PyFloat_AS_DOUBLE(o));
    return true;
  }
  if (!PyNumber_Check(o)) return fail(type, message);
  double v = PyFloat_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred()) return false;
  *dst = static_cast<float>(v);
  return true;
}

// The N items of the result, all fetched before any is converted.
template <std::size_t N>
bool items_of(result &r, std::array<py_ref, N> &items, PyObject *type, const char *message) {
  PyObject *o = r.whole();
  // the usual result, read directly: a tuple's items cannot be overridden
  if (PyTuple_CheckExact(o)) {
    if (PyTuple_GET_SIZE(o) != Py_ssize_t(N)) return fail(type, message);
    for (std::size_t i = 0; i < N; ++i) items[i].reset(Py_NewRef(PyTuple_GET_ITEM(o, i)));
    return true;
  }
  if (!PySequence_Check(o)) return fail(type, message);
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return false;
  if (n != Py_ssize_t(N)) return fail(type, message);
  for (std::size_t i = 0; i < N; ++i) {
    items[i].reset(PySequence_GetItem(o, Py_ssize_t(i)));
    if (!items[i]) return false;
  }
  return true;
}

// A sequence of n numbers written straight into the core's array.
bool array_into(PyObject *o, float *dst, int n, const char *label) {
  float unused;
  if (!dst) {
    if (n > 0) return fail(PyExc_SystemError, "the core library gave no array for the result");
    dst = &unused;
  }
  return python_to_float_array(o, n, nullptr, dst, label) != nullptr;
}

// Three arrays of the result's items, in order x, y, z, stopping at the
// first that fails; items names them for the note.
bool xyz_into(result &r, const py_ref *items, float *x, float *y, float *z, int n,
              const std::array<const char *, 3> &labels,
              const std::array<const char *, 3> &item_names) {
  return array_into(r.at(item_names[0], items[0].get()), x, n, labels[0]) &&
         array_into(r.at(item_names[1], items[1].get()), y, n, labels[1]) &&
         array_into(r.at(item_names[2], items[2].get()), z, n, labels[2]);
}

int nothing(result r, const char *message) {
  return r.outcome(r && (r.whole() == Py_None || fail(PyExc_ValueError, message)));
}

// A restraint form's callable, given the restraint's features, their types
// and modalities, its parameters and any further arguments.
template <class... More>
result call_with_restraint(const char *kind, void *data, const float *feat, const int *iftyp,
                           const int *modal, int n_feat, const float *pcsr, int n_pcsr,
                           const More &...more) {
  return {kind, data,
          call_back(data, floats(feat, n_feat), ints(iftyp, n_feat), ints(modal, n_feat),
                    floats(pcsr, n_pcsr), more...)};
}

}  // namespace

extern "C" {

int python_cb_feval(void *data, const zrv_model *model, const int *in1, int in2, float *out1) {
  result r{"user feature value", data, call_back(data, script_object(model), ints(in1, in2))};
  return r.outcome(r && number_into(r.whole(), out1, PyExc_TypeError, kNumber));
}

int python_cb_fderiv(void *data, const zrv_model *model, const int *in1, int in2, float in3,
                     float *out1, float *out2, float *out3) {
  result r{"user feature derivatives", data,
           call_back(data, script_object(model), ints(in1, in2), double(in3))};
  std::array<py_ref, 3> d;
  return r.outcome(r &&
                   items_of(r, d, PyExc_TypeError,
                            "Callback function should return (dervx, dervy, dervz)") &&
                   xyz_into(r, d.data(), out1, out2, out3, in2, {"dervx", "dervy", "dervz"},
                            {"item 0 (dervx)", "item 1 (dervy)", "item 2 (dervz)"}));
}

int python_cb_fangle(void *data, gboolean *out1) {
  result r{"user feature angle flag", data, call_back(data)};
  if (!r) return 1;
  if (!PyBool_Check(r.whole()))
    return r.outcome(fail(PyExc_TypeError, "Callback function should return a bool"));
  *out1 = r.given == Py_True ? 1 : 0;
  return 0;
}

int python_cb_reval(void *data, const float *feat, const int *iftyp, const int *modal,
                    int n_feat, const float *pcsr, int n_pcsr, gboolean deriv, float *fderv,
                    float *val) {
  result r = call_with_restraint("user form evaluation", data, feat, iftyp, modal, n_feat, pcsr,
                                 n_pcsr, boolean(deriv));
  if (!r) return 1;
  if (!deriv) return r.outcome(number_into(r.whole(), val, PyExc_TypeError, kNumber));
  std::array<py_ref, 2> it;
  return r.outcome(
      items_of(r, it, PyExc_TypeError, "Callback function should return (val, fderv)") &&
      number_into(r.at("item 0 (val)", it[0].get()), val, PyExc_ValueError,
                  "Expected a number") &&
      array_into(r.at("item 1 (fderv)", it[1].get()), fderv, n_feat, "fderv"));
}

int python_cb_violation(void *data, const float *feat, const int *iftyp, const int *modal,
                        int n_feat, const float *pcsr, int n_pcsr, float *val) {
  result r = call_with_restraint("user form violation", data, feat, iftyp, modal, n_feat, pcsr,
                                 n_pcsr);
  return r.outcome(r && number_into(r.whole(), val, PyExc_TypeError, kNumber));
}

int python_cb_mean(void *data, const float *feat, const int *iftyp, const int *modal,
                   int n_feat, const float *pcsr, int n_pcsr, float *val) {
  result r = call_with_restraint("user form mean", data, feat, iftyp, modal, n_feat, pcsr,
                                 n_pcsr);
  return r.outcome(r && array_into(r.whole(), val, n_feat, "val"));
}

int python_cb_range(void *data, int iftyp, int modal, const float *pcsr, int n_pcsr,
                    float spline_range, float *minfeat, float *maxfeat) {
  result r{"user form range", data,
           call_back(data, iftyp, modal, floats(pcsr, n_pcsr), double(spline_range))};
  std::array<py_ref, 2> it;
  float low, high;
  // Nothing is stored unless both items are numbers.
  if (!r || !items_of(r, it, PyExc_TypeError, kTwoNumbers) ||
      !number_into(r.at("item 0 (minfeat)", it[0].get()), &low, PyExc_ValueError,
                   kTwoNumbers) ||
      !number_into(r.at("item 1 (maxfeat)", it[1].get()), &high, PyExc_ValueError,
                   kTwoNumbers))
    return r.outcome(false);
  *minfeat = low;
  *maxfeat = high;
  return 0;
}

int python_cb_simloc(void *data, const zrv_alignment *alignment, int ires, int is1, int is2,
                     float *val) {
  result r{"similarity function", data,
           call_back(data, script_object(alignment), ires, is1, is2)};
  if (!r) return 1;
  // A float or a float subclass, whose own value counts; an int is refused.
  if (!PyFloat_Check(r.whole()))
    return r.outcome(
        fail(PyExc_TypeError, "Callback function should return a floating-point number"));
  *val = static_cast<float>(PyFloat_AS_DOUBLE(r.given));
  return 0;
}

int python_cb_teval(void *data, const zrv_model *model, gboolean deriv, const int *atind,
                    int n_atind, float *e_term, float *dvx, float *dvy, float *dvz,
                    zrv_profile_data *, const zrv_energy_data *, const zrv_libraries *) {
  result r{"energy term", data,
           call_back(data, script_object(model), boolean(deriv), ints(atind, n_atind))};
  if (!r) return 1;
  if (!deriv) return r.outcome(number_into(r.whole(), e_term, PyExc_TypeError, kNumber));
  std::array<py_ref, 4> it;
  return r.outcome(
      items_of(r, it, PyExc_TypeError, "Callback function should return (val, dvx, dvy, dvz)") &&
      number_into(r.at("item 0 (val)", it[0].get()), e_term, PyExc_ValueError,
                  "Expected a number") &&
      xyz_into(r, it.data() + 1, dvx, dvy, dvz, n_atind, {"dvx", "dvy", "dvz"},
               {"item 1 (dvx)", "item 2 (dvy)", "item 3 (dvz)"}));
}

int python_cb_action(void *data, void *optobj) {
  PyObject *obj = optobj ? static_cast<PyObject *>(optobj) : Py_None;
  return nothing({"optimizer action", data, call_back(data, obj)},
                 "Optimizer actions should return nothing");
}

// The text is decoded as strict UTF-8: text that is not fails the callback
// before the callable runs.
int python_cb_log(void *data, const char *text) {
  return nothing({"log function", data, call_back(data, text)},
                 "Log functions should return nothing");
}

void python_callback_decref(void *data) { Py_XDECREF(static_cast<PyObject *>(data)); }

}  // extern "C"

namespace zrv::wrappers {
using namespace rows;

// A user form's row: its evaluation, its six measures, then any more.
template <fixed_string Name, auto Fn, class... More>
using form_row = row<Name, Fn, none, returns_int, kept<"evalfunc", "cb_reval", python_cb_reval>,
                     kept<"vminfunc", "cb_vmin", python_cb_violation>,
                     kept<"vheavyfunc", "cb_vheavy", python_cb_violation>,
                     kept<"rvminfunc", "cb_rvmin", python_cb_violation>,
                     kept<"rvheavyfunc", "cb_rvheavy", python_cb_violation>,
                     kept<"rsrminfunc", "cb_rsrmin", python_cb_mean>,
                     kept<"rsrheavyfunc", "cb_rsrheavy", python_cb_mean>, More...>;

const table callbacks = {
    ZRV_ROW(zrv_user_feature_new, none, returns_int,
            kept<"evalfunc", "cb_feval", python_cb_feval>,
            kept<"derivfunc", "cb_fderiv", python_cb_fderiv>,
            kept<"anglefunc", "cb_fangle", python_cb_fangle>),
    form_row<"zrv_user_form_new", &zrv_user_form_new>::make(),
    form_row<"zrv_user_form_new2", &zrv_user_form_new2,
             kept<"rangefunc", "cb_range", python_cb_range>>::make(),
    ZRV_ROW(zrv_energy_term_new, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, released<"evalfunc", "cb_teval", python_cb_teval>, float_<"cutoff">,
            int_<"physical_type">),
    ZRV_ROW(zrv_energy_term_del, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">),
    ZRV_ROW(zrv_user_simloc_new, none, returns_none, handle<"edat", zrv_energy_data>,
            released<"evalfunc", "cb_simloc", python_cb_simloc>),
    ZRV_ROW(zrv_user_distsimloc_new, none, returns_none, handle<"edat", zrv_energy_data>,
            released<"evalfunc", "cb_simloc", python_cb_simloc>),
    ZRV_ROW(zrv_optimizer_action_new, none, returns_none, handle<"opt", zrv_optimizer>,
            released<"actionfunc", "cb_action", python_cb_action>, int_<"skip">,
            bool_<"first">, bool_<"last">),
    ZRV_ROW(zrv_optimizer_actions_free, none, returns_none, handle<"opt", zrv_optimizer>),
    ZRV_ROW(zrv_log_function_set, none, returns_none,
            released<"logfunc", "cb_log", python_cb_log>),
};

}  // namespace zrv::wrappers
