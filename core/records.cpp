// Constructors and destructors of the records the module sees.
#include "callbacks.h"
#include "standin.h"
#include "zrv_density.h"
#include "zrv_model.h"
#include "zrv_alignment.h"
#include "zrv_profile.h"
#include "zrv_restraints.h"
#include "zrv_selection.h"
#include "zrv_startup.h"

namespace {

// Seed of a fresh libraries record, so random numbers work at once.
constexpr int default_seed = -8123;

// The result of enter is ignored: a constructor has no status to return, so a scripted failure
// still yields a record. g_new0 zeroes the memory, which makes all pointers and counts start
// empty, and aborts the program if memory runs out. The record must go back through g_free, as
// release_record does.
template <class T> T *make(const char *fn) {
  standin::enter(fn);
  return g_new0(T, 1);
}

// For records with `scriptobj` at the top level. The pointer is stored as given, with no reference
// taken here.
template <class T> T *make(const char *fn, void *scriptobj) {
  T *rec = make<T>(fn);
  rec->scriptobj = scriptobj;
  return rec;
}

// Optimisers keep `scriptobj` inside their embedded `opt`, so the two-argument make does not fit
// them.
template <class T> T *make_optimizer(const char *fn, void *scriptobj) {
  T *rec = make<T>(fn);
  rec->opt.scriptobj = scriptobj;
  return rec;
}

// char * members are malloc'd: the module's setters store malloc copies.
void release(char *&s) {
  // free accepts null, so an unset member needs no test. Resetting the pointer through the
  // reference makes a second release harmless.
  std::free(s);
  s = nullptr;
}

// TRUE frees the character data together with the GString. The test is needed because
// g_string_free does not accept NULL.
void release(GString *&s) {
  if (s) g_string_free(s, TRUE);
  s = nullptr;
}

// Takes the size from the static type, so it must be called with the record's real type and not a
// base or void pointer. sizeof does not evaluate `rec`, so null is fine here and release_record
// returns at once for it.
template <class T> void drop(T *rec) { standin::release_record(rec, sizeof *rec); }

// An optimiser releases its actions with itself.
template <class T> void drop_optimizer(T *opt) {
  // The actions hang off the embedded `opt`, so they must go while the record still exists. The
  // test keeps a null optimiser from being dereferenced; drop handles null itself.
  if (opt) standin::drop_actions(&opt->opt);
  drop(opt);
}

}  // namespace

namespace standin {

// `size` must be the full size of the allocation, since it bounds the search for array
// descriptors. That search reads the record, so it has to come before g_free.
void release_record(void *record, std::size_t size) {
  if (!record) return;
  release_arrays(record, size);
  g_free(record);
}

}  // namespace standin

ZRV_EXPORT struct zrv_libraries *zrv_libraries_new(void *scriptobj) {
  auto *libs = make<zrv_libraries>("zrv_libraries_new", scriptobj);
  // Needed because make leaves the random state all zero.
  standin::seed_random(libs->rstat, default_seed);
  return libs;
}

// The call is counted even when `libs` is null; drop then does nothing. The other destructors
// count first in the same way.
ZRV_EXPORT void zrv_libraries_free(struct zrv_libraries *libs) {
  standin::enter("zrv_libraries_free");
  drop(libs);
}

ZRV_EXPORT struct zrv_alignment *zrv_alignment_new(void *scriptobj) {
  return make<zrv_alignment>("zrv_alignment_new", scriptobj);
}

ZRV_EXPORT void zrv_alignment_free(struct zrv_alignment *aln) {
  standin::enter("zrv_alignment_free");
  drop(aln);
}

ZRV_EXPORT struct zrv_model *zrv_model_new(void *scriptobj) {
  auto *mdl = make<zrv_model>("zrv_model_new", scriptobj);
  // Both texts start as empty strings instead of NULL; the remaining string members stay NULL from
  // the zeroed allocation.
  mdl->remark = g_string_new("");
  mdl->header = g_string_new("");
  return mdl;
}

ZRV_EXPORT void zrv_model_free(struct zrv_model *mdl) {
  standin::enter("zrv_model_free");
  // Unlike the destructors that only call drop, this one reads members and so needs its own null
  // test.
  if (!mdl) return;
  // Strings are released one by one because drop frees only descriptor storage and the record;
  // after drop these pointers could no longer be reached.
  release(mdl->remark);
  release(mdl->header);
  release(mdl->seq.name);
  release(mdl->seq.source);
  release(mdl->seq.prottyp);
  // Gives up this record's reference only; the table lives on if something else still holds one.
  if (mdl->extra_data) g_hash_table_unref(mdl->extra_data);
  drop(mdl);
}

ZRV_EXPORT struct zrv_energy_data *zrv_energy_data_new(void) {
  return make<zrv_energy_data>("zrv_energy_data_new");
}

ZRV_EXPORT void zrv_energy_data_free(struct zrv_energy_data *ene) {
  standin::enter("zrv_energy_data_free");
  // Comes before drop, which frees the memory that `ene` points to.
  standin::drop_energy_callbacks(ene);
  drop(ene);
}

