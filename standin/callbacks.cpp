// Registrations of user callbacks: the log function, user features and
// forms, energy terms, similarity functions and optimiser actions, and
// what runs them.
#include "callbacks.h"

#include <algorithm>
#include <array>
#include <memory>
#include <memory_resource>

#include "zrv_log.h"
#include "zrv_optimizer_actions.h"
#include "zrv_user_simloc.h"
#include "zrv_user_terms.h"

namespace {

// A callback with its data and the release function the registrant gave.
// Held by shared pointers, so that a run under way keeps the entry (not
// its data) while a callback drops it.
template <class F>
struct registration {
  F fn;
  cb_free release;
  void *data;
  bool dropped = false;
  // Releases the data, once. A registration is dropped only through here:
  // never by a destructor, which may run when the registrant is gone.
  void drop() {
    if (!std::exchange(dropped, true) && release) release(data);
  }
};
template <class F>
using shared = std::shared_ptr<registration<F>>;

// A registration to keep, or nullptr when there is nothing to call; data
// that cannot be kept is released at once.
template <class F>
shared<F> kept(F fn, cb_free release, void *data) {
  if (fn) return std::make_shared<registration<F>>(registration<F>{fn, release, data});
  if (release) release(data);
  return nullptr;
}

// Replaces what `slot` holds by `next`, then releases the old entry.
template <class F>
void replace(shared<F> &slot, shared<F> next) {
  if (auto old = std::exchange(slot, std::move(next))) old->drop();
}

// Never destroyed: releasing it at exit would reach a registrant that has
// already gone.
shared<cb_log> &log_function() {
  static auto *f = new shared<cb_log>;
  return *f;
}

std::vector<standin::user_feature> &features() {
  static auto *v = new std::vector<standin::user_feature>;
  return *v;
}

using standin::user_form;
using standin::first_user_form;

std::vector<user_form> &forms() {
  static auto *v = new std::vector<user_form>;
  return *v;
}

struct user_term {
  int indx;
  shared<cb_teval> reg;
  float cutoff;
  int physical_type;
};
// The energy data's terms in order of index, shared with the evaluations
// under way: a change while one runs writes a copy (so an evaluation pays
// one reference count, not one per term).
using term_list = std::vector<user_term>;
using term_table = std::shared_ptr<term_list>;

term_table *terms_of(const zrv_energy_data *edat) {
  return edat ? static_cast<term_table *>(edat->user_terms) : nullptr;
}

// The list to change, copied first when an evaluation holds it.
term_list &writable_terms(zrv_energy_data *edat) {
  if (!edat->user_terms) edat->user_terms = new term_table(std::make_shared<term_list>());
  term_table &table = *terms_of(edat);
  if (table.use_count() > 1) table = std::make_shared<term_list>(*table);
  return *table;
}

term_list::iterator term_at(term_list &list, int indx) {
  return std::lower_bound(list.begin(), list.end(), indx,
                          [](const user_term &t, int i) { return t.indx < i; });
}

// The energy data's similarity slots hold a shared<cb_simloc> each.
shared<cb_simloc> *similarity_of(void *slot) { return static_cast<shared<cb_simloc> *>(slot); }

void set_similarity(void *&slot, shared<cb_simloc> next) {
  if (!slot) slot = new shared<cb_simloc>;
  replace(*similarity_of(slot), std::move(next));
}

void drop_similarity(void *&slot) {
  auto *held = similarity_of(std::exchange(slot, nullptr));
  if (!held) return;
  if (*held) (*held)->drop();
  delete held;
}

struct action {
  registration<cb_action> reg;
  int skip;
  bool first, last;
};
using action_list = std::vector<std::shared_ptr<action>>;

action_list *actions_of(const zrv_optimizer *opt) {
  return opt ? static_cast<action_list *>(opt->actions) : nullptr;
}

// The entries of a list as they are now, for a run that its callbacks may
// change.
template <class T>
std::vector<std::shared_ptr<T>> snapshot(const std::vector<std::shared_ptr<T>> *list) {
  return list ? *list : std::vector<std::shared_ptr<T>>{};
}

}  // namespace

