// Alignments and the alignment algorithms: comments, codes, sequences and
// their chains, appending sequences, the aligners, descriptions and
// comparisons. The functions that edit alignments or structures, and the
// aligners of structures, do nothing beyond refusing a missing record.
#include <cmath>

#include "aligner.h"
#include "alignment_data.h"
#include "callbacks.h"
#include "columns.h"
#include "geometry.h"
#include "residues.h"
#include "standin.h"
#include "structure.h"
#include "zrv_align.h"
#include "zrv_alignment.h"
#include "zrv_startup.h"

namespace {

using enum standin::error_code;
namespace aln_ = standin::alignments;
namespace col = standin::columns;
namespace st = standin::structure;

// An alignment keeps at most this many comments.
constexpr int max_comments = 1 << 16;

// Maps an absent column entry to NULL for the getters below. A string_view need not end in a zero
// byte, so a present entry goes through intern to become a C string instead of being handed out as
// a bare data pointer.
const char *kept_text(std::optional<std::string_view> text) {
  return text ? standin::intern(*text) : nullptr;
}

// A missing alignment is the caller's error.
void need_alignment(const char *fn, const zrv_alignment *aln, int *ierr) {
  // Both outcomes go through status, so this helper can be the whole body of a function that only
  // needs the alignment to be there.
  standin::status(ierr, standin::missing(fn, {{aln, "alignment"}}));
}

}  // namespace

// Lifecycle and comments

void standin::body::zrv_alignment_clear(struct zrv_alignment *aln) {
  if (aln) aln_::clear(*aln);
}

const char *standin::body::zrv_alignment_comment_get(const struct zrv_alignment *aln, int indx) {
  // The index is tested against ncomment, the count in use, and not against the extent of the
  // column. An index that passes can still give NULL when the column has no text for it.
  if (!aln || indx < 0 || indx >= aln->ncomment) return nullptr;
  return kept_text(col::text(aln->comment, indx));
}

// The column widens to hold a longer comment; an index past ncomment is
// ignored.
void standin::body::zrv_alignment_comment_set(struct zrv_alignment *aln, int indx,
                                              const char *val) {
  // NULL is stored as an empty comment. This blanks an entry but never removes one, since ncomment
  // is not changed here.
  if (aln && indx >= 0 && indx < aln->ncomment)
    col::set_text(aln->comment, indx, val ? val : "", true);
}

// Keeps the first val comments, adding empty ones up to val.
void standin::body::zrv_alignment_ncomment_set(struct zrv_alignment *aln, int val) {
  // A count outside 0 to 65536 (the limit itself is allowed) leaves the comments as they are,
  // without an error. The test for negative values must come before the resize, where the cast to
  // size_t would turn -1 into a huge size.
  if (!aln || val < 0 || val > max_comments) return;
  // The comments are copied out, resized as a plain vector and written back as a whole. With three
  // comments, a val of 5 adds two empty ones at the end and a val of 1 drops the last two.
  auto all = aln_::comments(*aln);
  all.resize(std::size_t(val));
  aln_::set_comments(*aln, all);
}

// The first sequence whose code is `code`, or -1.
int standin::body::zrv_alignment_find_code(const struct zrv_alignment *aln, const char *code) {
  if (!aln || !code) return -1;
  for (int i = 0; i < aln->nseq; ++i) {
    // A sequence appended from text has no code, so codes can be NULL here and must be tested
    // before strcmp, which needs two real strings.
    const zrv_alnsequence *a = aln_::entry(*aln, i).alnseq;
    // The match is exact, with case and blanks counting. When several sequences share a code, the
    // one with the lowest index wins.
    if (a && a->codes && std::strcmp(a->codes, code) == 0) return i;
  }
  return -1;
}

// Reading, writing, describing and appending

