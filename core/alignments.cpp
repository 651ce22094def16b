// Alignments and the alignment algorithms. The stand-in keeps no sequences:
// an alignment holds only its counts, so the functions that would read,
// edit or align sequences do nothing beyond refusing a missing record.
#include "callbacks.h"
#include "standin.h"
#include "zrv_align.h"
#include "zrv_alignment.h"

namespace {

// A missing alignment is the caller's error.
void need_alignment(const char *fn, const zrv_alignment *aln, int *ierr) {
  // The braced list pairs each record with the word to report it by, and fn makes the error name
  // the public function. What missing answers goes to status as its failed flag, so a NULL aln
  // becomes the caller's error.
  standin::status(ierr, standin::missing(fn, {{aln, "alignment"}}));
}

}  // namespace

// Lifecycle and comments

void standin::body::zrv_alignment_clear(struct zrv_alignment *aln) {
  // There is no ierr to report through here, so a NULL record is passed over without an error.
  if (!aln) return;
  // Only the counts are reset. maxcomment keeps its value, so zrv_alignment_ncomment_set accepts
  // the same range after a clear as before it.
  aln->nseq = 0;
  aln->naln = 0;
  aln->ncomment = 0;
}

// The comment column has room for maxcomment entries; a count beyond it
// would promise comments that have no storage.
void standin::body::zrv_alignment_ncomment_set(struct zrv_alignment *aln, int val) {
  // With maxcomment 10, a val of 0 to 10 is stored, while 11 or -1 leaves the old count standing.
  // The refusal is silent, so a caller who must know has to read ncomment back.
  if (aln && val >= 0 && val <= aln->maxcomment) aln->ncomment = val;
}

// Reading, writing, describing and appending

void standin::body::zrv_alignment_read(struct zrv_alignment *aln, const struct zrv_io_data *,
                                       const struct zrv_libraries *, const char *, int, int,
                                       const char *, int, int, struct zrv_file *, gboolean,
                                       const char *, int *out_n, gboolean, int *ierr) {
  // The count is optional, and it is zeroed before the alignment is checked, so a caller who
  // passes out_n reads 0 on failure as well as on success.
  if (out_n) *out_n = 0;
  need_alignment("zrv_alignment_read", aln, ierr);
}

// Nothing is taken from the file, whose position stays as it was, so a loop that reads until the
// count is 0 ends on its first call.
void standin::body::zrv_alignment_read_one(struct zrv_alignment *aln, struct zrv_file *,
                                           const struct zrv_io_data *, const struct zrv_libraries *,
                                           gboolean, const char *, gboolean, int *out_n,
                                           int *ierr) {
  if (out_n) *out_n = 0;
  need_alignment("zrv_alignment_read_one", aln, ierr);
}

// Nothing reaches the file. Success says only that aln was given; the file, the libraries and the
// strings are not looked at.
void standin::body::zrv_alignment_write(struct zrv_alignment *aln, const struct zrv_libraries *,
                                        struct zrv_file *, const char *, const char *, int,
                                        gboolean, int *ierr) {
  need_alignment("zrv_alignment_write", aln, ierr);
}

void standin::body::zrv_alignment_describe(struct zrv_alignment *aln, const struct zrv_io_data *,
                                           struct zrv_libraries *, int *ierr) {
  need_alignment("zrv_alignment_describe", aln, ierr);
}

// nseq and naln stay as they were even on success, so code that appends and then indexes the new
// sequence can't rely on the count having grown.
void standin::body::zrv_alignment_append_sequence(struct zrv_alignment *aln, const char *,
                                                  const struct zrv_libraries *, int *ierr) {
  need_alignment("zrv_alignment_append_sequence", aln, ierr);
}

// Sequences, residues and gaps

