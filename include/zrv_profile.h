/* Sequence databases, their windows, profiles and PSSM databases. */
#ifndef ZRV_PROFILE_H
#define ZRV_PROFILE_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sequence databases */

struct zrv_sequence_db *zrv_sequence_db_new(void *scriptobj);

/* Free any window made from this database first, because zrv_sequence_db_window_free still needs
   the database pointer. */
void zrv_sequence_db_free(struct zrv_sequence_db *sdb);

/* Reports a status through ierr, which zrv_sequence_db_free does not, so call this first when a
   failure on closing has to be noticed. */
void zrv_sequence_db_close(struct zrv_sequence_db *sdb, int *ierr);

/* The chain number comes first, before the database and the window. */
int zrv_sequence_db_chain_get(int ichndb, const struct zrv_sequence_db *sdb,
                              struct zrv_sequence_db_window *wnd,
                              int window_size, int *ierr);

/* The returned strings stay the library's. */
const char *zrv_sequence_db_code_get(const struct zrv_sequence_db_window *wnd,
                                     int indx);

/* Reads from the window and not from the database, so the window has to be filled by
   zrv_sequence_db_chain_get beforehand. */
const char *
zrv_sequence_db_prottyp_get(const struct zrv_sequence_db_window *wnd,
                            int indx);

/* Takes two positions, seq before indx, both plain ints, so a swapped pair compiles without
   complaint. The result is an integer code and not a string. */
int zrv_sequence_db_restype_get(const struct zrv_sequence_db_window *wnd,
                                int seq, int indx);

/* gap_penalties_1d must point at two floats; the bracketed size is not enforced, since C passes
   only a pointer. The database is const, and the output goes to the two named files. */
void zrv_sequence_db_filter(const struct zrv_sequence_db *sdb,
                            const struct zrv_libraries *libs,
                            const float gap_penalties_1d[2], float matrix_offset,
                            const char *rr_file, int seqid_cut,
                            int max_diff_res, const char *output_grp_file,
                            const char *output_cod_file, int window_size,
                            int *ierr);

/* Fills sdb in place, so the database must already exist from zrv_sequence_db_new.
   minmax_db_seq_len must supply two ints. */
void zrv_sequence_db_read(struct zrv_sequence_db *sdb,
                          const struct zrv_libraries *libs,
                          const char *chains_list,
                          const char *seq_database_file,
                          const char *seq_database_format,
                          gboolean clean_sequences,
                          const int minmax_db_seq_len[2], int *ierr);

void zrv_sequence_db_write(struct zrv_sequence_db *sdb,
                           const struct zrv_libraries *libs,
                           const char *chains_list,
                           const char *seq_database_file,
                           const char *seq_database_format, int window_size,
                           int *ierr);

/* Takes the inputs of zrv_sequence_db_read plus outfile, which sits between the format and
   clean_sequences. A call copied from the reader therefore needs its arguments shifted. */
void zrv_sequence_db_convert(struct zrv_sequence_db *sdb,
                             const struct zrv_libraries *libs,
                             const char *chains_list,
                             const char *seq_database_file,
                             const char *seq_database_format,
                             const char *outfile, gboolean clean_sequences,
                             const int minmax_db_seq_len[2], int *ierr);

/* The database is const but the alignment and libraries are not, so re-read anything held from
   those two afterwards. gap_penalties_1d and signif_cutoff must each point at two floats. */
void zrv_sequence_db_search(const struct zrv_sequence_db *sdb,
                            struct zrv_alignment *aln,
                            const struct zrv_io_data *io,
                            struct zrv_libraries *libs,
                            int search_randomizations, int search_top_list,
                            int off_diagonal, int overhang,
                            const float gap_penalties_1d[2],
                            const float signif_cutoff[2], const char *rr_file,
                            float matrix_offset, float fast_search_cutoff,
                            gboolean data_file, const char *search_group_list,
                            const char *search_sort, const char *output,
                            const char *alignment_features,
                            const char *seq_database_file,
                            gboolean local_alignment, gboolean fast_search,
                            int window_size, int *ierr);

/* A window is the working area for reading chains: create it from a database, pass both to
   zrv_sequence_db_chain_get, read the entries with the getters, then free it while that database
   still exists. */
struct zrv_sequence_db_window *
zrv_sequence_db_window_new(const struct zrv_sequence_db *sdb);

