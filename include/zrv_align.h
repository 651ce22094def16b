/*
 * Entry points that align the sequences or structures held in a zrv_alignment, build a consensus,
 * and compare or match what is aligned. Settings are passed as plain arguments on each call, and
 * the caller owns the records passed in. Where the alignment is not const it is both input and
 * output, while scalar results come back through out pointers. Every function returns void and
 * reports its status through ierr, the last parameter, so test that before using any result. C
 * linkage leaves parameter types out of the symbol names, so callers built against an older
 * signature still link; rebuild them after changing one.
 */
#ifndef ZRV_ALIGN_H
#define ZRV_ALIGN_H

/* Alignment algorithms: aligners, consensus, comparisons, segment matching. */

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Aligners and consensus */
void zrv_align(struct zrv_alignment *aln, const struct zrv_libraries *libs,
               int off_diagonal, gboolean local_alignment, float matrix_offset,
               const float gap_penalties_1d[2], gboolean read_weights,
               gboolean write_weights, int n_subopt, float subopt_offset,
               gboolean weigh_sequences, float smooth_prof_weight,
               const char *align_what, const char *weights_type,
               const char *input_weights_file, const char *output_weights_file,
               const char *rr_file, int overhang, int align_block,
               float break_break_bonus, int *ierr);
/* The integer settings are not in zrv_align's order: overhang and align_block come right after
   libs here, while zrv_align starts with off_diagonal. All are plain ints, so a call copied from
   one to the other with shifted values may compile without a warning. The array sizes are not
   enforced either, since an array parameter is only a pointer in C. The caller must supply 2, 9
   and 5 floats for gap_penalties_1d, gap_penalties_2d and fix_offsets. */
void zrv_align2d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                 struct zrv_libraries *libs, int overhang, int align_block,
                 const char *rr_file, const char *align_what, int off_diagonal,
                 int max_gap_length, gboolean local_alignment,
                 float matrix_offset, const float gap_penalties_1d[2],
                 const float gap_penalties_2d[9], int surftyp, gboolean fit,
                 const float fix_offsets[5], gboolean read_weights,
                 gboolean write_weights, const char *input_weights_file,
                 const char *output_weights_file, int n_subopt,
                 float subopt_offset, gboolean read_profile,
                 const char *input_profile_file, gboolean write_profile,
                 const char *output_profile_file, gboolean weigh_sequences,
                 float smooth_prof_weight, const char *weights_type,
                 float break_break_bonus, int *ierr);
/* Takes just the two-element 3D gap penalties and has no weight or profile arguments, unlike
   zrv_align2d. Note that off_diagonal precedes overhang here. libs is not const, so do not share
   it as read-only data during the call. */
void zrv_align3d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                 struct zrv_libraries *libs, int off_diagonal, int overhang,
                 gboolean local_alignment, float matrix_offset,
                 const float gap_penalties_3d[2], gboolean fit,
                 const char *fit_atoms, gboolean align3d_trf,
                 const char *output, gboolean align3d_repeat, int *ierr);
/* libs is const here, but zrv_malign3d needs a mutable one. The four integer settings are split
   up: off_diagonal comes before local_alignment, and overhang and align_block after matrix_offset. */
void zrv_malign(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                const char *rr_file, int off_diagonal,
                gboolean local_alignment, float matrix_offset, int overhang,
                int align_block, const float gap_penalties_1d[2], int *ierr);
/* edit_file_ext is received as a pointer to characters, not as an array of two string pointers.
   Its [2] is not checked, and edit_file_ext_width has to travel beside it because the pointer
   carries no width. The four gboolean switches from fit to write_fit are ints to the compiler, so
   their order must be checked by eye. */
void zrv_malign3d(struct zrv_alignment *aln, const struct zrv_io_data *io,
                  struct zrv_libraries *libs, int off_diagonal, int overhang,
                  gboolean local_alignment, float matrix_offset,
                  const float gap_penalties_3d[2], gboolean fit,
                  const char *fit_atoms, const char *output,
                  gboolean write_whole_pdb, gboolean current_directory,
                  gboolean write_fit, const char edit_file_ext[2],
                  int edit_file_ext_width, int *ierr);
