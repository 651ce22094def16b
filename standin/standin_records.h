// The records the stand-in makes, holds and frees.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "zrv_types.h"

namespace standin {

// The records the _new functions made and no _free has freed yet, and
// those the running calls hold.  A record is held by every call it is
// given to while that call runs (its callbacks may run the caller's code),
// and cannot be freed before the call returns, whichever thread frees it;
// nor can a record be freed twice, or as another kind.  Either attempt is
// refused with the free function's value error, so that a caller's
// lifetime mistake shows as an error, not as memory corruption.
//
// Records live in page-aligned slots of arenas, one per kind, and no slot
// is ever used twice: a stale handle can only ever name its own record.  A
// freed record's slot stays a tombstone whose pages go back to the system:
// it reads as zeros (counts 0, pointers NULL, empty strings and
// descriptors) and costs address space, not memory.
namespace records {

// What kind of record a slot holds; one per record type.
struct kind_info {
  std::size_t size;
  const kind_info *member_at_0;  // a record type embedded at offset 0, or NULL
};

template <class T> const kind_info &kind_of();

// The record embedded at offset 0 of a T: the optimisers' zrv_optimizer.
template <class T> const kind_info *member_at_0() {
  if constexpr (requires(T t) { t.opt; }) {
    static_assert(std::is_same_v<decltype(T::opt), zrv_optimizer> && offsetof(T, opt) == 0);
    return &kind_of<zrv_optimizer>();
  } else {
    return nullptr;
  }
}

template <class T> const kind_info &kind_of() {
  static const kind_info kind{sizeof(T), member_at_0<T>()};
  return kind;
}

// A zeroed record of `kind` in a slot of its own, known as made from now
// on; NULL when no address space is left.
void *make(const kind_info &kind);
template <class T> T *make() { return static_cast<T *>(make(kind_of<T>())); }

// Whether fn may free rec (NULL may always be "freed") as a record of
// `kind`; otherwise fn's value error is pending.  A record that may be
// freed is dead from now on: calls given it are refused.
bool may_free(const char *fn, const void *rec, const kind_info &kind);
template <class T> bool may_free(const char *fn, const T *rec) {
  return may_free(fn, rec, kind_of<std::remove_const_t<T>>());
}

// A record a call is given: of a kind, or (kind NULL) a record reached
// through another, which is held as the record it lies in when it lies in
// one.
struct given {
  const void *rec;
  const kind_info *kind;
};
template <class T> given record(const T *rec) {
  return {rec, &kind_of<std::remove_const_t<T>>()};
}
inline given within(const void *rec) { return {rec, nullptr}; }

// Side data that sources keep by a record's address is forgotten when the
// record is freed: no address is used twice, so what is not forgotten
// would stay for good.  Table is a function returning the map; the result
// is for a namespace-scope constant, which registers it once.
void forget_with(void (*forget)(const void *rec));
template <auto &Table> bool side_table() {
  forget_with([](const void *rec) {
    auto &t = Table();
    t.erase(static_cast<typename std::remove_reference_t<decltype(t)>::key_type>(rec));
  });
  return true;
}

}  // namespace records

// Holds a call's records while it lives.  ok is false when one of them is
// no live record (freed already, or one that was never made); then, where
// the call can report it, fn's value error is pending.  The holds are the
// call's own, on its thread's stack: a call returning lets go of nothing
// another call holds.
class holding {
 public:
  // The most records a core function is given (each entry checks).
  static constexpr std::size_t most = 8;

  holding(const char *fn, bool report, std::initializer_list<records::given> recs);
  ~holding();
  holding(const holding &) = delete;
  holding &operator=(const holding &) = delete;

  bool ok = true;

 private:
  std::array<void *, most> held_;
  std::size_t n_ = 0;
};

// Releases the storage behind the array descriptors embedded anywhere in
// a record of `size` bytes. The one place where descriptor storage is
// freed, so that records need not know which descriptors hold any.
void release_arrays(void *record, std::size_t size);

// Frees a record, after its owner has released its strings: descriptor
// storage first, then the record itself (a record a _new function made
// becomes a tombstone).
void release_record(void *record, std::size_t size);

// Frees the strings a sequence record owns (malloc'd), leaving them NULL.
void release_strings(zrv_sequence &seq);

// Frees the records an alignment holds for its sequences.
void release_sequences(zrv_alignment &aln);

}  // namespace standin