// Logs each sequence and, for each pair, its aligned positions and their
// identity.
void standin::body::zrv_alignment_describe(struct zrv_alignment *aln, const struct zrv_io_data *,
                                           struct zrv_libraries *, int *ierr) {
  if (missing("zrv_alignment_describe", {{aln, "alignment"}})) return status(ierr, true);
  // One buffer serves each line in turn. snprintf writes at most 255 characters and a terminator,
  // so a line made longer by a very long code is cut there.
  char line[256];
  std::snprintf(line, sizeof line, "Alignment of %d sequences, %d positions\n", aln->nseq,
                aln->naln);
  std::string text = line;
  for (int i = 0; i < aln->nseq; ++i) {
    const auto e = aln_::entry(*aln, i);
    // A missing code prints as an empty field, because %s must not be given NULL. The width of 20
    // pads short codes but does not shorten long ones.
    std::snprintf(line, sizeof line, "  %d %-20s %6d residues %4d chains %6d atoms\n", i,
                  e.alnseq->codes ? e.alnseq->codes : "", e.seq->nres, e.seq->nseg,
                  e.struc->cd.natm);
    text += line;
  }
  // Starting j at i + 1 lists each unordered pair once and no sequence against itself: four
  // sequences give 4 x 3 / 2 = 6 lines.
  for (int i = 0; i < aln->nseq; ++i)
    for (int j = i + 1; j < aln->nseq; ++j) {
      const auto id = standin::aligner::identity(*aln, i, j);
      std::snprintf(line, sizeof line, "  %d-%d: %d aligned positions, %.1f%% identical\n", i, j,
                    id.aligned, id.percent);
      text += line;
    }
  // The description goes to the log in a single call once all of it is built. Here status is
  // called only when that write fails, so on success *ierr is not touched.
  if (!standin::write_log(text.c_str())) status(ierr, true);
}

// newseq holds residue codes, '-' for a gap and '/' for a chain break, as
// an entry of a PIR file does; the new sequence has no code.
void standin::body::zrv_alignment_append_sequence(struct zrv_alignment *aln, const char *newseq,
                                                  const struct zrv_libraries *libs, int *ierr) {
  // Inside a member of standin::body, __func__ is the bare function name, the same form as the
  // names written out as strings elsewhere.
  const char *fn = __func__;
  if (missing(fn, {{aln, "alignment"}, {newseq, "sequence"}})) return status(ierr, true);
  const standin::residues::Table table(libs);
  // types collects the residue types in order and first the index of each chain's first residue.
  // The first chain is entered in advance at residue 0, so only later chains are added in the
  // loop.
  std::vector<int> types, first = {0};
  aln_::Row row;
  bool pending_break = false;
  // An asterisk ends the sequence as the terminator does, and whatever follows it is ignored.
  for (const char *p = newseq; *p && *p != '*'; ++p) {
    const char c = *p;
    // Whitespace, line breaks included, takes no alignment position. The cast is needed because
    // isspace is undefined for negative values, which a plain char may hold.
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (c == '-' || c == '/') {
      // A chain break takes up a position just as a gap does, so "AC/DE" fills five positions with
      // four residues.
      row.push_back(-1);
      // The break is remembered across the gaps that follow it and takes effect at the next
      // residue. Several breaks in a row, as in "A//-C", therefore start one new chain and not
      // several empty ones.
      pending_break = pending_break || c == '/';
      continue;
    }
    // A residue type of 0 means that the table does not know the code. The error returns before
    // the alignment has been changed, since rows and records are only touched after the whole text
    // has been read.
    const int restyp = table.from_code(std::string_view(p, 1));
    if (!restyp) {
      set_error(value_error, "%s: unknown residue code '%c'", fn, c);
      return status(ierr, true);
    }
    // The new chain starts at the residue about to be added, whose index is the current size of
    // types. A break before the first residue is dropped, since chain 0 already starts there, and
    // one after the last residue never gets here.
    if (pending_break && !types.empty()) first.push_back(int(types.size()));
    pending_break = false;
    // The index must be taken before types grows, so that the row holds the number of this residue
    // and not of the next one.
    row.push_back(int(types.size()));
    types.push_back(restyp);
  }
  // Without residues there are no chains either, so the entry made in advance is taken back and
  // nseg becomes 0.
  if (types.empty()) first.clear();
  std::vector<int> last;
  // Each chain ends one residue before the next one starts, and the last chain ends at the last
  // residue. For "AC/DE-F", first is {0, 2}, last becomes {1, 4} and the row is {0, 1, -1, 2, 3,
  // -1, 4}.
  for (std::size_t k = 1; k < first.size(); ++k) last.push_back(first[k] - 1);
  if (!types.empty()) last.push_back(int(types.size()) - 1);
  // The existing rows must be read before add_entry raises nseq. Read afterwards, they would
  // already include a row for the new sequence, and the push_back below would add one row too
  // many.
  auto rows = aln_::rows(*aln);
  auto e = aln_::add_entry(*aln);
  // The chain stops at the first failure, and testing e first keeps the later terms from reaching
  // into an empty optional.
  bool ok = e && col::assign(e->seq->irestyp, types) && col::assign(e->seq->iress1, first) &&
            col::assign(e->seq->iress2, last) &&
            col::resize_text(e->seq->segid, int(first.size()), st::segid_width);
  if (ok) {
    // The counts are set only after all the columns have been filled, so they do not promise
    // residues or chains that the columns lack.
    e->seq->nres = e->seq->maxres = int(types.size());
    e->seq->nseg = e->seq->maxseg = int(first.size());
    e->seq->resol = e->seq->rfactr = -1.0f;
    // The new row may be longer or shorter than the others, as store pads them all with gaps to
    // the longest.
    rows.push_back(std::move(row));
    ok = aln_::store(*aln, std::move(rows));
  }
  if (!ok) {
    set_error(memory_error, "%s: no memory for the sequence", fn);
    status(ierr, true);
  }
}

