// Constructors and destructors of the records the module sees.
#include "callbacks.h"
#include "residues.h"
#include "standin.h"
#include "zrv_density.h"
#include "zrv_model.h"
#include "zrv_alignment.h"
#include "zrv_profile.h"
#include "zrv_restraints.h"
#include "zrv_selection.h"
#include "zrv_startup.h"

#include <cstdint>
#include <unordered_set>

namespace {

// Seed of a fresh libraries record, so random numbers work at once.
constexpr int default_seed = -8123;

// The memory comes zero-filled, so a new record starts with null pointers and zero counts, which
// the release code below relies on. g_new0 aborts the program when memory runs out, so callers
// need no null test.
template <class T> T *make() { return g_new0(T, 1); }

template <class T> T *make(void *scriptobj) {
  T *rec = make<T>();
  rec->scriptobj = scriptobj;
  return rec;
}

// Optimisers keep scriptobj in their embedded opt member instead of at the top level, hence a
// second helper beside make(scriptobj).
template <class T> T *make_optimizer(void *scriptobj) {
  T *rec = make<T>();
  rec->opt.scriptobj = scriptobj;
  return rec;
}

// char * members are malloc'd: the module's setters store malloc copies.
void release(char *&s) {
  // free accepts null, and clearing the pointer makes a second release of the same member do
  // nothing.
  std::free(s);
  s = nullptr;
}

void release(GString *&s) {
  // TRUE frees the character buffer together with the GString; g_string_free itself must not be
  // given null.
  if (s) g_string_free(s, TRUE);
  s = nullptr;
}

// The size comes from the static type, so rec must be the whole record, not an opt member inside
// it. Null is fine: sizeof does not evaluate its operand and release_record returns at once.
template <class T> void drop(T *rec) { standin::release_record(rec, sizeof *rec); }

// An optimiser releases its actions with itself.
template <class T> void drop_optimizer(T *opt) {
  // The actions hang on opt, which lies inside the record, so they have to go before drop frees
  // that memory.
  if (opt) standin::drop_actions(&opt->opt);
  drop(opt);
}

}  // namespace

namespace standin {

namespace {

// A record's address as the registry keeps it: disguised, so that a record
// its caller leaks is still unreachable to a leak checker.
std::uintptr_t key_of(const void *rec) { return ~reinterpret_cast<std::uintptr_t>(rec); }

// Never destroyed: records may still be freed while the process exits.
std::unordered_set<std::uintptr_t> &live_records() {
  static auto *live = new std::unordered_set<std::uintptr_t>;
  return *live;
}

// The records of the running calls, those of the innermost call last.
std::vector<const void *> &held_records() {
  static auto *held = new std::vector<const void *>;
  return *held;
}

}  // namespace

// An address given out again by the allocator can be registered again, because may_free struck it
// off when the earlier record went.
void records::note_made(const void *rec) { live_records().insert(key_of(rec)); }

// A true answer for a non-null record has already struck it off the registry, so the caller must
// go on and free it; asking twice about the same record fails the second time. The in-use test
// comes first, so a refused free leaves the record registered.
bool records::may_free(const char *fn, const void *rec) {
  if (!rec) return true;
  const auto &held = held_records();
  if (std::find(held.begin(), held.end(), rec) != held.end()) {
    set_error(value_error, "%s: the record is in use by a running call", fn);
    return false;
  }
  // erase returns how many keys it removed, so one step both tests for the record and removes it.
  if (live_records().erase(key_of(rec)) == 0) {
    set_error(value_error, "%s: no such record (freed already?)", fn);
    return false;
  }
  return true;
}

// base_ remembers how many records were held before this call, and the destructor cuts the list
// back to that. With 2 held and three pointers given, one of them null, the list grows to 4 and
// later shrinks to 2 again. Once ok is false, further freed records set no new error.
holding::holding(const char *fn, std::initializer_list<const void *> recs)
    : base_(held_records().size()) {
  auto &held = held_records();
  const auto &live = live_records();
  for (const void *rec : recs) {
    if (!rec) continue;
    if (ok && !live.count(key_of(rec))) {
      set_error(value_error, "%s: a record it was given has been freed", fn);
      ok = false;
    }
    // A freed record is pushed as well; that does no harm, since its address is only compared and
    // the destructor removes it with the rest.
    held.push_back(rec);
  }
}

// This works because calls nest: an inner holding must end before the outer one, or the resize
// would cut off records still in use.
holding::~holding() { held_records().resize(base_); }

void release_record(void *record, std::size_t size) {
  if (!record) return;
  // The arrays are found through the record's own memory, so they must be released before g_free.
  release_arrays(record, size);
  g_free(record);
}

void release_strings(zrv_sequence &seq) {
  release(seq.name);
  release(seq.source);
  release(seq.prottyp);
}

}  // namespace standin

struct zrv_libraries *standin::body::zrv_libraries_new(void *scriptobj) {
  auto *libs = make<zrv_libraries>(scriptobj);
  standin::seed_random(libs->rstat, default_seed);
  // When fill cannot get storage the record is still returned; residues::Table then answers from
  // the built-in table.
  standin::residues::fill(*libs);
  return libs;
}

