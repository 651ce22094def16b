/*
 * Creates, fills, edits, queries and writes alignments, and gives access to the sequence,
 * structure and chain records inside them. A handle comes from zrv_alignment_new, is filled by the
 * read or append calls, and ends with zrv_alignment_free. The record getters lead from an
 * alignment and an index to a record, which the zrv_sequence_ and zrv_chain_ functions then take
 * directly. Not every call has an ierr, so for the others the return value, if there is one, is
 * the sole sign of trouble.
 */
#ifndef ZRV_ALIGNMENT_H
#define ZRV_ALIGNMENT_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Alignments, their per-sequence records, sequences and chains. The
   sequence, structure and alnsequence records handed out belong to the
   alignment; char * results stay the core's. */

/* Lifecycle, comments and codes */
/* scriptobj is stored, not referenced. */
struct zrv_alignment *zrv_alignment_new(void *scriptobj);
/* Records obtained from the getters belong to the alignment, so drop those pointers before this
   call. As no reference was taken on scriptobj, its owner has to keep it alive for as long as the
   alignment may use it. */
void zrv_alignment_free(struct zrv_alignment *aln);
/* The handle is passed by value and remains the caller's, so clearing does not replace the later
   zrv_alignment_free. */
void zrv_alignment_clear(struct zrv_alignment *aln);
/* The string stays the core's: do not free it, and copy it if it must outlive later changes to the
   comments. */
const char *zrv_alignment_comment_get(const struct zrv_alignment *aln,
                                      int indx);
/* There is no ierr and no return value, so a rejected index could not be reported to the caller. */
void zrv_alignment_comment_set(struct zrv_alignment *aln, int indx,
                               const char *val);
/* The comment count is set separately from the comment texts; zrv_alignment_comment_set takes an
   index but no count. */
void zrv_alignment_ncomment_set(struct zrv_alignment *aln, int val);
/* With no ierr, a code that is not found can only show in the returned int. Check it before using
   it as a sequence index. */
int zrv_alignment_find_code(const struct zrv_alignment *aln,
                            const char *code);

/* Reading, writing, describing and appending */
void zrv_alignment_read(struct zrv_alignment *aln,
                        const struct zrv_io_data *io,
                        const struct zrv_libraries *libs,
                        const char *align_codes, int align_codes_width,
                        int align_codes_len, const char *atom_files,
                        int atom_files_width, int atom_files_len,
                        struct zrv_file *fh, gboolean remove_gaps,
                        const char *alignment_format, int *out_n,
                        gboolean allow_alternates, int *ierr);
/* Takes no lists of codes or atom files, unlike zrv_alignment_read, and fh moves up to second
   place. out_n and ierr are neighbours of the same type here, so exchanging them compiles and
   would make a count look like an error status. */
void zrv_alignment_read_one(struct zrv_alignment *aln, struct zrv_file *fh,
                            const struct zrv_io_data *io,
                            const struct zrv_libraries *libs,
                            gboolean remove_gaps,
                            const char *alignment_format,
                            gboolean allow_alternates, int *out_n, int *ierr);
/* aln is not const although the call writes it out, so do not assume that writing leaves it
   untouched. Output goes to a zrv_file handle, not to a file name. */
void zrv_alignment_write(struct zrv_alignment *aln,
                         const struct zrv_libraries *libs, struct zrv_file *fh,
                         const char *alignment_format,
                         const char *alignment_features, int align_block,
                         gboolean align_alignment, int *ierr);
/* Needs io and a mutable libs in addition to the alignment, so it cannot be called where only
   const records are at hand. */
void zrv_alignment_describe(struct zrv_alignment *aln,
                            const struct zrv_io_data *io,
                            struct zrv_libraries *libs, int *ierr);
/* Despite their plural names, atom_files and align_codes are single strings here, without the
   width and length that go with them in zrv_alignment_read. There is also no ierr, unlike
   zrv_alignment_append_sequence. */
