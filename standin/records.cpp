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

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// Seed of a fresh libraries record, so random numbers work at once.
constexpr int default_seed = -8123;

template <class T> T *make() { return standin::records::make<T>(); }

template <class T> T *make(void *scriptobj) {
  T *rec = make<T>();
  if (rec) rec->scriptobj = scriptobj;
  return rec;
}

template <class T> T *make_optimizer(void *scriptobj) {
  T *rec = make<T>();
  if (rec) rec->opt.scriptobj = scriptobj;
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

// Bytes of the slots of live records.
std::atomic<std::size_t> live_bytes{0};

namespace {

// The arenas: chunks of chunk_size bytes aligned to their size, each
// holding slots of one kind. A chunk's first page holds the states of its
// slots; the slots follow, each a whole number of pages.
constexpr std::size_t chunk_size = std::size_t(1) << 20;
constexpr std::size_t page = 4096;

// A slot's state in one word, so that holding and freeing race safely:
// live or not in the lowest bit, the holds of running calls above it. A
// zero state is a dead slot that no call holds, so that a chunk whose
// slots are all dead can give its state page back too.
constexpr unsigned long live_bit = 1, one_hold = 2;

struct slot_state {
  std::atomic<unsigned long> word;
  // What the made record's address is known by: a block of the heap made
  // with the record and freed with it, kept disguised, so that a record
  // its caller leaks shows to a leak checker as that block, lost.
  std::uintptr_t token;
};

constexpr std::size_t max_slots = page / sizeof(slot_state);

// A kind's slots: whole pages, as many as a chunk has room and states for.
std::size_t slot_size_of(const records::kind_info &kind) {
  return (kind.size + page - 1) / page * page;
}
std::size_t slots_of(const records::kind_info &kind) {
  return std::min(max_slots, (chunk_size - page) / slot_size_of(kind));
}

// What is known of a chunk, beside it: its page of states may be given back.
struct chunk {
  std::atomic<std::uintptr_t> base;  // 0: a free entry
  const records::kind_info *kind;
  std::uint32_t size;                // of a slot
  std::uint32_t room;                // for slots
  std::uint32_t used;                // slots handed out, never given back
  std::uint32_t dead;                // slots freed

  std::size_t slot_size() const { return size; }
  std::size_t slots() const { return room; }
  slot_state *state() const { return reinterpret_cast<slot_state *>(base.load()); }
  char *slot(std::size_t i) const {
    return reinterpret_cast<char *>(base.load()) + page + i * slot_size();
  }
};

// Every chunk by its number (address / chunk_size), open addressing;
// chunks are never unmapped, so entries are only ever added, and a lookup
// needs no lock. Room for 8 GiB of records.
constexpr std::size_t table_size = 1 << 13;
chunk chunk_table[table_size];

std::size_t home(std::uintptr_t base) {
  return std::size_t(((base / chunk_size) * 0x9E3779B97F4A7C15u) >> 51) & (table_size - 1);
}

chunk *chunk_of(const void *p) {
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(p) & ~(chunk_size - 1);
  for (std::size_t i = home(base), n = 0; n < table_size; i = (i + 1) & (table_size - 1), ++n) {
    const std::uintptr_t at = chunk_table[i].base.load(std::memory_order_acquire);
    if (at == base) return &chunk_table[i];
    if (at == 0) return nullptr;
  }
  return nullptr;
}

// Makes and frees take this lock; holds and lookups need none.
std::mutex &arena_lock() {
  static auto *m = new std::mutex;
  return *m;
}

// The chunk each kind makes its records in now.
struct current {
  const records::kind_info *kind;
  chunk *at;
};
std::vector<current> &currents() {
  static auto *v = new std::vector<current>;
  return *v;
}

extern "C" void __lsan_register_root_region(const void *, std::size_t) __attribute__((weak));

// A new chunk for kind, or NULL when the address space is exhausted (or
// the table full). Reserved with twice its size, then trimmed to its
// alignment.
chunk *new_chunk(const records::kind_info &kind) {
  if (slots_of(kind) == 0) return nullptr;
  void *raw = mmap(nullptr, 2 * chunk_size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t base = (start + chunk_size - 1) & ~(chunk_size - 1);
  if (base > start) munmap(raw, base - start);
  if (start + 2 * chunk_size > base + chunk_size)
    munmap(reinterpret_cast<void *>(base + chunk_size), start + 2 * chunk_size - base - chunk_size);
  std::size_t i = home(base), n = 0;
  for (; n < table_size && chunk_table[i].base.load(std::memory_order_relaxed); ++n)
    i = (i + 1) & (table_size - 1);
  if (n == table_size) {
    munmap(reinterpret_cast<void *>(base), chunk_size);
    return nullptr;
  }
  chunk &c = chunk_table[i];
  c.kind = &kind;
  c.size = std::uint32_t(slot_size_of(kind));
  c.room = std::uint32_t(slots_of(kind));
  // The records point to blocks of the heap: a leak checker scans them.
  if (__lsan_register_root_region) __lsan_register_root_region(reinterpret_cast<void *>(base), chunk_size);
  c.base.store(base, std::memory_order_release);
  return &c;
}

// The index of the slot p lies in (exactly at its start when `start`), or
// -1.
long slot_index(const chunk &c, const void *p, bool start) {
  const std::ptrdiff_t off = static_cast<const char *>(p) - c.slot(0);
  if (off < 0 || (start && std::size_t(off) % c.slot_size())) return -1;
  const std::size_t i = std::size_t(off) / c.slot_size();
  return i < c.slots() ? long(i) : -1;
}

// The state of the slot rec starts, when rec is a record of `kind` (or
// one whose member at offset 0 is of that kind); else NULL.
slot_state *slot_of(const void *rec, const records::kind_info &kind) {
  chunk *c = chunk_of(rec);
  if (!c || (c->kind != &kind && c->kind->member_at_0 != &kind)) return nullptr;
  const long i = slot_index(*c, rec, true);
  return i < 0 ? nullptr : &c->state()[i];
}

// The state of the slot p lies in, for a record reached through another;
// NULL when p lies in no chunk's slot.
slot_state *slot_around(const void *p, bool &in_arena) {
  chunk *c = chunk_of(p);
  in_arena = c != nullptr;
  if (!c) return nullptr;
  const long i = slot_index(*c, p, false);
  return i < 0 ? nullptr : &c->state()[i];
}

// Takes a hold on a live slot; false (taking none) when it is not live. A
// dead slot is only read, so that a given-back page of states stays so.
bool hold(slot_state *s) {
  if (!s || !(s->word.load(std::memory_order_acquire) & live_bit)) return false;
  if (s->word.fetch_add(one_hold, std::memory_order_acq_rel) & live_bit) return true;
  s->word.fetch_sub(one_hold, std::memory_order_acq_rel);
  return false;
}

}  // namespace

void *records::make(const kind_info &kind) {
  std::lock_guard lock(arena_lock());
  auto &all = currents();
  auto it = std::find_if(all.begin(), all.end(), [&](const current &c) { return c.kind == &kind; });
  if (it == all.end()) it = all.insert(all.end(), current{&kind, nullptr});
  if (!it->at || it->at->used == it->at->slots()) {
    chunk *c = new_chunk(kind);
    if (!c) return nullptr;
    it->at = c;
  }
  void *token = std::malloc(1);
  if (!token) return nullptr;
  chunk &c = *it->at;
  slot_state &s = c.state()[c.used];
  s.token = ~reinterpret_cast<std::uintptr_t>(token);
  s.word.store(live_bit, std::memory_order_release);
  live_bytes += c.slot_size();
  return c.slot(c.used++);
}

bool records::may_free(const char *fn, const void *rec, const kind_info &kind) {
  if (!rec) return true;
  slot_state *s = slot_of(rec, kind);
  unsigned long was = live_bit;
  // Only a live record that no call holds becomes dead.
  if (s && s->word.compare_exchange_strong(was, 0, std::memory_order_acq_rel)) {
    std::free(reinterpret_cast<void *>(~std::exchange(s->token, 0)));
    std::lock_guard lock(arena_lock());
    chunk &c = *chunk_of(rec);
    live_bytes -= c.slot_size();
    // Every slot used and dead: the states read as zeros, as they are.
    if (++c.dead == c.slots()) madvise(c.state(), page, MADV_DONTNEED);
    return true;
  }
  if (s && (was & live_bit))
    set_error(value_error, "%s: the record is in use by a running call", fn);
  else
    set_error(value_error, "%s: no such record (freed already?)", fn);
  return false;
}

holding::holding(const char *fn, bool report, std::initializer_list<records::given> recs) {
  for (const records::given &g : recs) {
    if (!g.rec) continue;
    bool in_arena = true;
    slot_state *s = g.kind ? slot_of(g.rec, *g.kind) : slot_around(g.rec, in_arena);
    if (!in_arena) continue;  // reached through another record, and not in one
    if (hold(s)) {
      held_[n_++] = s;
      continue;
    }
    if (ok && report) set_error(value_error, "%s: a record it was given has been freed", fn);
    ok = false;
  }
}

holding::~holding() {
  for (std::size_t i = 0; i < n_; ++i)
    static_cast<slot_state *>(held_[i])->word.fetch_sub(one_hold, std::memory_order_acq_rel);
}

namespace {

std::vector<void (*)(const void *)> &forgetters() {
  static auto *v = new std::vector<void (*)(const void *)>;
  return *v;
}

}  // namespace

void records::forget_with(void (*forget)(const void *rec)) { forgetters().push_back(forget); }

// A record of an arena leaves a tombstone: its pages read as zeros from
// now on, and hold no memory until written.
void release_record(void *record, std::size_t size) {
  if (!record) return;
  for (auto forget : forgetters()) forget(record);
  release_arrays(record, size);
  chunk *c = chunk_of(record);
  if (!c) return g_free(record);
  madvise(record, c->slot_size(), MADV_DONTNEED);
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

ZRVDEV_API size_t zrvdev_records_bytes(void) { return standin::live_bytes.load(); }

void standin::body::zrv_qn_optimizer_free(struct zrv_qn_optimizer *opt) {
  drop_optimizer(opt);
}
