/*
 * Declares the calls that create, load, edit, measure and write a model, along with the topology
 * and parameter libraries it is built from. A model starts at zrv_model_new, is passed as a
 * pointer to the calls that fill or query it, and ends at zrv_model_free. Calls that read or write
 * through a struct zrv_file need it opened beforehand, while others take a plain file name.
 * Trajectory output is tied together by a unit number: zrv_traj_write_header hands it out,
 * zrv_traj_write_set uses it and zrv_traj_close ends it.
 */
#ifndef ZRV_MODEL_H
#define ZRV_MODEL_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Models, their topology and parameter libraries, trajectories, pseudo
   atoms and excluded pairs. Output arrays of int ** slots are malloc'ed by
   the core and freed by the caller; char * results stay the core's. */

/* Lifecycle and links */
/* scriptobj is stored, not referenced. */
struct zrv_model *zrv_model_new(void *scriptobj);
/* The scriptobj given to zrv_model_new was stored without taking a reference, so its owner must
   manage that object's lifetime separately from the model's. */
void zrv_model_free(struct zrv_model *mdl);
void zrv_model_gprsr_set(struct zrv_model *mdl,
                         const struct zrv_libraries *libs,
                         const struct zrv_group_restraints *val);
void zrv_model_gprsr_unset(struct zrv_model *mdl,
                           const struct zrv_libraries *libs);

/* Reading and writing */
/* On a block of strings the bracket counts entries, each model_segment_width
 * characters wide: model_segment has a width but no count. */
void zrv_model_read(struct zrv_model *mdl, const struct zrv_io_data *io,
                    struct zrv_libraries *libs, struct zrv_file *fh,
                    const char *model_format, const char model_segment[2],
                    int model_segment_width, int *ierr);
/* Writing goes to a handle, so the same call can serve a named file or the caller's own callbacks
   from zrv_file_open_stream. sel1_len counts the ints in sel1. */
void zrv_model_write(const struct zrv_model *mdl,
                     const struct zrv_libraries *libs, const int *sel1,
                     int sel1_len, struct zrv_file *fh,
                     const char *model_format, gboolean no_ter,
                     gboolean write_all_atoms, const char *extra_data,
                     int *ierr);
/* Unlike zrv_model_write, this takes a file name instead of a handle, and the model is not const,
   so its contents may differ after the call. */
void zrv_model_write_data(struct zrv_model *mdl,
                          const struct zrv_energy_data *edat,
                          const struct zrv_libraries *libs, int surftyp,
                          float neighbor_cutoff, int accessibility_type,
                          const char *output, const char *file,
                          float probe_radius, float psa_integration_step,
                          const char *dnr_accpt_lib, int *ierr);

/* Building, topology and editing */
void zrv_model_build(struct zrv_model *mdl, struct zrv_libraries *libs,
                     const char *build_method, gboolean initialize_xyz,
                     int *ierr);
/* Takes the same inputs as zrv_model_build except for build_method. */
void zrv_model_build_ic(struct zrv_model *mdl, struct zrv_libraries *libs,
                        gboolean initialize_xyz, int *ierr);
void zrv_model_topology_clear(struct zrv_model *mdl);
/* aln and libs are passed without const, so values read from either before the call should be read
   again after it. */
void zrv_model_topology_generate(struct zrv_model *mdl,
                                 struct zrv_alignment *aln,
                                 const struct zrv_io_data *io,
                                 struct zrv_libraries *libs, int iseq,
                                 gboolean patch_default, int *ierr);
void zrv_model_patch(struct zrv_model *mdl, const struct zrv_libraries *libs,
                     const char *residue_type, const int *residue_ids,
                     int residue_ids_len, int *ierr);
void zrv_model_patch_ss(struct zrv_model *mdl,
                        const struct zrv_libraries *libs, int *ierr);
void zrv_model_patch_ss_templates(struct zrv_model *mdl,
                                  struct zrv_alignment *aln,
                                  const struct zrv_io_data *io,
                                  struct zrv_libraries *libs, int *ierr);
void zrv_model_reorder_atoms(struct zrv_model *mdl,
                             struct zrv_libraries *libs, int *ierr);
/* segment_ids is one block of characters, not an array of pointers. With a width of 2 and a length
   of 3 it spans 6 characters, and the second entry starts at offset 2. renumber_residues carries
   its own count, so the two lengths are passed separately. */
void zrv_model_rename_segments(struct zrv_model *mdl, const char *segment_ids,
                               int segment_ids_width, int segment_ids_len,
                               const int *renumber_residues,
                               int renumber_residues_len, int *ierr);
void zrv_model_res_num_from(struct zrv_model *mdl, struct zrv_model *mdl2,
                            const struct zrv_alignment *aln,
                            const struct zrv_libraries *libs, int *ierr);
void zrv_model_to_iupac(struct zrv_model *mdl,
                        const struct zrv_libraries *libs, int *ierr);
void zrv_model_color(struct zrv_model *mdl, const struct zrv_alignment *aln,
                     int *ierr);
void zrv_transfer_xyz(struct zrv_model *mdl, struct zrv_alignment *aln,
                      const struct zrv_io_data *io,
                      struct zrv_libraries *libs, float cluster_cut,
                      const char *cluster_method, int *ierr);
/* The caller supplies both buffers. */
void zrv_model_orient(struct zrv_model *mdl, float out_rotation[9],
                      float out_translation[3], int *ierr);
void zrv_model_make_region(struct zrv_model *mdl, struct zrv_libraries *libs,
                           float atom_accessibility, int region_size,
                           int *ierr);