namespace standin {

bool to_log_function(std::string_view text, bool &failed) {
  shared<cb_log> f = log_function();
  if (!f) return false;
  const std::string line(text);
  failed = f->fn(f->data, line.c_str()) != 0;
  return true;
}

std::optional<user_feature> find_user_feature(int iftyp) {
  const auto &all = features();
  const long i = long(iftyp) - first_user_feature;
  if (i < 0 || i >= long(all.size())) return std::nullopt;
  return all[std::size_t(i)];  // a copy: a callable may register more
}

std::optional<user_form> find_user_form(int iform) {
  const auto &all = forms();
  const long i = long(iform) - first_user_form;
  if (i < 0 || i >= long(all.size())) return std::nullopt;
  return all[std::size_t(i)];  // a copy: a callable may register more
}

bool user_terms_energy(const zrv_model *mdl, const zrv_energy_data *edat,
                       const zrv_libraries *libs, const int *sel, int nsel, float *grad,
                       double *energy) {
  const term_table *table = terms_of(edat);
  if (!table || (*table)->empty()) return true;
  // The terms as they are now: those a callable adds run from the next
  // evaluation, those it deletes are skipped.
  const std::shared_ptr<const term_list> now = *table;
  const std::size_t n = nsel > 0 ? std::size_t(nsel) : 0;
  // One block for the three derivative arrays, each with room for one more
  // than asked, so that none is empty; on the stack when small, since an
  // optimiser evaluates this every step.
  std::array<std::byte, 1024> room;
  std::pmr::monotonic_buffer_resource pool(room.data(), room.size());
  std::pmr::vector<float> d(3 * (n + 1), &pool);
  float *dvx = d.data(), *dvy = dvx + n + 1, *dvz = dvy + n + 1;
  for (const user_term &term : *now) {
    const auto &t = term.reg;
    if (t->dropped) continue;
    float e = 0.0f;
    if (t->fn(t->data, mdl, grad != nullptr, sel, int(n), &e, dvx, dvy, dvz, nullptr, edat,
              libs) != 0)
      return false;
    *energy += e;
    if (!grad) continue;
    for (std::size_t i = 0; i < n; ++i) {
      grad[3 * i] += dvx[i];
      grad[3 * i + 1] += dvy[i];
      grad[3 * i + 2] += dvz[i];
    }
  }
  return true;
}

bool run_actions(zrv_optimizer *opt, moment when, int step) {
  if (!opt) return true;
  void *optobj = opt->scriptobj;
  for (const auto &a : snapshot(actions_of(opt))) {
    bool due = when == moment::before_first ? a->first
               : when == moment::after_last ? a->last
                                            : a->skip > 0 && step % a->skip == 0;
    if (!due || a->reg.dropped) continue;
    if (a->reg.fn(a->reg.data, optobj) != 0) return false;
  }
  return true;
}

bool consult_similarity(const zrv_alignment *aln, const zrv_energy_data *edat) {
  if (!aln || !edat) return true;
  std::vector<shared<cb_simloc>> now;
  for (void *slot : {edat->user_simloc, edat->user_distsimloc})
    if (slot && *similarity_of(slot)) now.push_back(*similarity_of(slot));
  for (const auto &f : now)
    for (int ires = 0; ires < aln->naln; ++ires)
      for (int is1 = 0; is1 < aln->nseq; ++is1)
        for (int is2 = is1 + 1; is2 < aln->nseq && !f->dropped; ++is2) {
          float score;
          if (f->fn(f->data, aln, ires, is1, is2, &score) != 0) return false;
        }
  return true;
}

void drop_energy_callbacks(zrv_energy_data *edat) {
  if (!edat) return;
  if (auto *table = static_cast<term_table *>(std::exchange(edat->user_terms, nullptr))) {
    for (auto &term : **table) term.reg->drop();
    delete table;
  }
  drop_similarity(edat->user_simloc);
  drop_similarity(edat->user_distsimloc);
}

void drop_actions(zrv_optimizer *opt) {
  if (!opt) return;
  auto *list = static_cast<action_list *>(std::exchange(opt->actions, nullptr));
  if (!list) return;
  for (auto &a : *list) a->reg.drop();
  delete list;
}

}  // namespace standin