// Sequences, residues and gaps

gboolean standin::body::zrv_alnsequence_has_structure(struct zrv_alignment *aln, int iseq) {
  // entry gives NULL records for an index outside the alignment, so iseq needs no range test of
  // its own and such a sequence counts as having no structure.
  const zrv_structure *s = aln ? aln_::entry(*aln, iseq).struc : nullptr;
  return s && s->cd.natm > 0 ? TRUE : FALSE;
}


void standin::body::zrv_alnsequence_check_model(const struct zrv_alignment *aln, int,
                                                const struct zrv_model *,
                                                const struct zrv_libraries *, int *ierr) {
  // Neither the sequence index nor the model is looked at, so a missing model is not refused here.
  need_alignment("zrv_alnsequence_check_model", aln, ierr);
}

void standin::body::zrv_alignment_edit(struct zrv_alignment *aln, const struct zrv_io_data *,
                                       const struct zrv_libraries *, int, const char *, int, int,
                                       const char *, int, int, int, gboolean, int **,
                                       int *out_arr_len, int *ierr) {
  // The length is cleared before the check, so the caller finds 0 on success and on error alike.
  // The array pointer itself is not written, and the length is what tells the caller that there is
  // nothing to read.
  if (out_arr_len) *out_arr_len = 0;
  need_alignment("zrv_alignment_edit", aln, ierr);
}

// Structures of an alignment's sequences

void standin::body::zrv_alnstructure_read(struct zrv_alignment *aln, int,
                                          const struct zrv_io_data *, struct zrv_libraries *,
                                          int *ierr) {
  // The sequence index is not examined, so one outside the alignment is not an error here.
  need_alignment("zrv_alnstructure_read", aln, ierr);
}

void standin::body::zrv_alnstructure_read_pdb(struct zrv_file *, struct zrv_alignment *aln, int,
                                              const struct zrv_io_data *, struct zrv_libraries *,
                                              int *ierr) {
  need_alignment("zrv_alnstructure_read_pdb", aln, ierr);
}