void standin::body::zrv_alnsequence_check_model(const struct zrv_alignment *aln, int,
                                                const struct zrv_model *,
                                                const struct zrv_libraries *, int *ierr) {
  // need_alignment takes a const pointer, which lets it serve functions with a const alignment
  // like this one as well as those that may edit theirs. The model is not part of the check.
  need_alignment("zrv_alnsequence_check_model", aln, ierr);
}

void standin::body::zrv_alignment_edit(struct zrv_alignment *aln, const struct zrv_io_data *,
                                       const struct zrv_libraries *, int, const char *, int, int,
                                       const char *, int, int, int, gboolean, int **,
                                       int *out_arr_len, int *ierr) {
  // The int ** array argument is never written, so this zero length is what keeps a caller from
  // reading elements through it.
  if (out_arr_len) *out_arr_len = 0;
  need_alignment("zrv_alignment_edit", aln, ierr);
}

// Structures of an alignment's sequences

void standin::body::zrv_alnstructure_read(struct zrv_alignment *aln, int,
                                          const struct zrv_io_data *, struct zrv_libraries *,
                                          int *ierr) {
  need_alignment("zrv_alnstructure_read", aln, ierr);
}

// aln comes second here, after the file, and is still the one argument checked. The function
// passes its own name, so its errors can be told from those of zrv_alnstructure_read.
void standin::body::zrv_alnstructure_read_pdb(struct zrv_file *, struct zrv_alignment *aln, int,
                                              const struct zrv_io_data *, struct zrv_libraries *,
                                              int *ierr) {
  need_alignment("zrv_alnstructure_read_pdb", aln, ierr);
}

void standin::body::zrv_alignment_check_structures(struct zrv_alignment *aln,
                                                   const struct zrv_io_data *,
                                                   struct zrv_libraries *, float, int *out_n,
                                                   int *ierr) {
  // The count is 0 whatever the alignment, since no structures are kept to check, and *out_n is
  // written even when aln is NULL.
  if (out_n) *out_n = 0;
  need_alignment("zrv_alignment_check_structures", aln, ierr);
}

void standin::body::zrv_alignment_check_seqstruc(struct zrv_alignment *aln,
                                                 const struct zrv_io_data *, struct zrv_libraries *,
                                                 float, int *out_n, int *ierr) {
  if (out_n) *out_n = 0;
  need_alignment("zrv_alignment_check_seqstruc", aln, ierr);
}

// Aligners and consensus

void standin::body::zrv_align(struct zrv_alignment *aln, const struct zrv_libraries *, int,
                              gboolean, float, const float *, gboolean, gboolean, int, float,
                              gboolean, float, const char *, const char *, const char *,
                              const char *, const char *, int, int, float, int *ierr) {
  need_alignment("zrv_align", aln, ierr);
}

// The parameters stay unnamed because the body uses none but aln and ierr. Their order and types
// still have to match the declaration, or this would no longer define the declared function.
void standin::body::zrv_align2d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                struct zrv_libraries *, int, int, const char *, const char *, int,
                                int, gboolean, float, const float *, const float *, int, gboolean,
                                const float *, gboolean, gboolean, const char *, const char *, int,
                                float, gboolean, const char *, gboolean, const char *, gboolean,
                                float, const char *, float, int *ierr) {
  need_alignment("zrv_align2d", aln, ierr);
}

void standin::body::zrv_align3d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                struct zrv_libraries *, int, int, gboolean, float, const float *,
                                gboolean, const char *, gboolean, const char *, gboolean,
                                int *ierr) {
  need_alignment("zrv_align3d", aln, ierr);
}

void standin::body::zrv_malign(struct zrv_alignment *aln, const struct zrv_libraries *,
                               const char *, int, gboolean, float, int, int, const float *,
                               int *ierr) {
  // No gap is placed and no count changes, so naln after the call is the value the caller had
  // before it.
  need_alignment("zrv_malign", aln, ierr);
}

