// Alignments and the alignment algorithms. The stand-in keeps no sequences:
// an alignment holds only its counts, so the functions that would read,
// edit or align sequences do nothing beyond refusing a missing record.
#include "callbacks.h"
#include "standin.h"
#include "zrv_align.h"
#include "zrv_alignment.h"

namespace {

constexpr int value_error = 7;

// An input block of n bytes, kept as its bytes.
struct block {
  const void *p;
  long n;
};
// A fixed number of floats, kept as their bytes.
block floats(const float *p, long n) { return {p, long(sizeof *p) * n}; }
// An output slot: it has its position but passes nothing worth keeping.
struct out {};

void keep(const char *fn, int pos, int v) { standin::record(fn, pos, &v, sizeof v); }
void keep(const char *fn, int pos, float v) { standin::record(fn, pos, &v, sizeof v); }
void keep(const char *fn, int pos, const char *s) { standin::record_string(fn, pos, s); }
void keep(const char *fn, int pos, block b) { standin::record_block(fn, pos, b.p, b.n); }
void keep(const char *, int, out) {}
template <class T> void keep(const char *fn, int pos, const T *p) {
  standin::record_pointer(fn, pos, p);
}

// Keeps what a call passed, in C order from position 1, as the defaults do.
template <class... A> void keep_args(const char *fn, A... a) {
  int pos = 1;
  (keep(fn, pos++, a), ...);
}

// Scalar outputs in C order: zeros, or k+1 (k+1.5 for floats) while filling.
class Outputs {
 public:
  explicit Outputs(const char *fn) : fill_(standin::filling(fn)) {}
  Outputs &operator()(int *p) {
    if (p) *p = fill_ ? k_ + 1 : 0;
    ++k_;
    return *this;
  }
  Outputs &operator()(float *p) {
    if (p) *p = fill_ ? float(k_) + 1.5f : 0.0f;
    ++k_;
    return *this;
  }

 private:
  bool fill_;
  int k_ = 0;
};

void status(int *ierr, bool failed) {
  if (ierr) *ierr = failed ? 1 : 0;
}

// Ends a call that needs its record: a scripted failure stands; a missing
// record is the caller's error.
void finish(const char *fn, bool failed, int *ierr, const void *rec, const char *what) {
  if (failed) return status(ierr, true);
  if (!rec) {
    standin::set_error(value_error, "%s: no %s given", fn, what);
    return status(ierr, true);
  }
  status(ierr, false);
}

}  // namespace

// Lifecycle and comments

ZRV_EXPORT void zrv_alignment_clear(struct zrv_alignment *aln) {
  standin::enter("zrv_alignment_clear");
  keep_args("zrv_alignment_clear", aln);
  if (!aln) return;
  aln->nseq = 0;
  aln->naln = 0;
  aln->ncomment = 0;
}

// The comment column has room for maxcomment entries; a count beyond it
// would promise comments that have no storage.
ZRV_EXPORT void zrv_alignment_ncomment_set(struct zrv_alignment *aln, int val) {
  standin::enter("zrv_alignment_ncomment_set");
  keep_args("zrv_alignment_ncomment_set", aln, val);
  if (aln && val >= 0 && val <= aln->maxcomment) aln->ncomment = val;
}

// Reading, writing, describing and appending

ZRV_EXPORT void zrv_alignment_read(struct zrv_alignment *aln, const struct zrv_io_data *io,
                                   const struct zrv_libraries *libs, const char *align_codes,
                                   int align_codes_width, int align_codes_len,
                                   const char *atom_files, int atom_files_width,
                                   int atom_files_len, struct zrv_file *fh,
                                   gboolean remove_gaps, const char *alignment_format,
                                   int *out_n, gboolean allow_alternates, int *ierr) {
  const char *fn = "zrv_alignment_read";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_n);
  keep_args(fn, aln, io, libs, block{align_codes, long(align_codes_width) * align_codes_len},
            align_codes_width, align_codes_len,
            block{atom_files, long(atom_files_width) * atom_files_len}, atom_files_width,
            atom_files_len, fh, remove_gaps, alignment_format, out{}, allow_alternates);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_read_one(struct zrv_alignment *aln, struct zrv_file *fh,
                                       const struct zrv_io_data *io,
                                       const struct zrv_libraries *libs, gboolean remove_gaps,
                                       const char *alignment_format,
                                       gboolean allow_alternates, int *out_n, int *ierr) {
  const char *fn = "zrv_alignment_read_one";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_n);
  keep_args(fn, aln, fh, io, libs, remove_gaps, alignment_format, allow_alternates, out{});
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_write(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                                    struct zrv_file *fh, const char *alignment_format,
                                    const char *alignment_features, int align_block,
                                    gboolean align_alignment, int *ierr) {
  const char *fn = "zrv_alignment_write";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, libs, fh, alignment_format, alignment_features, align_block,
            align_alignment);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_describe(struct zrv_alignment *aln, const struct zrv_io_data *io,
                                       struct zrv_libraries *libs, int *ierr) {
  const char *fn = "zrv_alignment_describe";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, io, libs);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_append_sequence(struct zrv_alignment *aln, const char *newseq,
                                              const struct zrv_libraries *libs, int *ierr) {
  const char *fn = "zrv_alignment_append_sequence";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, newseq, libs);
  finish(fn, failed, ierr, aln, "alignment");
}