void standin::body::zrv_alignment_check_structures(struct zrv_alignment *aln,
                                                   const struct zrv_io_data *,
                                                   struct zrv_libraries *, float, int *out_n,
                                                   int *ierr) {
  // The count is set before the check, so it reads 0 whether or not the alignment is missing.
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

namespace {

// The sequences [from, to).
std::vector<int> span_of(int from, int to) {
  // The upper end is left out, so adjoining spans such as [0, 3) and [3, 5) share no sequence, and
  // equal ends give an empty span.
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

// Neither may be negative (the stand-in's aligner uses neither).
bool band_and_overhang(const char *fn, int off_diagonal, int overhang) {
  if (off_diagonal >= 0 && overhang >= 0) return true;
  standin::set_error(value_error, "%s: off_diagonal (%d) and overhang (%d) must not be negative",
                     fn, off_diagonal, overhang);
  return false;
}

// The checks and the two groups of zrv_align and zrv_align2d: with
// align_what "BLOCK" the first align_block sequences (at least one) are
// aligned with the others, with "LAST" all but the last with the last.
bool aligned_groups(const char *fn, const zrv_alignment *aln, const char *align_what,
                    int align_block, int off_diagonal, int overhang, std::vector<int> &first,
                    std::vector<int> &second) {
  // The order matters: has_sequences takes a reference, so the alignment must be known to exist
  // before *aln is formed. Requiring two sequences is what lets both groups below have a member.
  if (standin::missing(fn, {{aln, "alignment"}}) || !aln_::has_sequences(fn, *aln, 2))
    return false;
  // choice gives the index of the match in this list, and the split below relies on it: 0 is BLOCK
  // and 1 is LAST. Reordering the names would change which sequences are grouped.
  const int which = standin::choice(align_what, std::array{"BLOCK", "LAST"});
  if (which < 0) {
    standin::set_error(value_error, "%s: unknown align_what '%s' (not BLOCK or LAST)", fn,
                       align_what ? align_what : "(none)");
    return false;
  }
  // The range is checked for LAST too, although only BLOCK uses the value. The strict upper bound
  // leaves at least one sequence for the second group, while 0 is accepted and later raised to 1.
  if (align_block < 0 || align_block >= aln->nseq) {
    standin::set_error(index_error, "%s: align_block %d out of range for %d sequences", fn,
                       align_block, aln->nseq);
    return false;
  }
  if (!band_and_overhang(fn, off_diagonal, overhang)) return false;
  // With five sequences, BLOCK and align_block 3 give {0, 1, 2} and {3, 4}, BLOCK and 0 give {0}
  // and {1, 2, 3, 4}, and LAST gives {0, 1, 2, 3} and {4}.
  const int split = which == 0 ? std::max(align_block, 1) : aln->nseq - 1;
  first = span_of(0, split);
  second = span_of(split, aln->nseq);
  return true;
}

bool align_two_groups(const char *fn, zrv_alignment *aln, const zrv_libraries *libs,
                      const char *align_what, int align_block, int off_diagonal, int overhang,
                      bool local, float offset, const float *gaps) {
  std::vector<int> first, second;
  standin::aligner::Options opt;
  // The three steps run in this order and stop at the first failure, which has set the error under
  // fn. aligned_groups must come first, because it proves that aln can be dereferenced and fills
  // the groups. The score is not asked for.
  return aligned_groups(fn, aln, align_what, align_block, off_diagonal, overhang, first,
                        second) &&
         standin::aligner::options(fn, gaps, offset, local, opt) &&
         standin::aligner::align_groups(fn, *aln, libs, first, second, opt, nullptr);
}

// The deviation after the best fit of the CA atoms of aligned residues of
// two sequences' structures; -1 without such atoms.
double fitted_ca_rms(const zrv_alignment &aln, int s1, int s2) {
  // The caller must pass two sequences that exist, as s1 and s2 index the rows and records without
  // a check here. zrv_salign ensures this by demanding at least two sequences.
  const auto rows = aln_::rows(aln);
  const zrv_coordinates &a = aln_::entry(aln, s1).struc->cd, &b = aln_::entry(aln, s2).struc->cd;
  const auto xa = st::xyz(a), xb = st::xyz(b);
  std::vector<int> from, to;
  for (std::size_t pos = 0; pos < rows[std::size_t(s1)].size(); ++pos) {
    const int r1 = rows[std::size_t(s1)][pos], r2 = rows[std::size_t(s2)][pos];
    if (r1 < 0 || r2 < 0) continue;
    // A pair counts only when both residues have a CA atom within the coordinates. from and to
    // grow together, so entry k of one always belongs to entry k of the other, as the fit
    // requires.
    const int i = st::atom_of_residue(a, r1, "CA"), j = st::atom_of_residue(b, r2, "CA");
    if (i >= 0 && j >= 0 && i < xa.size() && j < xb.size()) {
      from.push_back(i);
      to.push_back(j);
    }
  }
  // With no pairs there is nothing to fit. A deviation cannot be negative, so -1 stays distinct
  // from 0, the result of a perfect fit.
  if (from.empty()) return -1;
  const auto p = st::positions(xa, from), q = st::positions(xb, to);
  return standin::geometry::rms(standin::geometry::deviations(p, q, standin::geometry::fit(p, q)));
}

}  // namespace

// Only the named parameters take part. The unnamed ones are accepted and have no effect on the
// result, which replaces the positions held in aln.
void standin::body::zrv_align(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                              int off_diagonal, gboolean local_alignment, float matrix_offset,
                              const float *gap_penalties_1d, gboolean, gboolean, int, float,
                              gboolean, float, const char *align_what, const char *,
                              const char *, const char *, const char *, int overhang,
                              int align_block, float, int *ierr) {
  if (!align_two_groups("zrv_align", aln, libs, align_what, align_block, off_diagonal, overhang,
                        local_alignment, matrix_offset, gap_penalties_1d))
    status(ierr, true);
}

// As zrv_align: the stand-in has no structure-dependent gap penalties.
void standin::body::zrv_align2d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                struct zrv_libraries *libs, int overhang, int align_block,
                                const char *, const char *align_what, int off_diagonal, int,
                                gboolean local_alignment, float matrix_offset,
                                const float *gap_penalties_1d, const float *, int, gboolean,
                                const float *, gboolean, gboolean, const char *, const char *, int,
                                float, gboolean, const char *, gboolean, const char *, gboolean,
                                float, const char *, float, int *ierr) {
  // The function passes its own name, so the errors raised on the shared path name zrv_align2d and
  // not zrv_align.
  if (!align_two_groups("zrv_align2d", aln, libs, align_what, align_block, off_diagonal,
                        overhang, local_alignment, matrix_offset, gap_penalties_1d))
    status(ierr, true);
}

// Aligns the sequences progressively, each in turn to those before it
// ("PAIRWISE" takes exactly two). The outputs: the identity (percent) of
// the first two sequences over their aligned positions, and the deviation
// after the best fit of the CA atoms of their aligned residues (-1 without
// structures).
void standin::body::zrv_salign(struct zrv_alignment *aln, const struct zrv_io_data *,
                               struct zrv_libraries *libs, const char *, gboolean, int overhang,
                               int off_diagonal, float matrix_offset,
                               const float *gap_penalties_1d, const float *, const float *,
                               const float *, float, gboolean, int, gboolean, gboolean, int, int,
                               const char *, gboolean, gboolean, const char *, const char *,
                               gboolean, float, const float *, gboolean, const char *,
                               const char *, const char *alignment_type, const char *, int,
                               const char *, float *out_value1, gboolean, const char *,
                               const char *, const char *, float, gboolean, float, int,
                               gboolean local_alignment, gboolean, const char *, const char *,
                               gboolean, gboolean, gboolean, gboolean, const char *, int, float,
                               gboolean, gboolean, float, float, float *out_value2, int, float,
                               float, int *ierr) {
  const char *fn = __func__;
  // Both outputs are cleared before any check, so every error return leaves 0 in them. The -1 for
  // missing structures therefore appears only after a successful alignment.
  if (out_value1) *out_value1 = 0;
  if (out_value2) *out_value2 = 0;
  standin::aligner::Options opt;
  if (missing(fn, {{aln, "alignment"}}) || !aln_::has_sequences(fn, *aln, 2) ||
      !standin::aligner::options(fn, gap_penalties_1d, matrix_offset, local_alignment, opt))
    return status(ierr, true);
  // The index selects the behaviour below: PROGRESSIVE (0) and TREE (1) run the same loop in the
  // order of the sequences, and PAIRWISE (2) only adds a demand on their number.
  const int type = choice(alignment_type, std::array{"PROGRESSIVE", "TREE", "PAIRWISE"});
  if (type < 0) {
    set_error(value_error, "%s: unknown alignment_type '%s' (not PROGRESSIVE, TREE or PAIRWISE)",
              fn, alignment_type ? alignment_type : "(none)");
    return status(ierr, true);
  }
  if (type == 2 && aln->nseq != 2) {
    set_error(value_error, "%s: alignment_type 'PAIRWISE' aligns two sequences, not %d", fn,
              aln->nseq);
    return status(ierr, true);
  }
  if (!band_and_overhang(fn, off_diagonal, overhang)) return status(ierr, true);
  // Step k aligns sequence k to the group 0 to k - 1, so n sequences take n - 1 steps. With three,
  // sequence 1 is aligned to {0} and then 2 to {0, 1}. Each step stores its result in aln and the
  // next one builds on it, so the order cannot be changed freely.
  for (int k = 1; k < aln->nseq; ++k) {
    const std::vector<int> done = span_of(0, k), next = {k};
    // Steps already completed remain in the alignment when a later one fails.
    if (!standin::aligner::align_groups(fn, *aln, libs, done, next, opt, nullptr))
      return status(ierr, true);
  }
  // Both values are taken after the last step, so they describe sequences 0 and 1 as they stand in
  // the finished alignment. The check for two sequences at the top makes these indices valid.
  if (out_value1) *out_value1 = float(standin::aligner::identity(*aln, 0, 1).percent);
  if (out_value2) *out_value2 = float(fitted_ca_rms(*aln, 0, 1));
}

void standin::body::zrv_align3d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                struct zrv_libraries *, int, int, gboolean, float, const float *,
                                gboolean, const char *, gboolean, const char *, gboolean,
                                int *ierr) {
  // Success here says only that an alignment was given; its positions stay as they were.
  need_alignment("zrv_align3d", aln, ierr);
}