ZRV_EXPORT struct zrv_io_data *zrv_io_data_new(void) {
  return make<zrv_io_data>("zrv_io_data_new");
}

ZRV_EXPORT void zrv_io_data_free(struct zrv_io_data *io) {
  standin::enter("zrv_io_data_free");
  if (!io) return;
  // Frees each string and the NULL-terminated vector itself; a NULL vector is accepted.
  g_strfreev(io->atom_files_directory);
  io->atom_files_directory = nullptr;
  drop(io);
}

ZRV_EXPORT struct zrv_group_restraints *zrv_group_restraints_new(void *scriptobj) {
  return make<zrv_group_restraints>("zrv_group_restraints_new", scriptobj);
}

ZRV_EXPORT void zrv_group_restraints_free(struct zrv_group_restraints *gprsr) {
  standin::enter("zrv_group_restraints_free");
  drop(gprsr);
}

ZRV_EXPORT struct zrv_sequence_db *zrv_sequence_db_new(void *scriptobj) {
  return make<zrv_sequence_db>("zrv_sequence_db_new", scriptobj);
}

ZRV_EXPORT void zrv_sequence_db_free(struct zrv_sequence_db *sdb) {
  standin::enter("zrv_sequence_db_free");
  drop(sdb);
}

// The database argument is ignored here and in the matching free, so the window keeps no link to
// it.
ZRV_EXPORT struct zrv_sequence_db_window *
zrv_sequence_db_window_new(const struct zrv_sequence_db *) {
  return make<zrv_sequence_db_window>("zrv_sequence_db_window_new");
}

ZRV_EXPORT void zrv_sequence_db_window_free(struct zrv_sequence_db_window *wnd,
                                            const struct zrv_sequence_db *) {
  standin::enter("zrv_sequence_db_window_free");
  drop(wnd);
}

ZRV_EXPORT struct zrv_profile *zrv_profile_new(void *scriptobj) {
  return make<zrv_profile>("zrv_profile_new", scriptobj);
}

ZRV_EXPORT void zrv_profile_free(struct zrv_profile *prf) {
  standin::enter("zrv_profile_free");
  if (!prf) return;
  // Both members are malloc'd strings, so they take the char overload of release, and must go
  // before the record does.
  release(prf->rr_file);
  release(prf->filename);
  drop(prf);
}

ZRV_EXPORT struct zrv_pssmdbobj *zrv_pssmdbobj_new(void *scriptobj) {
  return make<zrv_pssmdbobj>("zrv_pssmdbobj_new", scriptobj);
}

ZRV_EXPORT void zrv_pssmdbobj_free(struct zrv_pssmdbobj *psm) {
  standin::enter("zrv_pssmdbobj_free");
  drop(psm);
}

ZRV_EXPORT struct zrv_density *zrv_density_new(void *scriptobj) {
  return make<zrv_density>("zrv_density_new", scriptobj);
}

ZRV_EXPORT void zrv_density_free(struct zrv_density *den) {
  standin::enter("zrv_density_free");
  drop(den);
}

ZRV_EXPORT struct zrv_saxsdata *zrv_saxsdata_new(void) {
  return make<zrv_saxsdata>("zrv_saxsdata_new");
}

ZRV_EXPORT void zrv_saxsdata_free(struct zrv_saxsdata *saxsd) {
  standin::enter("zrv_saxsdata_free");
  drop(saxsd);
}

// All four optimiser types are built by make_optimizer and must be freed through drop_optimizer;
// plain drop would leave their actions behind.
ZRV_EXPORT struct zrv_md_optimizer *zrv_md_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_md_optimizer>("zrv_md_optimizer_new", scriptobj);
}

ZRV_EXPORT void zrv_md_optimizer_free(struct zrv_md_optimizer *opt) {
  standin::enter("zrv_md_optimizer_free");
  drop_optimizer(opt);
}

ZRV_EXPORT struct zrv_cg_optimizer *zrv_cg_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_cg_optimizer>("zrv_cg_optimizer_new", scriptobj);
}

ZRV_EXPORT void zrv_cg_optimizer_free(struct zrv_cg_optimizer *opt) {
  standin::enter("zrv_cg_optimizer_free");
  drop_optimizer(opt);
}

ZRV_EXPORT struct zrv_state_optimizer *zrv_state_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_state_optimizer>("zrv_state_optimizer_new", scriptobj);
}

ZRV_EXPORT void zrv_state_optimizer_free(struct zrv_state_optimizer *opt) {
  standin::enter("zrv_state_optimizer_free");
  drop_optimizer(opt);
}

ZRV_EXPORT struct zrv_qn_optimizer *zrv_qn_optimizer_new(void *scriptobj) {
  return make_optimizer<zrv_qn_optimizer>("zrv_qn_optimizer_new", scriptobj);
}

ZRV_EXPORT void zrv_qn_optimizer_free(struct zrv_qn_optimizer *opt) {
  standin::enter("zrv_qn_optimizer_free");
  drop_optimizer(opt);
}
