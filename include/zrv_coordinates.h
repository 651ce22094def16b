/*
 * Answers questions about single atoms and residues, and translates between numeric types and
 * their names. Lookups take a coordinates record together with its sequence record, and the two
 * must describe the same structure because nothing in the types links them. The translation
 * functions need just the libraries, so an integer type obtained from one set of libraries should
 * be interpreted with that same set. Several searches have no ierr, which leaves the returned int
 * to show that nothing was found.
 */
#ifndef ZRV_COORDINATES_H
#define ZRV_COORDINATES_H

/* Per-atom and per-residue queries on coordinates and sequence records.
 * Strings returned here stay owned by the library. */

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Atom text columns of a coordinates record */
const char *zrv_coordinates_atmnam_get(const struct zrv_coordinates *cd,
                                       int indx);
const char *zrv_coordinates_element_get(const struct zrv_coordinates *cd,
                                        int indx);
void zrv_coordinates_element_set(struct zrv_coordinates *cd, int indx,
                                 const char *val);
const char *zrv_coordinates_resnum_get(const struct zrv_coordinates *cd,
                                       int indx);
void zrv_coordinates_resnum_set(struct zrv_coordinates *cd, int indx,
                                const char *val);
/* Takes no index, so the mark covers the whole coordinates record. */
void zrv_coordinates_mark_dirty(struct zrv_coordinates *cd);

/* Dihedrals and atom types */
float zrv_coordinates_dihedral_get(const struct zrv_coordinates *cd,
                                   const struct zrv_sequence *seq,
                                   const struct zrv_libraries *libs,
                                   int idihtyp, int indx, int *ierr);
/* Has the same arguments as zrv_coordinates_dihedral_get and can be asked first. Check ierr as
   well, because a false result alone does not separate an absent dihedral from a failed query. */
gboolean zrv_coordinates_has_dihedral(const struct zrv_coordinates *cd,
                                      const struct zrv_sequence *seq,
                                      const struct zrv_libraries *libs,
                                      int idihtyp, int indx, int *ierr);
/* out_arr is malloc'd by the library; the caller frees it. */
void zrv_coordinates_dihatoms_get(const struct zrv_coordinates *cd,
                                  const struct zrv_sequence *seq,
                                  const struct zrv_libraries *libs,
                                  int idihtyp, int indx, int **out_arr,
                                  int *out_arr_len, int *ierr);
/* Takes no coordinates: the angle has to be obtained first, for example from
   zrv_coordinates_dihedral_get, and passed in as dih with the same idihtyp and indx. */
int zrv_sequence_dihclass_get(const struct zrv_sequence *seq,
                              const struct zrv_libraries *libs, int idihtyp,
                              float dih, int indx);
/* Returns an integer type, which zrv_atom_name_from_type can turn into a name using the same libs. */
int zrv_coordinates_atom_type_get(const struct zrv_coordinates *cd,
                                  const struct zrv_sequence *seq, int indx,
                                  const struct zrv_libraries *libs, int *ierr);

/* Finding atoms and residues */
int zrv_coordinates_find_atom(const struct zrv_coordinates *cd,
                              const struct zrv_sequence *seq, const char *atm,
                              int *ierr);
int zrv_coordinates_find_atom_from_offset(const struct zrv_coordinates *cd,
                                          const struct zrv_sequence *seq,
                                          const char *atm, int offset,
                                          int *ierr);
/* Unlike zrv_coordinates_find_atom this has no ierr, so test the returned index before using it. */
int zrv_coordinates_find_residue(const struct zrv_coordinates *cd,
                                 const struct zrv_sequence *seq,
                                 const char *res);
/* The search is tied to residue ir, so atmnam is just the atom's name and needs no residue part. */
int zrv_residue_find_atom(const struct zrv_coordinates *cd,
                          const struct zrv_sequence *seq, int ir,
                          const char *atmnam);
/* The records come in two pairs: iatm goes with cd and seq, ires2 with cd2 and seq2. Swapping the
   pairs without swapping the indices compiles but looks in the wrong structure. */
int zrv_atom_find_equiv(int iatm, const struct zrv_coordinates *cd,
                        const struct zrv_sequence *seq, int ires2,
                        const struct zrv_coordinates *cd2,
                        const struct zrv_sequence *seq2,
                        const struct zrv_libraries *libs);
/* The count in out_n comes with the float, so test it for zero before relying on out_biso. */
void zrv_residue_sidechain_biso(const struct zrv_coordinates *cd,
                                const struct zrv_sequence *seq, int ir,
                                float *out_biso, int *out_n);

/* Residue types */
const char *zrv_residue_name_from_type(int restyp,
                                       const struct zrv_libraries *libs);
/* Residues have three separate texts: name, PDB name and code. Each has its own reverse lookup
   below, and text from one must not be fed to the reverse of another. */
const char *zrv_residue_pdbnam_from_type(int restyp,
                                         const struct zrv_libraries *libs);
const char *zrv_residue_code_from_type(int restyp,
                                       const struct zrv_libraries *libs);
/* restyp and residue_grouping are both ints, so swapping them goes unnoticed. */
int zrv_residue_group_from_type(int restyp, int residue_grouping,
                                const struct zrv_libraries *libs);
gboolean zrv_residue_is_hetatm(int restyp, const struct zrv_libraries *libs);
int zrv_residue_standard_type(int restyp, const struct zrv_libraries *libs);
int zrv_residue_type_from_name(const char *resnam,
                               const struct zrv_libraries *libs);
int zrv_residue_type_from_pdbnam(const char *resnam,
                                 const struct zrv_libraries *libs);
/* The parameter is called resnam, as in the two lookups above, but it takes a code and not a name. */
int zrv_residue_type_from_code(const char *resnam,
                               const struct zrv_libraries *libs);

/* Atom types and names */
const char *zrv_atom_name_from_type(int atmtyp,
                                    const struct zrv_libraries *libs,
                                    int *ierr);
/* Reverse of zrv_atom_name_from_type. Both atom translations have an ierr, which the residue ones
   lack. */
int zrv_atom_type_from_name(const char *chmnam,
                            const struct zrv_libraries *libs, int *ierr);
/* Gets no libraries and no atom record, so the answer depends on the text of atmnam alone. */
gboolean zrv_atom_is_hydrogen(const char *atmnam);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_COORDINATES_H */