void standin::body::zrv_malign(struct zrv_alignment *aln, const struct zrv_libraries *,
                               const char *, int, gboolean, float, int, int, const float *,
                               int *ierr) {
  need_alignment("zrv_malign", aln, ierr);
}

void standin::body::zrv_malign3d(struct zrv_alignment *aln, const struct zrv_io_data *,
                                 struct zrv_libraries *, int, int, gboolean, float, const float *,
                                 gboolean, const char *, const char *, gboolean, gboolean, gboolean,
                                 const char *, int, int *ierr) {
  need_alignment("zrv_malign3d", aln, ierr);
}


void standin::body::zrv_alignment_consensus(struct zrv_alignment *aln, const struct zrv_libraries *,
                                            int, const float *, gboolean, gboolean, gboolean,
                                            const char *, const char *, const char *, float,
                                            int *ierr) {
  // The unnamed gap penalties are not checked here, unlike in the aligners that use theirs.
  need_alignment("zrv_alignment_consensus", aln, ierr);
}

// Comparisons, matching and tables

// The percentage of the residue pairs that aln aligns which aln2 aligns
// too, over every pair of sequences; the sequences of the two alignments
// must be the same, in the same order.
void standin::body::zrv_alignment_compare_with(const struct zrv_alignment *aln,
                                               const struct zrv_alignment *aln2, float *out_value,
                                               int *ierr) {
  const char *fn = __func__;
  if (out_value) *out_value = 0;
  // Only the first alignment is tested for two sequences. The second is covered by the comparison
  // of nseq that follows.
  if (missing(fn, {{aln, "alignment"}, {aln2, "second alignment"}}) ||
      !aln_::has_sequences(fn, *aln, 2))
    return status(ierr, true);
  // The counts are compared first so that each s is valid in both alignments, and the loop ends at
  // the first difference. Sequences are matched by their residue types alone, so different codes
  // do not matter.
  bool same = aln->nseq == aln2->nseq;
  for (int s = 0; same && s < aln->nseq; ++s)
    same = aln_::residue_types(*aln, s) == aln_::residue_types(*aln2, s);
  if (!same) {
    set_error(sequence_mismatch, "%s: the alignments do not hold the same sequences", fn);
    return status(ierr, true);
  }
  const auto rows = aln_::rows(*aln), rows2 = aln_::rows(*aln2);
  // The position of each residue in aln2.
  std::vector<std::vector<int>> where(rows2.size());
  // This turns the rows around: a row gives the residue at a position, where gives the position of
  // a residue. The row {0, -1, 1} becomes {0, 2}. Gaps must be skipped, since -1 cast to size_t
  // would be an index far outside the vector.
  for (std::size_t s = 0; s < rows2.size(); ++s) {
    where[s].assign(std::size_t(std::max(aln_::entry(*aln2, int(s)).seq->nres, 0)), -1);
    for (std::size_t pos = 0; pos < rows2[s].size(); ++pos)
      if (rows2[s][pos] >= 0) where[s][std::size_t(rows2[s][pos])] = int(pos);
  }
  long pairs = 0, kept = 0;
  for (std::size_t s1 = 0; s1 < rows.size(); ++s1)
    for (std::size_t s2 = s1 + 1; s2 < rows.size(); ++s2)
      for (std::size_t pos = 0; pos < rows[s1].size(); ++pos) {
        // A position where either sequence has a gap aligns no residues of this pair, and the test
        // also keeps -1 from being used as an index below.
        const int r1 = rows[s1][pos], r2 = rows[s2][pos];
        if (r1 < 0 || r2 < 0) continue;
        ++pairs;
        // Two residues are aligned in aln2 exactly when they stand at the same position there. The
        // position may differ from the one in aln, so shifting whole columns does not lower the
        // score.
        if (where[s1][std::size_t(r1)] == where[s2][std::size_t(r2)]) ++kept;
      }
  // This also guards the division below, since alignments whose residues all face gaps give no
  // pairs.
  if (!pairs) {
    set_error(value_error, "%s: the alignment aligns no residues", fn);
    return status(ierr, true);
  }
  // The measure is not symmetric, as only the pairs of aln are counted. If aln aligns 4 pairs and
  // aln2 aligns 3 of them and 5 others, the result is 75, but with the arguments swapped it is 3
  // of 8, or 37.5.
  if (out_value) *out_value = float(100.0 * double(kept) / double(pairs));
}