void standin::body::zrv_libraries_free(struct zrv_libraries *libs) {
  drop(libs);
}

struct zrv_alignment *standin::body::zrv_alignment_new(void *scriptobj) {
  return make<zrv_alignment>(scriptobj);
}

void standin::body::zrv_alignment_free(struct zrv_alignment *aln) {
  if (!aln) return;
  // The sequences are reached through the alignment, so they go first. The null test above is
  // needed because the record is dereferenced here.
  standin::release_sequences(*aln);
  drop(aln);
}

struct zrv_model *standin::body::zrv_model_new(void *scriptobj) {
  auto *mdl = make<zrv_model>(scriptobj);
  // Both texts start as empty strings rather than null; zrv_model_free releases them.
  mdl->remark = g_string_new("");
  mdl->header = g_string_new("");
  return mdl;
}

void standin::body::zrv_model_free(struct zrv_model *mdl) {
  if (!mdl) return;
  release(mdl->remark);
  release(mdl->header);
  standin::release_strings(mdl->seq);
  // This gives up one reference only, so a table that someone else still refers to lives on.
  if (mdl->extra_data) g_hash_table_unref(mdl->extra_data);
  drop(mdl);
}

struct zrv_energy_data *standin::body::zrv_energy_data_new(void) {
  return make<zrv_energy_data>();
}

void standin::body::zrv_energy_data_free(struct zrv_energy_data *ene) {
  // The callbacks are dropped while the record still exists; drop then frees the record itself.
  standin::drop_energy_callbacks(ene);
  drop(ene);
}

struct zrv_io_data *standin::body::zrv_io_data_new(void) {
  return make<zrv_io_data>();
}

void standin::body::zrv_io_data_free(struct zrv_io_data *io) {
  if (!io) return;
  // g_strfreev frees the strings and the null-terminated list holding them, and accepts null. The
  // member is cleared so that drop does not meet a stale pointer.
  g_strfreev(io->atom_files_directory);
  io->atom_files_directory = nullptr;
  drop(io);
}

struct zrv_group_restraints *standin::body::zrv_group_restraints_new(void *scriptobj) {
  return make<zrv_group_restraints>(scriptobj);
}

void standin::body::zrv_group_restraints_free(struct zrv_group_restraints *gprsr) {
  drop(gprsr);
}

struct zrv_sequence_db *standin::body::zrv_sequence_db_new(void *scriptobj) {
  return make<zrv_sequence_db>(scriptobj);
}

void standin::body::zrv_sequence_db_free(struct zrv_sequence_db *sdb) {
  drop(sdb);
}

struct zrv_sequence_db_window *
standin::body::zrv_sequence_db_window_new(
                                          const struct zrv_sequence_db *) {
  // The database argument is not used: a window starts zeroed whatever database it is for.
  return make<zrv_sequence_db_window>();
}

void standin::body::zrv_sequence_db_window_free(struct zrv_sequence_db_window *wnd,
                                                const struct zrv_sequence_db *) {
  drop(wnd);
}

struct zrv_profile *standin::body::zrv_profile_new(void *scriptobj) {
  return make<zrv_profile>(scriptobj);
}

void standin::body::zrv_profile_free(struct zrv_profile *prf) {
  if (!prf) return;
  release(prf->rr_file);
  release(prf->filename);
  drop(prf);
}

struct zrv_pssmdbobj *standin::body::zrv_pssmdbobj_new(void *scriptobj) {
  return make<zrv_pssmdbobj>(scriptobj);
}

void standin::body::zrv_pssmdbobj_free(struct zrv_pssmdbobj *psm) {
  drop(psm);
}

struct zrv_density *standin::body::zrv_density_new(void *scriptobj) {
  return make<zrv_density>(scriptobj);
}

void standin::body::zrv_density_free(struct zrv_density *den) {
  drop(den);
}

struct zrv_saxsdata *standin::body::zrv_saxsdata_new(void) {
  return make<zrv_saxsdata>();
}

void standin::body::zrv_saxsdata_free(struct zrv_saxsdata *saxsd) {
  drop(saxsd);
}

struct zrv_md_optimizer *standin::body::zrv_md_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_md_optimizer>(scriptobj);
}

void standin::body::zrv_md_optimizer_free(struct zrv_md_optimizer *opt) {
  drop_optimizer(opt);
}

struct zrv_cg_optimizer *standin::body::zrv_cg_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_cg_optimizer>(scriptobj);
}

void standin::body::zrv_cg_optimizer_free(struct zrv_cg_optimizer *opt) {
  drop_optimizer(opt);
}

struct zrv_state_optimizer *standin::body::zrv_state_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_state_optimizer>(scriptobj);
}

void standin::body::zrv_state_optimizer_free(struct zrv_state_optimizer *opt) {
  drop_optimizer(opt);
}

struct zrv_qn_optimizer *standin::body::zrv_qn_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_qn_optimizer>(scriptobj);
}

void standin::body::zrv_qn_optimizer_free(struct zrv_qn_optimizer *opt) {
  drop_optimizer(opt);
}