// Sequences, residues and gaps

ZRV_EXPORT void zrv_alnsequence_check_model(const struct zrv_alignment *aln, int seq,
                                            const struct zrv_model *mdl,
                                            const struct zrv_libraries *libs, int *ierr) {
  const char *fn = "zrv_alnsequence_check_model";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, seq, mdl, libs);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_edit(struct zrv_alignment *aln, const struct zrv_io_data *io,
                                   const struct zrv_libraries *libs, int overhang,
                                   const char *edit_align_codes, int edit_align_codes_width,
                                   int edit_align_codes_len, const char *base_align_codes,
                                   int base_align_codes_width, int base_align_codes_len,
                                   int min_base_entries, gboolean by_chain, int **out_arr,
                                   int *out_arr_len, int *ierr) {
  const char *fn = "zrv_alignment_edit";
  const bool failed = standin::enter(fn);
  if (out_arr_len) *out_arr_len = 0;
  if (standin::filling(fn)) standin::fill_array(out_arr, out_arr_len, 0);
  keep_args(fn, aln, io, libs, overhang,
            block{edit_align_codes, long(edit_align_codes_width) * edit_align_codes_len},
            edit_align_codes_width, edit_align_codes_len,
            block{base_align_codes, long(base_align_codes_width) * base_align_codes_len},
            base_align_codes_width, base_align_codes_len, min_base_entries, by_chain);
  finish(fn, failed, ierr, aln, "alignment");
}

// Structures of an alignment's sequences

ZRV_EXPORT void zrv_alnstructure_read(struct zrv_alignment *aln, int iseq,
                                      const struct zrv_io_data *io, struct zrv_libraries *libs,
                                      int *ierr) {
  const char *fn = "zrv_alnstructure_read";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, iseq, io, libs);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alnstructure_read_pdb(struct zrv_file *fh, struct zrv_alignment *aln,
                                          int iseq, const struct zrv_io_data *io,
                                          struct zrv_libraries *libs, int *ierr) {
  const char *fn = "zrv_alnstructure_read_pdb";
  const bool failed = standin::enter(fn);
  keep_args(fn, fh, aln, iseq, io, libs);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_check_structures(struct zrv_alignment *aln,
                                               const struct zrv_io_data *io,
                                               struct zrv_libraries *libs, float eqvdst,
                                               int *out_n, int *ierr) {
  const char *fn = "zrv_alignment_check_structures";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_n);
  keep_args(fn, aln, io, libs, eqvdst);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_check_seqstruc(struct zrv_alignment *aln,
                                             const struct zrv_io_data *io,
                                             struct zrv_libraries *libs, float gapdist,
                                             int *out_n, int *ierr) {
  const char *fn = "zrv_alignment_check_seqstruc";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_n);
  keep_args(fn, aln, io, libs, gapdist);
  finish(fn, failed, ierr, aln, "alignment");
}

// Aligners and consensus