/* Must be given the database the window was made from. */
void zrv_sequence_db_window_free(struct zrv_sequence_db_window *wnd,
                                 const struct zrv_sequence_db *sdb);

/* Profiles */

struct zrv_profile *zrv_profile_new(void *scriptobj);

void zrv_profile_free(struct zrv_profile *prf);

const char *zrv_profile_code_get(const struct zrv_profile *prf, int indx);

/* Setting a code can report a failure through ierr, while zrv_profile_prottyp_set gives no status. */
void zrv_profile_code_set(struct zrv_profile *prf, int indx, const char *code,
                          int *ierr);

const char *zrv_profile_prottyp_get(const struct zrv_profile *prf, int indx);

void zrv_profile_prottyp_set(struct zrv_profile *prf, int indx,
                             const char *prottyp);

/* Each optional output is a flag plus a separate file name: output_scores goes with
   output_score_file, and write_pssm with pssm_file. max_aln_evalue comes before
   matrix_scaling_factor here. */
void zrv_profile_build(struct zrv_profile *prf,
                       const struct zrv_sequence_db *sdb,
                       const struct zrv_libraries *libs,
                       const float gap_penalties_1d[2], float matrix_offset,
                       const char *rr_file, int n_prof_iterations,
                       float max_aln_evalue, float matrix_scaling_factor,
                       gboolean check_profile, gboolean output_scores,
                       const char *output_score_file, gboolean gaps_in_target,
                       gboolean score_statistics,
                       const char *pssm_weights_type, gboolean write_pssm,
                       const char *pssm_file, int window_size, int *ierr);

/* matrix_scaling_factor comes before max_aln_evalue, the reverse of zrv_profile_build. Both are
   floats, so arguments carried over in the other call's order compile and silently exchange their
   values. The PSSM database is const and must be loaded before the scan. */
void zrv_profile_scan(struct zrv_profile *prf,
                      const struct zrv_pssmdbobj *pssmdb,
                      const struct zrv_libraries *libs,
                      const char *profile_list_file, float matrix_offset,
                      const char *profile_format, const char *rr_file,
                      const float gap_penalties_1d[2],
                      float matrix_scaling_factor, float max_aln_evalue,
                      const char *aln_base_filename, gboolean score_statistics,
                      gboolean output_alignments, gboolean output_scores,
                      const char *output_score_file,
                      const char *pssm_weights_type, gboolean write_summary,
                      const char *summary_file, float ccmatrix_offset,
                      const char *score_type, int *ierr);

/* Text goes through file handles, binary by file name. */
void zrv_profile_read_text(struct zrv_profile *prf,
                           const struct zrv_libraries *libs,
                           struct zrv_file *fh, int *ierr);

/* Opens by name, so no struct zrv_file is needed and the caller's stream callbacks play no part. */
void zrv_profile_read_binary(struct zrv_profile *prf,
                             const struct zrv_libraries *libs,
                             const char *file, int *ierr);

/* The profile is const, unlike in the matching read, which fills it. fh must already be open for
   writing. */
void zrv_profile_write_text(const struct zrv_profile *prf,
                            const struct zrv_libraries *libs,
                            struct zrv_file *fh, int *ierr);

void zrv_profile_write_binary(const struct zrv_profile *prf,
                              const struct zrv_libraries *libs,
                              const char *file, int *ierr);

/* The source comes first and the destination second, as the const on aln shows. The profile must
   already have been created with zrv_profile_new. */
void zrv_profile_from_aln(const struct zrv_alignment *aln,
                          struct zrv_profile *prf,
                          const struct zrv_libraries *libs, int *ierr);

/* Source first again, so the two leading arguments trade places compared with
   zrv_profile_from_aln. This direction has no ierr. */
void zrv_profile_to_aln(const struct zrv_profile *prf,
                        struct zrv_alignment *aln,
                        const struct zrv_libraries *libs);

/* PSSM databases */

struct zrv_pssmdbobj *zrv_pssmdbobj_new(void *scriptobj);

void zrv_pssmdbobj_free(struct zrv_pssmdbobj *psm);

/* Takes a database name and a format but neither libraries nor a file handle. Run it on an object
   from zrv_pssmdbobj_new before handing that object to zrv_profile_scan. */
void zrv_pssmdbobj_read(struct zrv_pssmdbobj *psm, const char *pssmdb_name,
                        const char *pssmdb_format, int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_PROFILE_H */