/* Both results come back through out_value1 and out_value2. */
void zrv_salign(struct zrv_alignment *aln, const struct zrv_io_data *io,
                struct zrv_libraries *libs, const char *residue_type2,
                gboolean no_ter, int overhang, int off_diagonal,
                float matrix_offset, const float gap_penalties_1d[2],
                const float gap_penalties_2d[9], const float gap_penalties_3d[2],
                const float feature_weights[6], float rms_cutoff, gboolean fit,
                int surftyp, gboolean fit_on_first, gboolean gap_function,
                int align_block, int max_gap_length, const char *align_what,
                gboolean read_weights, gboolean write_weights,
                const char *input_weights_file,
                const char *output_weights_file, gboolean weigh_sequences,
                float smooth_prof_weight, const float fix_offsets[5],
                gboolean substitution, const char *comparison_type,
                const char *matrix_comparison, const char *alignment_type,
                const char edit_file_ext[2], int edit_file_ext_width,
                const char *weights_type, float *out_value1,
                gboolean similarity_flag, const char *bkgrnd_prblty_file,
                const char *ext_tree_file, const char *dendrogram_file,
                float matrix_scaling_factor, gboolean auto_overhang,
                float overhang_factor, int overhang_auto_limit,
                gboolean local_alignment, gboolean improve_alignment,
                const char *fit_atoms, const char *output,
                gboolean write_whole_pdb, gboolean current_directory,
                gboolean write_fit, gboolean fit_pdbnam, const char *rr_file,
                int n_subopt, float subopt_offset, gboolean align3d_trf,
                gboolean normalize_pp_scores, float gap_gap_score,
                float gap_residue_score, float *out_value2, int nsegm,
                float matrix_offset_3d, float break_break_bonus, int *ierr);
/* Shares the weight file arguments and the two 1D gap penalties with zrv_align, but in another
   order: align_block comes first and the penalties precede the flags. There is no rr_file,
   off_diagonal or local_alignment to set here. */
void zrv_alignment_consensus(struct zrv_alignment *aln,
                             const struct zrv_libraries *libs, int align_block,
                             const float gap_penalties_1d[2],
                             gboolean read_weights, gboolean write_weights,
                             gboolean weigh_sequences,
                             const char *input_weights_file,
                             const char *output_weights_file,
                             const char *weights_type,
                             float smooth_prof_weight, int *ierr);

/* Comparisons, matching and tables */
void zrv_compare_structures(struct zrv_alignment *aln,
                            const struct zrv_energy_data *edat,
                            const struct zrv_io_data *io,
                            struct zrv_libraries *libs, int compare_mode,
                            gboolean fit, const char *fit_atoms,
                            const char *matrix_file, const char *output,
                            gboolean asgl_output, gboolean refine_local,
                            const float rms_cutoffs[11], const char *varatom,
                            int *ierr);
/* Here the alignment is const and the model is the mutable record, the reverse of what the
   aligners do with their alignment. Anything the call stores in memory for the caller therefore
   goes to mdl, not to aln. */
void zrv_compare_sequences(const struct zrv_alignment *aln,
                           struct zrv_model *mdl,
                           const struct zrv_libraries *libs,
                           const char *rr_file, const char *matrix_file,
                           const char *variability_file, int max_gaps_match,
                           int *ierr);
/* Both alignments are const and have the same type, so swapping them compiles silently. The result
   is the single float in out_value; ierr is separate, so a failure need not be encoded in that
   number. */
void zrv_alignment_compare_with(const struct zrv_alignment *aln,
                                const struct zrv_alignment *aln2,
                                float *out_value, int *ierr);
/* Each of the four int arrays is followed by its own length, because a bare pointer carries no
   size. The lengths are independent arguments, so changing one array means updating just the
   length next to it. The trailing root_name, file_id and file_ext are all plain strings, and the
   compiler cannot notice if they are exchanged. */
void zrv_segment_matching(struct zrv_alignment *aln,
                          const struct zrv_libraries *libs,
                          const char *rr_file, const char *file,
                          int align_block, const int *min_loop_length,
                          int min_loop_length_len, const int *segment_shifts,
                          int segment_shifts_len, const int *segment_growth_n,
                          int segment_growth_n_len,
                          const int *segment_growth_c,
                          int segment_growth_c_len, float segment_cutoff,
                          int segment_report, const char *root_name,
                          const char *file_id, const char *file_ext,
                          int *ierr);
/* The alignment is const and there is no output parameter apart from ierr, so the caller gets no
   table back in memory. */
void zrv_id_table(const struct zrv_alignment *aln, const char *matrix_file,
                  int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_ALIGN_H */