ZRV_EXPORT void zrv_align(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                          int off_diagonal, gboolean local_alignment, float matrix_offset,
                          const float *gap_penalties_1d, gboolean read_weights,
                          gboolean write_weights, int n_subopt, float subopt_offset,
                          gboolean weigh_sequences, float smooth_prof_weight,
                          const char *align_what, const char *weights_type,
                          const char *input_weights_file, const char *output_weights_file,
                          const char *rr_file, int overhang, int align_block,
                          float break_break_bonus, int *ierr) {
  const char *fn = "zrv_align";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, libs, off_diagonal, local_alignment, matrix_offset,
            floats(gap_penalties_1d, 2), read_weights, write_weights, n_subopt, subopt_offset,
            weigh_sequences, smooth_prof_weight, align_what, weights_type, input_weights_file,
            output_weights_file, rr_file, overhang, align_block, break_break_bonus);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_align2d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                            struct zrv_libraries *libs, int overhang, int align_block,
                            const char *rr_file, const char *align_what, int off_diagonal,
                            int max_gap_length, gboolean local_alignment, float matrix_offset,
                            const float *gap_penalties_1d, const float *gap_penalties_2d,
                            int surftyp, gboolean fit, const float *fix_offsets,
                            gboolean read_weights, gboolean write_weights,
                            const char *input_weights_file, const char *output_weights_file,
                            int n_subopt, float subopt_offset, gboolean read_profile,
                            const char *input_profile_file, gboolean write_profile,
                            const char *output_profile_file, gboolean weigh_sequences,
                            float smooth_prof_weight, const char *weights_type,
                            float break_break_bonus, int *ierr) {
  const char *fn = "zrv_align2d";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, io, libs, overhang, align_block, rr_file, align_what, off_diagonal,
            max_gap_length, local_alignment, matrix_offset, floats(gap_penalties_1d, 2),
            floats(gap_penalties_2d, 9), surftyp, fit, floats(fix_offsets, 5), read_weights,
            write_weights, input_weights_file, output_weights_file, n_subopt, subopt_offset,
            read_profile, input_profile_file, write_profile, output_profile_file,
            weigh_sequences, smooth_prof_weight, weights_type, break_break_bonus);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_align3d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                            struct zrv_libraries *libs, int off_diagonal, int overhang,
                            gboolean local_alignment, float matrix_offset,
                            const float *gap_penalties_3d, gboolean fit, const char *fit_atoms,
                            gboolean align3d_trf, const char *output, gboolean align3d_repeat,
                            int *ierr) {
  const char *fn = "zrv_align3d";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, io, libs, off_diagonal, overhang, local_alignment, matrix_offset,
            floats(gap_penalties_3d, 2), fit, fit_atoms, align3d_trf, output, align3d_repeat);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_malign(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                           const char *rr_file, int off_diagonal, gboolean local_alignment,
                           float matrix_offset, int overhang, int align_block,
                           const float *gap_penalties_1d, int *ierr) {
  const char *fn = "zrv_malign";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, libs, rr_file, off_diagonal, local_alignment, matrix_offset, overhang,
            align_block, floats(gap_penalties_1d, 2));
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_malign3d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                             struct zrv_libraries *libs, int off_diagonal, int overhang,
                             gboolean local_alignment, float matrix_offset,
                             const float *gap_penalties_3d, gboolean fit,
                             const char *fit_atoms, const char *output,
                             gboolean write_whole_pdb, gboolean current_directory,
                             gboolean write_fit, const char *edit_file_ext,
                             int edit_file_ext_width, int *ierr) {
  const char *fn = "zrv_malign3d";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, io, libs, off_diagonal, overhang, local_alignment, matrix_offset,
            floats(gap_penalties_3d, 2), fit, fit_atoms, output, write_whole_pdb, current_directory,
            write_fit, block{edit_file_ext, 2L * edit_file_ext_width}, edit_file_ext_width);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_salign(
    struct zrv_alignment *aln, const struct zrv_io_data *io, struct zrv_libraries *libs,
    const char *residue_type2, gboolean no_ter, int overhang, int off_diagonal,
    float matrix_offset, const float *gap_penalties_1d, const float *gap_penalties_2d,
    const float *gap_penalties_3d, const float *feature_weights, float rms_cutoff,
    gboolean fit, int surftyp, gboolean fit_on_first, gboolean gap_function, int align_block,
    int max_gap_length, const char *align_what, gboolean read_weights, gboolean write_weights,
    const char *input_weights_file, const char *output_weights_file, gboolean weigh_sequences,
    float smooth_prof_weight, const float *fix_offsets, gboolean substitution,
    const char *comparison_type, const char *matrix_comparison, const char *alignment_type,
    const char *edit_file_ext, int edit_file_ext_width, const char *weights_type,
    float *out_value1, gboolean similarity_flag, const char *bkgrnd_prblty_file,
    const char *ext_tree_file, const char *dendrogram_file, float matrix_scaling_factor,
    gboolean auto_overhang, float overhang_factor, int overhang_auto_limit,
    gboolean local_alignment, gboolean improve_alignment, const char *fit_atoms,
    const char *output, gboolean write_whole_pdb, gboolean current_directory,
    gboolean write_fit, gboolean fit_pdbnam, const char *rr_file, int n_subopt,
    float subopt_offset, gboolean align3d_trf, gboolean normalize_pp_scores,
    float gap_gap_score, float gap_residue_score, float *out_value2, int nsegm,
    float matrix_offset_3d, float break_break_bonus, int *ierr) {
  const char *fn = "zrv_salign";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_value1)(out_value2);
  keep_args(fn, aln, io, libs, residue_type2, no_ter, overhang, off_diagonal, matrix_offset,
            floats(gap_penalties_1d, 2), floats(gap_penalties_2d, 9),
            floats(gap_penalties_3d, 2), floats(feature_weights, 6), rms_cutoff,
            fit, surftyp, fit_on_first, gap_function, align_block, max_gap_length, align_what,
            read_weights, write_weights, input_weights_file, output_weights_file,
            weigh_sequences, smooth_prof_weight, floats(fix_offsets, 5), substitution,
            comparison_type, matrix_comparison, alignment_type,
            block{edit_file_ext, 2L * edit_file_ext_width}, edit_file_ext_width,
            weights_type, out{}, similarity_flag, bkgrnd_prblty_file, ext_tree_file,
            dendrogram_file, matrix_scaling_factor, auto_overhang, overhang_factor,
            overhang_auto_limit, local_alignment, improve_alignment, fit_atoms, output,
            write_whole_pdb, current_directory, write_fit, fit_pdbnam, rr_file, n_subopt,
            subopt_offset, align3d_trf, normalize_pp_scores, gap_gap_score,
            gap_residue_score, out{}, nsegm, matrix_offset_3d, break_break_bonus);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_consensus(struct zrv_alignment *aln,
                                        const struct zrv_libraries *libs, int align_block,
                                        const float *gap_penalties_1d, gboolean read_weights,
                                        gboolean write_weights, gboolean weigh_sequences,
                                        const char *input_weights_file,
                                        const char *output_weights_file,
                                        const char *weights_type, float smooth_prof_weight,
                                        int *ierr) {
  const char *fn = "zrv_alignment_consensus";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, libs, align_block, floats(gap_penalties_1d, 2), read_weights, write_weights,
            weigh_sequences, input_weights_file, output_weights_file, weights_type,
            smooth_prof_weight);
  finish(fn, failed, ierr, aln, "alignment");
}