void standin::body::zrv_malign3d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                 struct zrv_libraries *, int, int, gboolean, float, const float *,
                                 gboolean, const char *, const char *, gboolean, gboolean, gboolean,
                                 const char *, int, int *ierr) {
  need_alignment("zrv_malign3d", aln, ierr);
}

void standin::body::zrv_salign(struct zrv_alignment *aln, const struct zrv_io_data *,
                               struct zrv_libraries *, const char *, gboolean, int, int, float,
                               const float *, const float *, const float *, const float *, float,
                               gboolean, int, gboolean, gboolean, int, int, const char *, gboolean,
                               gboolean, const char *, const char *, gboolean, float, const float *,
                               gboolean, const char *, const char *, const char *, const char *,
                               int, const char *, float *out_value1, gboolean, const char *,
                               const char *, const char *, float, gboolean, float, int, gboolean,
                               gboolean, const char *, const char *, gboolean, gboolean, gboolean,
                               gboolean, const char *, int, float, gboolean, gboolean, float, float,
                               float *out_value2, int, float, float, int *ierr) {
  // The two results are optional on their own: a caller may pass either, both or neither. Both are
  // set before the check, so neither is left holding an old value if aln is missing.
  if (out_value1) *out_value1 = 0;
  if (out_value2) *out_value2 = 0;
  need_alignment("zrv_salign", aln, ierr);
}

void standin::body::zrv_alignment_consensus(struct zrv_alignment *aln, const struct zrv_libraries *,
                                            int, const float *, gboolean, gboolean, gboolean,
                                            const char *, const char *, const char *, float,
                                            int *ierr) {
  need_alignment("zrv_alignment_consensus", aln, ierr);
}

// Comparisons, matching and tables

void standin::body::zrv_compare_structures(struct zrv_alignment *aln,
                                           const struct zrv_energy_data *edat,
                                           const struct zrv_io_data *, struct zrv_libraries *, int,
                                           gboolean, const char *, const char *, const char *,
                                           gboolean, gboolean, const float *, const char *,
                                           int *ierr) {
  // A similarity function that raised fails the call with its exception.
  if (!standin::consult_similarity(aln, edat)) return status(ierr, true);
  // Reached only when the similarity functions raised nothing. The order matters: the early return
  // keeps this check from replacing the callback's exception with an error about aln, and it means
  // consult_similarity is handed aln before anything here has tested it for NULL.
  need_alignment("zrv_compare_structures", aln, ierr);
}

void standin::body::zrv_compare_sequences(const struct zrv_alignment *aln, struct zrv_model *,
                                          const struct zrv_libraries *, const char *, const char *,
                                          const char *, int, int *ierr) {
  need_alignment("zrv_compare_sequences", aln, ierr);
}

// missing is called directly because need_alignment knows only one record. Each pointer carries
// its own word, so the error can say which of the two was absent; the same alignment given twice
// passes.
void standin::body::zrv_alignment_compare_with(const struct zrv_alignment *aln,
                                               const struct zrv_alignment *aln2, float *out_value,
                                               int *ierr) {
  // The result is 0 for any pair, equal alignments included, so it can't be used to tell two
  // alignments apart.
  if (out_value) *out_value = 0;
  status(ierr, missing("zrv_alignment_compare_with",
                       {{aln, "alignment"}, {aln2, "second alignment"}}));
}

void standin::body::zrv_segment_matching(struct zrv_alignment *aln, const struct zrv_libraries *,
                                         const char *, const char *, int, const int *, int,
                                         const int *, int, const int *, int, const int *, int,
                                         float, int, const char *, const char *, const char *,
                                         int *ierr) {
  // The int pointers are never followed, so the numbers beside them don't matter and NULL is
  // accepted for them.
  need_alignment("zrv_segment_matching", aln, ierr);
}

void standin::body::zrv_id_table(const struct zrv_alignment *aln, const char *, int *ierr) {
  need_alignment("zrv_id_table", aln, ierr);
}