// Sequences and their chains

const char *standin::body::zrv_sequence_segid_get(const struct zrv_sequence *seq, int indx) {
  // The bound is nseg, the number of chains in use, so spare entries of the column are not
  // reported.
  if (!seq || indx < 0 || indx >= seq->nseg) return nullptr;
  return kept_text(col::text(seq->segid, indx));
}

// The column widens to hold a longer id; an index past nseg is ignored.
void standin::body::zrv_sequence_segid_set(struct zrv_sequence *seq, int indx, const char *val) {
  // A NULL val stores an empty id. The call renames an existing chain and cannot add one.
  if (seq && indx >= 0 && indx < seq->nseg) col::set_text(seq->segid, indx, val ? val : "", true);
}

// The first (indx 0) and last (1) residue numbers of the sequence's range.
const char *standin::body::zrv_sequence_rng_get(const struct zrv_sequence *seq, int indx) {
  if (!seq || indx < 0 || indx > 1) return nullptr;
  // The field has a fixed width and no terminating zero, so its size is passed explicitly and the
  // blanks that pad it are trimmed off.
  return standin::intern(col::trimmed(std::string_view(seq->rng[indx], sizeof seq->rng[indx])));
}

// Cut to the five characters of a residue number.
void standin::body::zrv_sequence_rng_set(struct zrv_sequence *seq, int indx, const char *val) {
  if (!seq || indx < 0 || indx > 1) return;
  const std::string_view text = val ? val : "";
  // Blanking the whole field first keeps the tail of a longer old value from showing through: "12"
  // written over "1234A" must give "12" and three blanks, not "1234A" with a new start.
  std::memset(seq->rng[indx], ' ', sizeof seq->rng[indx]);
  // No terminator is written, so "123456" fills the field as "12345". Readers must go by the
  // field's size.
  std::memcpy(seq->rng[indx], text.data(), std::min(text.size(), sizeof seq->rng[indx]));
}

