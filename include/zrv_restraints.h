/* Restraints, schedules, energy settings, features and energy evaluation. */
#ifndef ZRV_RESTRAINTS_H
#define ZRV_RESTRAINTS_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Groups of restraints and atom classes */

struct zrv_group_restraints *zrv_group_restraints_new(void *scriptobj);

void zrv_group_restraints_free(struct zrv_group_restraints *gprsr);

void zrv_group_restraints_read(struct zrv_group_restraints *gprsr,
                               const struct zrv_libraries *libs,
                               struct zrv_file *fh, int *ierr);

/* Works on the contents; the object itself still has to be released with
   zrv_group_restraints_free. */
void zrv_group_restraints_clear(struct zrv_group_restraints *gprsr);

/* Takes the enclosing group restraints, whereas the accessors below take the struct
   zrv_atom_classes directly. Unlike zrv_group_restraints_read, it needs no libraries. */
void zrv_atom_classes_read(struct zrv_group_restraints *gprsr,
                           struct zrv_file *fh, int *ierr);

/* The setters for name, residue and atom return no status, so indx must be valid before the call. */
void zrv_atom_classes_name_set(struct zrv_atom_classes *atc, int indx,
                               const char *val);

/* The returned strings stay the library's. */
const char *zrv_atom_classes_name_get(const struct zrv_atom_classes *atc,
                                      int indx);

void zrv_atom_classes_residue_set(struct zrv_atom_classes *atc, int indx,
                                  const char *val);

const char *zrv_atom_classes_residue_get(const struct zrv_atom_classes *atc,
                                         int indx);

void zrv_atom_classes_atom_set(struct zrv_atom_classes *atc, int indx,
                               const char *val);

const char *zrv_atom_classes_atom_get(const struct zrv_atom_classes *atc,
                                      int indx);

/* Restraints */

void zrv_restraints_clear(struct zrv_model *mdl);

/* Takes the restraints themselves, while zrv_restraints_clear takes the model. */
void zrv_restraints_unpick_all(struct zrv_restraints *rsr);

/* Each input array carries its own length, so the lengths must be kept in step by the caller.
   zrv_restraints_get returns iform, iftyp, modal, indatm and pcsr but neither group nor natm, so a
   restraint fetched that way cannot be added again from its outputs alone. */
void zrv_restraints_add(struct zrv_restraints *rsr, int iform, int group,
                        const int *iftyp, int iftyp_len,
                        const int *modal, int modal_len,
                        const int *natm, int natm_len,
                        const int *indatm, int indatm_len,
                        const float *pcsr, int pcsr_len,
                        gboolean use_array, int *out_n, int *ierr);

/* The four arrays are allocated by the library; the caller frees them. */
void zrv_restraints_get(const struct zrv_restraints *rsr, int indx,
                        int *out_iform,
                        int **out_iftyp, int *out_iftyp_len,
                        int **out_modal, int *out_modal_len,
                        int **out_indatm, int *out_indatm_len,
                        float **out_pcsr, int *out_pcsr_len, int *ierr);

/* Reads into the model, not into a bare struct zrv_restraints, from a handle that is already open. */
void zrv_restraints_read(struct zrv_model *mdl, struct zrv_file *fh,
                         int *ierr);

void zrv_restraints_write(struct zrv_model *mdl, struct zrv_file *fh,
                          int *ierr);

/* The model, energy data, alignment and libraries are all non-const, so values taken from them
   earlier may be stale afterwards. Three selections are passed, each followed by its own count.
   restraint_stdev must point at two floats but restraint_stdev2 at three, and C does not check
   either size. */
void zrv_restraints_make(struct zrv_model *mdl, struct zrv_energy_data *edat,
                         struct zrv_alignment *aln,
                         const struct zrv_io_data *io,
                         struct zrv_libraries *libs,
                         const int *sel1, int sel1_len,
                         const int *sel2, int sel2_len,
                         const int *sel3, int sel3_len,
                         const int residue_span_range[2],
                         const char *restraint_type, int restraint_sel_atoms,
                         int restraint_group, const char *basis_pdf_weight,
                         int distance_rsr_model, float maximal_distance,
                         float basis_relative_weight, gboolean spline_on_site,
                         gboolean residue_span_sign, gboolean intersegment,
                         gboolean dih_lib_only, float spline_dx,
                         int spline_min_points, float spline_range,
                         int mnch_lib, int accessibility_type,
                         const float restraint_stdev[2],
                         const float restraint_stdev2[3], int surftyp,
                         float distngh, float exclude_distance, int *ierr);

