// The records of an alignment's sequences. For each of its nseq sequences
// an alignment owns a sequence, a structure and an alignment sequence
// record; its arrays seq, struc and alnseq hold pointers to them, maxseq
// being their common extent. Appending a model fills a new set of records
// from the model's own sequence, atoms and the given codes.
#include <vector>

#include "alignment_data.h"
#include "standin.h"
#include "structure.h"
#include "zrv_alignment.h"
#include "zrvdev_arrays.h"

namespace {

using records = zrv_derv1_array zrv_alignment::*;
constexpr records all_records[] = {&zrv_alignment::seq, &zrv_alignment::struc,
                                   &zrv_alignment::alnseq};

// The pointer at slot i of a record array, or NULL past its extent.
void **slot(const zrv_derv1_array &arr, int i) {
  return static_cast<void **>(zrvdev_array_element(&arr, 1, sizeof(void *), i, 0, 0));
}

template <class T> T *record_at(const zrv_alignment *aln, records arr, int indx) {
  if (!aln || indx < 0 || indx >= aln->nseq) return nullptr;
  void **p = slot(aln->*arr, indx);
  return p ? static_cast<T *>(*p) : nullptr;
}

void free_sequence(void *p) {
  auto *seq = static_cast<zrv_sequence *>(p);
  if (!seq) return;
  standin::release_strings(*seq);
  standin::release_record(seq, sizeof *seq);
}

void free_structure(void *p) { standin::release_record(p, sizeof(zrv_structure)); }

void free_alnsequence(void *p) {
  auto *a = static_cast<zrv_alnsequence *>(p);
  if (!a) return;
  std::free(a->codes);
  std::free(a->atmfull);
  std::free(a->atom_files);
  for (char *s : a->mematmfull) std::free(s);
  standin::release_record(a, sizeof *a);
}

using release_fn = void (*)(void *);
constexpr release_fn releases[] = {free_sequence, free_structure, free_alnsequence};

// Room for n sets of records, keeping the pointers already held; false
// (and nothing lost) when the storage cannot be had.
bool reserve(zrv_alignment &aln, int n) {
  const int have = zrvdev_array_extent(&aln.seq, 0);
  if (n <= have) return true;
  const int room = std::max(n, have > G_MAXINT / 2 ? G_MAXINT : 2 * have);
  for (records arr : all_records) {
    std::vector<void *> kept;
    for (int i = 0; i < have; ++i) kept.push_back(*slot(aln.*arr, i));
    zrvdev_array_dimension(&(aln.*arr), 1, sizeof(void *), room, 0, 0);
    const bool grown = zrvdev_array_extent(&(aln.*arr), 0) == room;
    if (!grown) zrvdev_array_dimension(&(aln.*arr), 1, sizeof(void *), have, 0, 0);
    for (int i = 0; i < have; ++i) *slot(aln.*arr, i) = kept[i];
    if (!grown) return false;
  }
  aln.maxseq = room;
  return true;
}

// Frees the record in slot i of record array k, leaving the slot empty.
void release_slot(zrv_alignment &aln, int k, int i) {
  void **p = slot(aln.*all_records[k], i);
  releases[k](*p);
  *p = nullptr;
}

}  // namespace

namespace standin {

void release_sequences(zrv_alignment &aln) {
  for (int k = 0; k < 3; ++k)
    for (int i = 0, n = zrvdev_array_extent(&(aln.*all_records[k]), 0); i < n; ++i)
      release_slot(aln, k, i);
}

namespace alignments {

Entry entry(const zrv_alignment &aln, int i) {
  return {record_at<zrv_sequence>(&aln, &zrv_alignment::seq, i),
          record_at<zrv_structure>(&aln, &zrv_alignment::struc, i),
          record_at<zrv_alnsequence>(&aln, &zrv_alignment::alnseq, i)};
}

std::optional<Entry> add_entry(zrv_alignment &aln) {
  if (aln.nseq < 0 || aln.nseq == G_MAXINT || !reserve(aln, aln.nseq + 1)) return std::nullopt;
  const int i = aln.nseq;
  // A slot left over from before a clear holds records of an old sequence.
  for (int k = 0; k < 3; ++k) release_slot(aln, k, i);
  Entry e = {g_new0(zrv_sequence, 1), g_new0(zrv_structure, 1), g_new0(zrv_alnsequence, 1)};
  *slot(aln.seq, i) = e.seq;
  *slot(aln.struc, i) = e.struc;
  *slot(aln.alnseq, i) = e.alnseq;
  aln.nseq = i + 1;
  return e;
}

}  // namespace alignments

}  // namespace standin

struct zrv_sequence *standin::body::zrv_alignment_sequence_get(const struct zrv_alignment *aln,
                                                           int indx) {
  return record_at<zrv_sequence>(aln, &zrv_alignment::seq, indx);
}

struct zrv_structure *standin::body::zrv_alignment_structure_get(const struct zrv_alignment *aln,
                                                             int indx) {
  return record_at<zrv_structure>(aln, &zrv_alignment::struc, indx);
}

struct zrv_alnsequence *standin::body::zrv_alignment_alnsequence_get(
    const struct zrv_alignment *aln, int indx) {
  return record_at<zrv_alnsequence>(aln, &zrv_alignment::alnseq, indx);
}

// The new sequence takes the model's names, resolution, R factor, residues
// and chains, and its structure the model's atoms; its residues take the
// first positions, without gaps.
void standin::body::zrv_alignment_append_model(struct zrv_alignment *aln, struct zrv_model *mdl,
                                           const struct zrv_libraries *,
                                           const char *atom_files, const char *align_codes) {
  if (!aln || !mdl) return;
  auto rows = standin::alignments::rows(*aln);
  auto e = standin::alignments::add_entry(*aln);
  if (!e) return;
  e->seq->name = standin::dup(mdl->seq.name);
  e->seq->source = standin::dup(mdl->seq.source);
  e->seq->prottyp = standin::dup(mdl->seq.prottyp);
  e->seq->resol = mdl->seq.resol;
  e->seq->rfactr = mdl->seq.rfactr;
  e->alnseq->codes = standin::dup(align_codes);
  e->alnseq->atom_files = standin::dup(atom_files);
  // Without room for its residues the sequence stays empty.
  if (standin::structure::copy_residues(*e->seq, mdl->seq))
    standin::structure::copy(e->struc->cd, mdl->cd);
  standin::alignments::Row row(std::size_t(std::max(e->seq->nres, 0)));
  for (std::size_t r = 0; r < row.size(); ++r) row[r] = int(r);
  rows.push_back(std::move(row));
  standin::alignments::store(*aln, std::move(rows));
}