void standin::body::zrv_sequence_mark_dirty(struct zrv_sequence *seq) {
  if (seq) seq->dirty = 1;
}

// The chain (segment) that holds residue indx, or -1.
int standin::body::zrv_sequence_chain_for_res(const struct zrv_sequence *seq, int indx) {
  return seq ? st::segment_of(*seq, indx) : -1;
}

// The first chain named segid, or -1.
int standin::body::zrv_sequence_find_chain(const char *segid, const struct zrv_sequence *seq) {
  if (!seq || !segid) return -1;
  // The name asked for is trimmed, so blanks padding it do not prevent a match. An entry without
  // text equals no name, and of several chains with the same id the first is returned.
  for (int s = 0; s < seq->nseg; ++s)
    if (col::text(seq->segid, s) == col::trimmed(segid)) return s;
  return -1;
}


void standin::body::zrv_compare_structures(struct zrv_alignment *aln,
                                           const struct zrv_energy_data *edat,
                                           const struct zrv_io_data *, struct zrv_libraries *, int,
                                           gboolean, const char *, const char *, const char *,
                                           gboolean, gboolean, const float *, const char *,
                                           int *ierr) {
  // A similarity function that raised fails the call with its exception.
  if (!standin::consult_similarity(aln, edat)) return status(ierr, true);
  // The similarity function is consulted before this check, so when it raised, its exception is
  // what the caller gets even if the alignment is missing as well.
  need_alignment("zrv_compare_structures", aln, ierr);
}

void standin::body::zrv_compare_sequences(const struct zrv_alignment *aln, struct zrv_model *,
                                          const struct zrv_libraries *, const char *, const char *,
                                          const char *, int, int *ierr) {
  // The model is not looked at, so a missing one is not refused.
  need_alignment("zrv_compare_sequences", aln, ierr);
}


void standin::body::zrv_segment_matching(struct zrv_alignment *aln, const struct zrv_libraries *,
                                         const char *, const char *, int, const int *, int,
                                         const int *, int, const int *, int, const int *, int,
                                         float, int, const char *, const char *, const char *,
                                         int *ierr) {
  // The arrays and their lengths are not read, so NULL arrays make no difference here.
  need_alignment("zrv_segment_matching", aln, ierr);
}

void standin::body::zrv_id_table(const struct zrv_alignment *aln, const char *, int *ierr) {
  // The text argument is not used and no table is produced; the only result is the status in ierr.
  need_alignment("zrv_id_table", aln, ierr);
}