/* residue_ids must point at two ints; there is no length argument to say otherwise. */
void zrv_restraints_make_alpha(struct zrv_model *mdl,
                               const int residue_ids[2],
                               const struct zrv_libraries *libs, int *ierr);

void zrv_restraints_make_strand(struct zrv_model *mdl,
                                const int residue_ids[2],
                                const struct zrv_libraries *libs, int *ierr);

/* The pair holds atom indices here, not the residue ids that the alpha and strand calls take, and
   no libraries are needed. Both kinds are plain ints, so the compiler cannot catch a mix-up. */
void zrv_restraints_make_sheet(struct zrv_model *mdl, const int atom_ids[2],
                               int sheet_h_bonds, int *ierr);

/* restraints_filter has a length of its own, while residue_span_range is fixed at two ints. */
void zrv_restraints_pick(struct zrv_model *mdl, const int *sel1, int sel1_len,
                         const int residue_span_range[2],
                         int restraint_sel_atoms,
                         const float *restraints_filter,
                         int restraints_filter_len, int *ierr);

/* Unpicking and removing are separate steps. Finish the pick and unpick calls first, then use this
   one to drop what is left unpicked. */
void zrv_restraints_remove_unpicked(struct zrv_restraints *rsr);

void zrv_restraints_unpick_redundant(struct zrv_restraints *rsr, int *out_n);

/* atom_ids is an array of ints here, whereas zrv_restraints_top_add uses the same name for a block
   of characters. */
void zrv_restraints_unpick(struct zrv_model *mdl, const int *atom_ids,
                           int atom_ids_len, int *ierr);

/* atom_ids is a single block of fixed-width strings. With a width of 8 and a length of 4 it spans
   32 characters, and the third entry begins at offset 16. Shorter names must therefore be padded
   to the width, or the later entries shift. */
void zrv_restraints_top_add(struct zrv_model *mdl,
                            const float *restraint_parameters,
                            int restraint_parameters_len,
                            const char *atom_ids, int atom_ids_width,
                            int atom_ids_len, int *ierr);

/* Only mdl can be changed; mdl2 is const and serves as the reference. */
void zrv_restraints_reindex(struct zrv_model *mdl,
                            const struct zrv_model *mdl2, int *ierr);

/* The spline settings are ordered differently from zrv_restraints_make, which puts
   spline_min_points between spline_dx and spline_range. spline_select must point at three ints. */
void zrv_restraints_spline(struct zrv_model *mdl, struct zrv_energy_data *edat,
                           const struct zrv_libraries *libs, float spline_dx,
                           float spline_range, const int spline_select[3],
                           int spline_min_points, const char *output,
                           int *ierr);

/* Schedules */

void zrv_schedule_update(struct zrv_schedule *sched,
                         const int residue_span_range[2], int *out_n1,
                         int *out_n2, int *ierr);

/* The schedule is not const, so do not treat this as a pure query. */
void zrv_schedule_check(struct zrv_schedule *sched, int *ierr);

int zrv_schedule_optimizer_get(const struct zrv_schedule *sch);

/* Energy data and input data */

struct zrv_energy_data *zrv_energy_data_new(void);

void zrv_energy_data_free(struct zrv_energy_data *ene);

/* The density record must outlive its use by the energy data. */
void zrv_energy_data_density_set(struct zrv_energy_data *ene,
                                 const struct zrv_density *den);

/* Call this, or zrv_energy_data_free, before releasing the density record, since the record has to
   outlive its use by the energy data. */
void zrv_energy_data_density_unset(struct zrv_energy_data *ene);

struct zrv_io_data *zrv_io_data_new(void);

void zrv_io_data_free(struct zrv_io_data *io);

/* Features of restraints */

gboolean zrv_feature_isangle(int ifeat, int *ierr);

/* The returned value is what zrv_feature_deriv and zrv_feature_delta take as feat. Evaluate first,
   check ierr, then pass the same atoms and iftyp on to the derivative call. For a feature on 4
   atoms, indatm_len is 4 and each derivative buffer needs 4 floats. */