// Comparisons, matching and tables

ZRV_EXPORT void zrv_compare_structures(struct zrv_alignment *aln,
                                       const struct zrv_energy_data *edat,
                                       const struct zrv_io_data *io, struct zrv_libraries *libs,
                                       int compare_mode, gboolean fit, const char *fit_atoms,
                                       const char *matrix_file, const char *output,
                                       gboolean asgl_output, gboolean refine_local,
                                       const float *rms_cutoffs, const char *varatom,
                                       int *ierr) {
  const char *fn = "zrv_compare_structures";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, edat, io, libs, compare_mode, fit, fit_atoms, matrix_file, output,
            asgl_output, refine_local, floats(rms_cutoffs, 11), varatom);
  if (!failed && !standin::consult_similarity(aln, edat)) return status(ierr, true);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_compare_sequences(const struct zrv_alignment *aln, struct zrv_model *mdl,
                                      const struct zrv_libraries *libs, const char *rr_file,
                                      const char *matrix_file, const char *variability_file,
                                      int max_gaps_match, int *ierr) {
  const char *fn = "zrv_compare_sequences";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, mdl, libs, rr_file, matrix_file, variability_file, max_gaps_match);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_alignment_compare_with(const struct zrv_alignment *aln,
                                           const struct zrv_alignment *aln2, float *out_value,
                                           int *ierr) {
  const char *fn = "zrv_alignment_compare_with";
  const bool failed = standin::enter(fn);
  Outputs{fn}(out_value);
  keep_args(fn, aln, aln2, out{});
  if (!failed && aln && !aln2) return finish(fn, false, ierr, aln2, "second alignment");
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_segment_matching(
    struct zrv_alignment *aln, const struct zrv_libraries *libs, const char *rr_file,
    const char *file, int align_block, const int *min_loop_length, int min_loop_length_len,
    const int *segment_shifts, int segment_shifts_len, const int *segment_growth_n,
    int segment_growth_n_len, const int *segment_growth_c, int segment_growth_c_len,
    float segment_cutoff, int segment_report, const char *root_name, const char *file_id,
    const char *file_ext, int *ierr) {
  const char *fn = "zrv_segment_matching";
  const bool failed = standin::enter(fn);
  auto ints = [](const int *p, int n) { return block{p, long(sizeof *p) * n}; };
  keep_args(fn, aln, libs, rr_file, file, align_block,
            ints(min_loop_length, min_loop_length_len), min_loop_length_len,
            ints(segment_shifts, segment_shifts_len), segment_shifts_len,
            ints(segment_growth_n, segment_growth_n_len), segment_growth_n_len,
            ints(segment_growth_c, segment_growth_c_len), segment_growth_c_len, segment_cutoff,
            segment_report, root_name, file_id, file_ext);
  finish(fn, failed, ierr, aln, "alignment");
}

ZRV_EXPORT void zrv_id_table(const struct zrv_alignment *aln, const char *matrix_file,
                             int *ierr) {
  const char *fn = "zrv_id_table";
  const bool failed = standin::enter(fn);
  keep_args(fn, aln, matrix_file);
  finish(fn, failed, ierr, aln, "alignment");
}