void zrv_alignment_append_model(struct zrv_alignment *aln,
                                struct zrv_model *mdl,
                                const struct zrv_libraries *libs,
                                const char *atom_files,
                                const char *align_codes);
/* newseq is read-only text, and libs is const. Check ierr before relying on the new sequence being
   there. */
void zrv_alignment_append_sequence(struct zrv_alignment *aln,
                                   const char *newseq,
                                   const struct zrv_libraries *libs,
                                   int *ierr);

/* Sequences, residues and gaps of an alignment */
void zrv_alnsequence_del(struct zrv_alignment *aln, const int *indices,
                         int indices_len);
/* ires comes before iseq, and irestyp is an int as well, so no compiler will catch a wrong order.
   For ires 5 and iseq 2 the call starts (aln, 5, 2, ...). */
void zrv_alnresidue_type_set(struct zrv_alignment *aln, int ires, int iseq,
                             int irestyp, const struct zrv_libraries *libs);
/* Has the same parameter list as zrv_alnresidue_remove_gaps, so the name alone decides the
   direction. */
void zrv_alnresidue_add_gaps(struct zrv_alignment *aln, int ires, int iseq,
                             int ngap);
/* Returns nothing, so a caller that needs to know how many gaps really went has to inspect the
   alignment afterwards. */
void zrv_alnresidue_remove_gaps(struct zrv_alignment *aln, int ires, int iseq,
                                int ngap);
/* Alignment, model and libraries are all const and nothing is returned: the verdict is in ierr
   alone, and ignoring it makes the call pointless. */
void zrv_alnsequence_check_model(const struct zrv_alignment *aln, int seq,
                                 const struct zrv_model *mdl,
                                 const struct zrv_libraries *libs, int *ierr);
/* Although this answers a yes or no question, aln is not const, so it cannot be used on a
   read-only alignment. */
gboolean zrv_alnsequence_has_structure(struct zrv_alignment *aln, int iseq);
void zrv_transfer_res_prop(struct zrv_alignment *aln, int iseq);
/* The three outputs stand between pos and the remaining inputs. */
void zrv_alignment_next_insert(const struct zrv_alignment *aln, int pos,
                               int *out_n1, int *out_n2, int *out_n3,
                               int minlength, int maxlength, int extension);
/* Works like zrv_alignment_next_insert but without length limits. The alignment is const, so the
   scan position is not kept in it: the caller supplies pos on each call and carries it forward. */
void zrv_alignment_next_delete(const struct zrv_alignment *aln, int pos,
                               int *out_n1, int *out_n2, int *out_n3,
                               int extension);
/* out_arr is malloc'ed by the core; caller frees. */
void zrv_alignment_edit(struct zrv_alignment *aln,
                        const struct zrv_io_data *io,
                        const struct zrv_libraries *libs, int overhang,
                        const char *edit_align_codes,
                        int edit_align_codes_width, int edit_align_codes_len,
                        const char *base_align_codes,
                        int base_align_codes_width, int base_align_codes_len,
                        int min_base_entries, gboolean by_chain,
                        int **out_arr, int *out_arr_len, int *ierr);

/* Structures of an alignment's sequences */
void zrv_alnstructure_read(struct zrv_alignment *aln, int iseq,
                           const struct zrv_io_data *io,
                           struct zrv_libraries *libs, int *ierr);
/* Takes an already supplied file handle as the first argument, ahead of the alignment, whereas
   zrv_alnstructure_read gets only the alignment and index. */
void zrv_alnstructure_read_pdb(struct zrv_file *fh, struct zrv_alignment *aln,
                               int iseq, const struct zrv_io_data *io,
                               struct zrv_libraries *libs, int *ierr);
/* Takes the coordinates and sequence separately instead of an alignment and index. Nothing in the
   types ties cd to seq, so the caller must pass two records that describe the same structure. */