float zrv_feature_eval(const struct zrv_model *mdl, const int *indatm,
                       int indatm_len, int iftyp, int *ierr);

/* The three output arrays are the caller's, each indatm_len floats long. */
void zrv_feature_deriv(const struct zrv_model *mdl, const int *indatm,
                       int indatm_len, int iftyp, float feat,
                       float *out_dervx, float *out_dervy, float *out_dervz,
                       int *ierr);

/* Works from the two values alone, without a model or atoms. feat comes before rmean, and as both
   are floats a swapped pair goes unnoticed by the compiler. */
float zrv_feature_delta(float feat, float rmean, int iftyp, int *ierr);

/* Energy evaluation */

void zrv_energy(struct zrv_model *mdl, struct zrv_energy_data *edat,
                const struct zrv_libraries *libs, const int *sel1,
                int sel1_len, gboolean asgl_output,
                gboolean normalize_profile, const int residue_span_range[2],
                const char *output, const char *file, int smoothing_window,
                float *out_energy,
                const float *viol_report_cut, int viol_report_cut_len,
                const float *viol_report_cut2, int viol_report_cut2_len,
                const float *schedule_scale, int schedule_scale_len,
                float **out_terms, int *out_terms_len, int *ierr);

/* Gives a single float, with none of the report settings or per-term output that zrv_energy has.
   schedule_scale_len counts the floats in schedule_scale. */
void zrv_selection_objfunc(struct zrv_model *mdl, struct zrv_energy_data *edat,
                           const struct zrv_libraries *libs, const int *sel1,
                           int sel1_len, const int residue_span_range[2],
                           float *out_objfunc, const float *schedule_scale,
                           int schedule_scale_len, int *ierr);

/* Two arrays come back through pointer slots, each with its own length: bound the profile by
   *out_profile_len and the counts by *out_counts_len. out_val1 and out_val2 are single floats
   supplied by the caller. */
void zrv_rms_profile(struct zrv_model *mdl, struct zrv_energy_data *edat,
                     const struct zrv_libraries *libs, const int *sel1,
                     int sel1_len, const int residue_span_range[2],
                     gboolean energy_profile, gboolean viol_profile,
                     int iphytyp, const float *schedule_scale,
                     int schedule_scale_len,
                     float **out_profile, int *out_profile_len,
                     int **out_counts, int *out_counts_len,
                     float *out_val1, float *out_val2, int *ierr);

/* debug_function_cutoff must point at three floats, while residue_span_range needs two ints. */
void zrv_debug_function(struct zrv_model *mdl, struct zrv_energy_data *edat,
                        const struct zrv_libraries *libs, const int *sel1,
                        int sel1_len, const int residue_span_range[2],
                        const float debug_function_cutoff[3],
                        gboolean detailed_debugging,
                        const float *schedule_scale, int schedule_scale_len,
                        int *out_n, int *ierr);

/* The picked atoms come back ahead of the remaining inputs. */
void zrv_selection_hot_atoms(struct zrv_model *mdl,
                             struct zrv_energy_data *edat,
                             const struct zrv_libraries *libs,
                             const int *sel1, int sel1_len,
                             int **out_atoms, int *out_atoms_len,
                             const int residue_span_range[2],
                             float pick_hot_cutoff,
                             const float *viol_report_cut,
                             int viol_report_cut_len,
                             const float *schedule_scale,
                             int schedule_scale_len, int *ierr);

/* Built-in energy terms, installed at position indx of the energy data */

void zrv_gbsa_create(struct zrv_energy_data *edat, int indx,
                     int physical_type, const char *library,
                     int solvation_model, float cutoff);

/* Reports a status through ierr, as zrv_soap_pair_create does; check it before evaluating energies
   with this term. */
void zrv_soap_od_create(struct zrv_energy_data *edat, int indx,
                        int physical_type, const char *library, int *ierr);

/* Has no ierr, like zrv_gbsa_create, so the call itself gives no sign of whether the library could
   be used. */
void zrv_soap_access_create(struct zrv_energy_data *edat, int indx,
                            int physical_type, const char *library);

/* indx is the term's position in the energy data, so give each term its own when installing
   several. */
void zrv_soap_pair_create(struct zrv_energy_data *edat, int indx,
                          int physical_type, const char *library, int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_RESTRAINTS_H */