// The log function

void standin::body::zrv_log_function_set(cb_log logfunc_cb, cb_free logfunc_free,
                                     void *logfunc_data) {
  replace(log_function(), kept(logfunc_cb, logfunc_free, logfunc_data));
}

// User features and forms: numbered in the order of registration, kept for
// the rest of the process.

int standin::body::zrv_user_feature_new(cb_feval evalfunc_cb, void *evalfunc_data,
                                    cb_fderiv derivfunc_cb, void *derivfunc_data,
                                    cb_fangle anglefunc_cb, void *anglefunc_data) {
  features().push_back({evalfunc_cb, evalfunc_data, derivfunc_cb, derivfunc_data, anglefunc_cb,
                        anglefunc_data});
  return standin::first_user_feature + int(features().size()) - 1;
}

namespace {

// A form from a constructor's arguments in header order: evaluation, the
// six measures, then the range function (NULL for none).
template <class... A, std::size_t... I>
user_form make_form(std::tuple<A...> a, std::index_sequence<I...>) {
  return {std::get<0>(a), std::get<1>(a),
          {{{std::get<2 + 2 * I>(a), std::get<3 + 2 * I>(a)}...}},
          std::get<14>(a), std::get<15>(a)};
}

template <class... A>
int add_form(A... args) {
  user_form form = make_form(std::make_tuple(args...), std::make_index_sequence<6>{});
  forms().push_back(form);
  return first_user_form + int(forms().size()) - 1;
}

}  // namespace

int standin::body::zrv_user_form_new(cb_reval evalfunc_cb, void *evalfunc_data, cb_vmin vminfunc_cb,
                                 void *vminfunc_data, cb_vheavy vheavyfunc_cb,
                                 void *vheavyfunc_data, cb_rvmin rvminfunc_cb,
                                 void *rvminfunc_data, cb_rvheavy rvheavyfunc_cb,
                                 void *rvheavyfunc_data, cb_rsrmin rsrminfunc_cb,
                                 void *rsrminfunc_data, cb_rsrheavy rsrheavyfunc_cb,
                                 void *rsrheavyfunc_data) {
  return add_form(evalfunc_cb, evalfunc_data, vminfunc_cb, vminfunc_data,
                  vheavyfunc_cb, vheavyfunc_data, rvminfunc_cb, rvminfunc_data, rvheavyfunc_cb,
                  rvheavyfunc_data, rsrminfunc_cb, rsrminfunc_data, rsrheavyfunc_cb,
                  rsrheavyfunc_data, cb_range{}, static_cast<void *>(nullptr));
}

int standin::body::zrv_user_form_new2(cb_reval evalfunc_cb, void *evalfunc_data,
                                  cb_vmin vminfunc_cb, void *vminfunc_data,
                                  cb_vheavy vheavyfunc_cb, void *vheavyfunc_data,
                                  cb_rvmin rvminfunc_cb, void *rvminfunc_data,
                                  cb_rvheavy rvheavyfunc_cb, void *rvheavyfunc_data,
                                  cb_rsrmin rsrminfunc_cb, void *rsrminfunc_data,
                                  cb_rsrheavy rsrheavyfunc_cb, void *rsrheavyfunc_data,
                                  cb_range rangefunc_cb, void *rangefunc_data) {
  return add_form(evalfunc_cb, evalfunc_data, vminfunc_cb, vminfunc_data,
                  vheavyfunc_cb, vheavyfunc_data, rvminfunc_cb, rvminfunc_data, rvheavyfunc_cb,
                  rvheavyfunc_data, rsrminfunc_cb, rsrminfunc_data, rsrheavyfunc_cb,
                  rsrheavyfunc_data, rangefunc_cb, rangefunc_data);
}

// Energy terms and similarity functions, held by the energy data