void zrv_alnstructure_write(const struct zrv_coordinates *cd,
                            const struct zrv_sequence *seq,
                            struct zrv_file *fh,
                            const struct zrv_libraries *libs, int *ierr);
/* Addresses the structure by alignment and index, as zrv_alnstructure_read does. Removing the
   sequence itself is a separate call, zrv_alnsequence_del. */
void zrv_alnstructure_invalidate(struct zrv_alignment *aln, int iseq);
/* out_n and ierr are separate channels, so look at ierr first; a count is only meaningful if the
   check itself succeeded. */
void zrv_alignment_check_structures(struct zrv_alignment *aln,
                                    const struct zrv_io_data *io,
                                    struct zrv_libraries *libs, float eqvdst,
                                    int *out_n, int *ierr);
/* Its parameter types match zrv_alignment_check_structures exactly, with gapdist in the place of
   eqvdst, so a cutoff meant for one is silently accepted by the other. */
void zrv_alignment_check_seqstruc(struct zrv_alignment *aln,
                                  const struct zrv_io_data *io,
                                  struct zrv_libraries *libs, float gapdist,
                                  int *out_n, int *ierr);

/* Records held by an alignment */
struct zrv_sequence *zrv_alignment_sequence_get(
    const struct zrv_alignment *aln, int indx);
/* The alignment is const but the returned record is not, so writing through the pointer changes
   the alignment. The pointer is borrowed and must not be freed. */
struct zrv_structure *zrv_alignment_structure_get(
    const struct zrv_alignment *aln, int indx);
struct zrv_alnsequence *zrv_alignment_alnsequence_get(
    const struct zrv_alignment *aln, int indx);

/* Sequences */
const char *zrv_sequence_segid_get(const struct zrv_sequence *seq, int indx);
/* val is const and the setter reports no status; the index is the caller's responsibility. */
void zrv_sequence_segid_set(struct zrv_sequence *seq, int indx,
                            const char *val);
const char *zrv_sequence_rng_get(const struct zrv_sequence *seq, int indx);
void zrv_sequence_rng_set(struct zrv_sequence *seq, int indx,
                          const char *val);
/* Takes only the record, with no index, so the mark applies to the sequence as a whole and not to
   one residue or chain. */
void zrv_sequence_mark_dirty(struct zrv_sequence *seq);
/* Maps a residue index to a chain index without an ierr, so an unusable result can only show in
   the int itself. */
int zrv_sequence_chain_for_res(const struct zrv_sequence *seq, int indx);
/* Here the search text comes first and the sequence second, the opposite of the neighbouring
   functions. */
int zrv_sequence_find_chain(const char *segid,
                            const struct zrv_sequence *seq);

/* Chains of a sequence */
gboolean zrv_chain_filter(const struct zrv_sequence *seq, int indx,
                          const char *structure_types,
                          float minimal_resolution, int minimal_chain_length,
                          int max_nonstdres, gboolean chop_nonstd_termini,
                          int minimal_stdres);
/* Expects seq before cd, while zrv_alnstructure_write expects cd before seq. The four strings from
   atom_file to format are interchangeable to the compiler. Both records are const, so chopping
   termini cannot be meant to alter them. */
void zrv_chain_write(const struct zrv_sequence *seq,
                     const struct zrv_coordinates *cd, int indx,
                     struct zrv_file *fh, const char *atom_file,
                     const char *align_code, const char *comment,
                     const char *format, gboolean chop_nonstd_termini,
                     const struct zrv_libraries *libs, int *ierr);
/* Both strings, when set, are the caller's to free. */
void zrv_chain_atom_file_and_code(const struct zrv_sequence *seq, int indx,
                                  const char *filename, char **out_atom_file,
                                  char **out_align_code);
/* Changes the sequence in place, so look up chain indices again afterwards instead of reusing ones
   obtained before. */
void zrv_chain_join(struct zrv_sequence *seq, int indx1, int indx2);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_ALIGNMENT_H */
