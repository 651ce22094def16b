/*
 * Declares calls that work on a zrv_model through arrays of atom indices, plus the optimisers and
 * rigid bodies that act on the same model. A selection query hands back a new index array with its
 * length, and that pair can go on as indatm or sel1 into the calls that edit, superpose, perturb
 * or optimise. Whether the model pointer is const shows if a call may change it. Optimiser records
 * are created, run and released by matching calls; the state optimiser splits its run into start,
 * stepwise calls and finish. Status comes back only through ierr, so calls without that argument
 * have no way to report a failure.
 */
#ifndef ZRV_SELECTION_H
#define ZRV_SELECTION_H

/* Atom selections, superposition, perturbation, optimisers and rigid bodies.
 * Every out_arr is malloc'd by the library; the caller frees it. */

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Selections */
void zrv_selection_com_get(const struct zrv_model *mdl, const int *indatm,
                           int indatm_len, float *out_x, float *out_y,
                           float *out_z);
/* Edits the model in place. As a parameter, vector[3] is just a float pointer, so the compiler
   does not check that three values are there. */
void zrv_selection_translate(struct zrv_model *mdl, const int *indatm,
                             int indatm_len, const float vector[3]);
void zrv_selection_rotate_axis(struct zrv_model *mdl, const int *indatm,
                               int indatm_len, const float axis[3], float angle);
/* The nine floats hold no shift. Applying both out_matrix and out_vector from zrv_superpose
   therefore takes this call and zrv_selection_translate, and the order matters: a matrix applied
   after a shift acts on the shift too. */
void zrv_selection_transform(struct zrv_model *mdl, const int *indatm,
                             int indatm_len, const float matrix[9]);
/* Turns one index list into another and leaves the input alone, so filters can be chained by
   passing out_arr on as the next indatm. Free the intermediate array once the next call has
   returned. */
void zrv_selection_atom_types(const struct zrv_model *mdl, const int *indatm,
                              int indatm_len, const char *atom_types,
                              int **out_arr, int *out_arr_len);
void zrv_selection_residue_types(const struct zrv_model *mdl,
                                 const int *indatm, int indatm_len,
                                 const char *residue_types, int **out_arr,
                                 int *out_arr_len,
                                 const struct zrv_libraries *libs);
void zrv_selection_het_residues(const struct zrv_model *mdl, const int *indatm,
                                int indatm_len, int **out_arr,
                                int *out_arr_len,
                                const struct zrv_libraries *libs);
void zrv_selection_water_residues(const struct zrv_model *mdl,
                                  const int *indatm, int indatm_len,
                                  int **out_arr, int *out_arr_len,
                                  const struct zrv_libraries *libs);
void zrv_selection_no_topology(const struct zrv_model *mdl, const int *indatm,
                               int indatm_len, int **out_arr, int *out_arr_len,
                               const struct zrv_libraries *libs);
void zrv_selection_std_residues(const struct zrv_model *mdl, const int *indatm,
                                int indatm_len, int **out_arr,
                                int *out_arr_len,
                                const struct zrv_libraries *libs);
void zrv_selection_defined(const struct zrv_model *mdl, const int *indatm,
                           int indatm_len, int **out_arr, int *out_arr_len);
/* Takes no index list: like zrv_selection_all, it starts from the whole model, which makes it a
   natural first link in a chain of filters. */
void zrv_selection_sphere(const struct zrv_model *mdl, float x, float y,
                          float z, float radius, int **out_arr,
                          int *out_arr_len);
void zrv_selection_all(const struct zrv_model *mdl, int **out_arr,
                       int *out_arr_len);
void zrv_selection_unbuild(struct zrv_model *mdl, const int *sel1,
                           int sel1_len);
/* Here libs is writable, unlike in the filters above, so do not share it with code that expects it
   to stay unchanged during the call. */
void zrv_selection_mutate(struct zrv_model *mdl, struct zrv_libraries *libs,
                          const int *sel1, int sel1_len,
                          const char *residue_type, int *ierr);

/* Superposition and perturbation */
/* The caller supplies out_matrix and out_vector. */
void zrv_superpose(struct zrv_model *mdl, struct zrv_model *mdl2,
                   const struct zrv_alignment *aln,
                   const struct zrv_libraries *libs, const int *sel1,
                   int sel1_len, const char *swap_atoms_in_res,
                   const char *reference_atom, float reference_distance,
                   gboolean superpose_refine, gboolean fit,
                   gboolean refine_local, float rms_cutoff, float *out_val1,
                   float *out_val2, float *out_val3, float out_matrix[9],
                   float out_vector[3], int *out_num1, int *out_num2,
                   int *out_num3, int *out_num4, float *out_val4,
                   float *out_val5, int *ierr);
/* The dihedrals list is one char block described by a width and a count, not an array of char
   pointers. */
void zrv_rotate_dihedrals(struct zrv_model *mdl, struct zrv_libraries *libs,
                          const int *sel1, int sel1_len, float deviation,
                          const char *change, const char *dihedrals,
                          int dihedrals_width, int dihedrals_len, int *ierr);
/* The random generator state lives inside libs, so draws made with it change the numbers that
   later calls on the same libs get. */