void standin::body::zrv_energy_term_new(struct zrv_energy_data *edat, int indx,
                                    cb_teval evalfunc_cb, cb_free evalfunc_free,
                                    void *evalfunc_data, float cutoff, int physical_type) {
  auto reg = kept(evalfunc_cb, evalfunc_free, evalfunc_data);
  if (!reg) return;
  if (!edat) return reg->drop();  // nowhere to keep it
  term_list &list = writable_terms(edat);
  user_term term{indx, std::move(reg), cutoff, physical_type};
  auto at = term_at(list, indx);
  if (at == list.end() || at->indx != indx) {
    list.insert(at, std::move(term));
    return;
  }
  std::swap(*at, term);
  term.reg->drop();
}

void standin::body::zrv_energy_term_del(struct zrv_energy_data *edat, int indx) {
  const term_table *table = terms_of(edat);
  if (!table) return;
  auto at = term_at(**table, indx);
  if (at == (*table)->end() || at->indx != indx) return;
  term_list &list = writable_terms(edat);
  at = term_at(list, indx);
  auto reg = std::move(at->reg);
  list.erase(at);
  reg->drop();
}

namespace {

void add_similarity(zrv_energy_data *edat, void *zrv_energy_data::*slot,
                    cb_simloc cb, cb_free release, void *data) {
  auto reg = kept(cb, release, data);
  if (!reg) return;
  if (!edat) return reg->drop();
  set_similarity(edat->*slot, std::move(reg));
}

}  // namespace

void standin::body::zrv_user_simloc_new(struct zrv_energy_data *edat, cb_simloc evalfunc_cb,
                                    cb_free evalfunc_free, void *evalfunc_data) {
  add_similarity(edat, &zrv_energy_data::user_simloc, evalfunc_cb,
                 evalfunc_free, evalfunc_data);
}

void standin::body::zrv_user_distsimloc_new(struct zrv_energy_data *edat, cb_simloc evalfunc_cb,
                                        cb_free evalfunc_free, void *evalfunc_data) {
  add_similarity(edat, &zrv_energy_data::user_distsimloc,
                 evalfunc_cb, evalfunc_free, evalfunc_data);
}

// Optimiser actions

void standin::body::zrv_optimizer_action_new(struct zrv_optimizer *opt, cb_action actionfunc_cb,
                                         cb_free actionfunc_free, void *actionfunc_data,
                                         int skip, gboolean first, gboolean last) {
  registration<cb_action> reg{actionfunc_cb, actionfunc_free, actionfunc_data};
  if (!opt || !actionfunc_cb) return reg.drop();
  if (!opt->actions) opt->actions = new action_list;
  actions_of(opt)->push_back(
      std::make_shared<action>(action{reg, skip, first != 0, last != 0}));
}

void standin::body::zrv_optimizer_actions_free(struct zrv_optimizer *opt) {
  standin::drop_actions(opt);
}

// Test hooks: a user form's callables as the energy would call them.

ZRVDEV_API int zrvdev_user_form_call(int iform, int which, const float *feat, const int *iftyp,
                                     const int *modal, int n_feat, const float *pcsr,
                                     int n_pcsr, int deriv, float *fderv, float *val) {
  auto form = standin::find_user_form(iform);
  if (!form || which < 0 || which > 6) return -1;
  if (which == 0)
    return form->eval(form->eval_data, feat, iftyp, modal, n_feat, pcsr, n_pcsr, deriv, fderv,
                      val);
  auto [measure, data] = form->measures[std::size_t(which - 1)];
  return measure(data, feat, iftyp, modal, n_feat, pcsr, n_pcsr, val);
}

ZRVDEV_API int zrvdev_user_form_range(int iform, int iftyp, int modal, const float *pcsr,
                                      int n_pcsr, float spline_range, float *minfeat,
                                      float *maxfeat) {
  auto form = standin::find_user_form(iform);
  if (!form || !form->range) return -1;
  return form->range(form->range_data, iftyp, modal, pcsr, n_pcsr, spline_range, minfeat,
                     maxfeat);
}

ZRVDEV_API void zrvdev_log_function_clear(void) { replace(log_function(), {}); }