/* Queries and comparisons */
void zrv_model_find_atoms(const struct zrv_model *mdl, const char *resnam,
                          const char *atms, int atms_width, int atms_len,
                          const int *resoffs, int resoffs_len, int start,
                          int *out_n, int **out_arr, int *out_arr_len,
                          const struct zrv_libraries *libs);
/* *out_arr is a malloc'ed array that the caller frees. Bound a walk over it by *out_arr_len, which
   is reported apart from *out_n. */
void zrv_model_find_dihedrals(const struct zrv_model *mdl, const char *resnam,
                              int idiht, int start, int *out_n,
                              int **out_arr, int *out_arr_len,
                              const struct zrv_libraries *libs);
/* Both models are const, so the comparison leaves their coordinates as they were; the only result
   is the float at out_rms. */
void zrv_model_fast_rmsd(const struct zrv_model *mdl,
                         const struct zrv_model *mdl2, float *out_rms,
                         int *ierr);
/* iss is a raw pointer passed through as given. */
void zrv_find_ss(int **iss, int *out_n, const struct zrv_structure *struc,
                 const struct zrv_sequence *seq, int *ierr);

/* Symmetry and volume */
void zrv_symmetry_define(struct zrv_model *mdl, const int *sel2, int sel2_len,
                         const int *sel3, int sel3_len,
                         const gboolean add_symmetry[2], float symmetry_weight,
                         int *ierr);
void zrv_symmetry_report(const struct zrv_model *mdl, float deviation);
void zrv_volume(struct zrv_model *mdl, const struct zrv_energy_data *edat,
                const struct zrv_libraries *libs, const char *file,
                const char *output, float grid_unit, int number_of_steps,
                gboolean orient, int *ierr);
/* Five floats stand side by side here, from probe_radius to rlink, so two swapped arguments still
   compile. Check the order at each call, as zrv_volume has none of these five. */
void zrv_volume_cavity(struct zrv_model *mdl,
                       const struct zrv_energy_data *edat,
                       const struct zrv_libraries *libs, const char *file,
                       const char *output, float grid_unit,
                       int number_of_steps, float probe_radius, float rcutp,
                       float rcutl, float vmin, float rlink, gboolean orient,
                       gboolean accuracy_border, int *ierr);

/* Parameter and topology libraries */
void zrv_parameters_clear(struct zrv_parameters *prm);
/* A gboolean is an int in GLib, so test the result for non-zero instead of comparing it with TRUE. */
gboolean zrv_parameters_in_memory(const struct zrv_parameters *prm);
void zrv_parameters_read(struct zrv_parameters *prm,
                         const struct zrv_libraries *libs, struct zrv_file *fh,
                         int *ierr);
void zrv_topology_clear(struct zrv_topology *tpl,
                        const struct zrv_libraries *libs);
gboolean zrv_topology_in_memory(const struct zrv_topology *tpl);
void zrv_topology_read(struct zrv_topology *tpl,
                       const struct zrv_libraries *libs, struct zrv_file *fh,
                       int *ierr);
void zrv_topology_model_write(const struct zrv_topology *tpl,
                              const struct zrv_libraries *libs,
                              struct zrv_file *fh, int *ierr);
void zrv_topology_model_make(struct zrv_topology *tpl,
                             const struct zrv_libraries *libs, int *ierr);
/* The text stays the core's and must not be freed. Take a copy if it is needed beyond a later
   zrv_topology_element_set on the same entry. */
const char *zrv_topology_element_get(const struct zrv_topology *tpl, int indx);
void zrv_topology_element_set(struct zrv_topology *tpl, int indx,
                              const char *val);

/* Trajectories */
void zrv_traj_write_header(const struct zrv_model *mdl, const char *file,
                           int skip, const int *sel, int sel_len,
                           int *out_unitnum, int *ierr);
/* unitnum must come from a successful zrv_traj_write_header. The selection is passed again with
   each set, and there is no ierr to check here. */
void zrv_traj_write_set(const struct zrv_model *mdl, const int *sel,
                        int sel_len, int unitnum);
/* Needs only the unit number, not the model, so keep that number until the last set is written. */
void zrv_traj_close(int unitnum);

/* Pseudo atoms and excluded pairs */
void zrv_pseudo_atom_update(struct zrv_model *mdl, int indx, int *ierr);
/* The caller frees *out_arr, whose length in ints is *out_arr_len. */
void zrv_pseudo_atom_get(const struct zrv_model *mdl, int indx, int *out_n,
                         int **out_arr, int *out_arr_len);
/* An atom list of variable length is accepted here, whereas zrv_excluded_pair_set takes exactly
   two indices and no count. */
int zrv_pseudo_atom_append(struct zrv_model *mdl, int typ, const int *indatm,
                           int indatm_len);
/* The array is the caller's to free; to change the stored pair, pass the new indices to
   zrv_excluded_pair_set. */
void zrv_excluded_pair_get(const struct zrv_model *mdl, int indx,
                           int **out_arr, int *out_arr_len);
/* indatm holds the pair's atom indices. */
void zrv_excluded_pair_set(struct zrv_model *mdl, int indx,
                           const int indatm[2]);
int zrv_model_nexcl_get(const struct zrv_model *mdl);
void zrv_model_nexcl_set(struct zrv_model *mdl, int num);
/* This count has a getter but no setter beside it, unlike the one read by zrv_model_nexcl_get. */
int zrv_model_npairs_get(const struct zrv_model *mdl);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_MODEL_H */