void zrv_randomize_xyz(struct zrv_model *mdl, struct zrv_libraries *libs,
                       const int *sel1, int sel1_len, float deviation,
                       int *ierr);

/* Optimisers */
/* scriptobj is stored as given; no reference is taken. */
struct zrv_md_optimizer *zrv_md_optimizer_new(void *scriptobj);
/* Releases the optimiser only; the script object was stored without a reference and stays its
   owner's concern. */
void zrv_md_optimizer_free(struct zrv_md_optimizer *opt);
/* The shift limits differ by method: this call takes a cap, zrv_cg_optimize takes a minimum, and
   zrv_qn_optimize takes a minimum and a maximum. */
void zrv_md_optimize(struct zrv_md_optimizer *mdopt, struct zrv_model *mdl,
                     struct zrv_energy_data *edat, struct zrv_libraries *libs,
                     const int *sel1, int sel1_len, gboolean init_velocities,
                     float temperature, float md_time_step,
                     float cap_atom_shift, int equilibrate, int max_iterations,
                     const int residue_span_range[2], const char *md_return,
                     float guide_factor, float guide_time, float friction,
                     const char *output, float *out_value, int *ierr);
/* There is no ierr here, so the caller must make sure that indx is valid. */
void zrv_md_optimizer_guide_f_get(const struct zrv_md_optimizer *mdopt,
                                  int indx, float *out_x, float *out_y,
                                  float *out_z);
struct zrv_cg_optimizer *zrv_cg_optimizer_new(void *scriptobj);
void zrv_cg_optimizer_free(struct zrv_cg_optimizer *opt);
void zrv_cg_optimize(struct zrv_cg_optimizer *cgopt, struct zrv_model *mdl,
                     struct zrv_energy_data *edat, struct zrv_libraries *libs,
                     const int *sel1, int sel1_len, float min_atom_shift,
                     int max_iterations, const int residue_span_range[2],
                     const char *output, float *out_value, int *ierr);
/* The other three kinds run in one optimize call; this one lets the caller drive the loop. */
struct zrv_state_optimizer *zrv_state_optimizer_new(void *scriptobj);
void zrv_state_optimizer_free(struct zrv_state_optimizer *opt);
/* Must come first: the later calls take neither a model nor a selection and rely on the ones given
   here. */
void zrv_state_optimizer_start(struct zrv_state_optimizer *opt,
                               struct zrv_model *mdl,
                               const struct zrv_libraries *libs,
                               struct zrv_energy_data *enedata,
                               const int *inds, int inds_len, int *ierr);
/* The array is the caller's own, so editing it does not move the optimiser; new values go in as
   the state argument of a later call. */
void zrv_state_optimizer_state_get(const struct zrv_state_optimizer *opt,
                                   float **out_arr, int *out_arr_len);
void zrv_state_optimizer_state_set(struct zrv_state_optimizer *opt,
                                   struct zrv_energy_data *enedata,
                                   const float *state, int state_len,
                                   int *ierr);
/* Hands back a new array on each call, so a loop that does not free it leaks one array per
   evaluation. */
void zrv_state_optimizer_energy(struct zrv_state_optimizer *opt,
                                struct zrv_energy_data *enedata,
                                const float *state, int state_len,
                                float *out_value, float **out_arr,
                                int *out_arr_len,
                                const struct zrv_libraries *libs, int *ierr);
/* Leaves nothing to free. The energy is the return value, so test ierr before using it. */
float zrv_state_optimizer_energy_only(struct zrv_state_optimizer *opt,
                                      struct zrv_energy_data *enedata,
                                      const float *state, int state_len,
                                      const struct zrv_libraries *libs,
                                      int *ierr);
void zrv_state_optimizer_next_step(struct zrv_state_optimizer *opt, int *ierr);
/* Ends the run but not the record, which still needs zrv_state_optimizer_free. */
void zrv_state_optimizer_finish(struct zrv_state_optimizer *opt, int *ierr);
struct zrv_qn_optimizer *zrv_qn_optimizer_new(void *scriptobj);
void zrv_qn_optimizer_free(struct zrv_qn_optimizer *opt);
void zrv_qn_optimize(struct zrv_qn_optimizer *qnopt, struct zrv_model *mdl,
                     struct zrv_energy_data *edat, struct zrv_libraries *libs,
                     const int *sel1, int sel1_len, float min_atom_shift,
                     float max_atom_shift, int max_iterations,
                     const int residue_span_range[2], const char *output,
                     float *out_value, int *ierr);

/* Rigid bodies */
void zrv_rigid_body_get(const struct zrv_model *mdl, int indx, int **out_arr,
                        int *out_arr_len, float *out_value);
void zrv_rigid_body_set(struct zrv_model *mdl, int indx, const int *indatm,
                        int indatm_len, float scale_factor);
int zrv_model_nrigid_get(const struct zrv_model *mdl);
/* When building bodies from nothing, set the count first and then fill the entries with
   zrv_rigid_body_set, which has no ierr to report a bad index. */
void zrv_model_nrigid_set(struct zrv_model *mdl, int num);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_SELECTION_H */
