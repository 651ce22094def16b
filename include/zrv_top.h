/* Top-level operations, numbered I/O units and the table hooks. */
#ifndef ZRV_TOP_H
#define ZRV_TOP_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Table hooks; the records themselves are made and owned elsewhere. */

void zrv_mdt_library_init(struct zrv_mdt_library *mlib);

/* Undoes zrv_mdt_library_init. The record itself belongs to whoever made it and still has to be
   released there. */
void zrv_mdt_library_dealloc(struct zrv_mdt_library *mlib);

void zrv_mdt_init(struct zrv_mdt *mdt);

/* Pairs with zrv_mdt_init and, like the library hook, leaves the zrv_mdt record itself to its
   owner. */
void zrv_mdt_dealloc(struct zrv_mdt *mdt);

/* The table is writable here but const in zrv_mdt_precalc and zrv_mdt_getdata, so checks that
   adjust the table belong before those two. */
void zrv_mdt_setup_check(struct zrv_mdt *mdt,
                         const struct zrv_mdt_library *mlib, int *ierr);

/* The count comes back right after the table, ahead of the inputs. */
void zrv_mdt_getdata(const struct zrv_mdt *mdt, int *out_n,
                     struct zrv_alignment *aln, float distngh,
                     gboolean sdchngh, int surftyp, int iacc1typ,
                     const struct zrv_io_data *io,
                     struct zrv_libraries *libs, int *ierr);

/* Of the four records passed, only aln is writable, so an alignment shared with other code must
   not be treated as read-only across this call. */
void zrv_mdt_precalc(const struct zrv_mdt *mdt,
                     const struct zrv_mdt_library *mlib,
                     struct zrv_alignment *aln,
                     const struct zrv_libraries *libs, int *ierr);

/* Input/output units and control */

void zrv_top_error(int error_status, int stop_on_error);

/* The names in objects sit in one char block: with a width of 10 and a length of 3 it spans 30
   chars. An array of char pointers would be misread. */
void zrv_top_write(int io_unit, const char *objects, int objects_width,
                   int objects_len, int *ierr);

/* *out_str is malloc'd (or left null); the caller frees it. */
void zrv_top_read(int io_unit, char **out_str, int *ierr);

/* The caller picks io_unit, and the same number then ties together the read, write and close
   calls. */
void zrv_top_open(int io_unit, const char *objects_file,
                  const char *output_directory, const char *file_status,
                  const char *file_access, int *out_n, int *ierr);

void zrv_top_close(int io_unit);

void zrv_top_stop(void);

/* Operations by file name */

void zrv_top_read_schedule(struct zrv_model *mdl, const char *file,
                           const float *schedule_scale,
                           int schedule_scale_len, int *ierr);

/* One entry point for several methods, chosen by optimization_method. No optimiser record is
   passed, so there is none to create or free, but arguments that matter to one method only, such
   as the temperature, still have to be supplied. */
void zrv_top_optimize(struct zrv_model *mdl, struct zrv_energy_data *edat,
                      struct zrv_libraries *libs, const int *sel1,
                      int sel1_len, int optimization_method,
                      gboolean init_velocities, float temperature,
                      float md_time_step, float min_atom_shift,
                      float cap_atom_shift, int trace_output, int equilibrate,
                      int max_iterations, const int residue_span_range[2],
                      const char *md_return, const char *output,
                      float *out_val, int *ierr);

/* The picked atoms come back ahead of the remaining inputs. */
void zrv_top_pick_atoms(struct zrv_model *mdl, const struct zrv_alignment *aln,
                        const struct zrv_libraries *libs, const int *sel,
                        int sel_len, int **out_atoms, int *out_atoms_len,
                        int pick_atoms_set, float sphere_radius,
                        const float selection_slab[5], const int gap_extension[2],
                        const int minmax_loop_length[2], const char *res_types,
                        const char *atom_types, const char *selection_mode,
                        const char *selection_search,
                        const char *selection_status,
                        const char *selection_from,
                        const char sphere_center[2], int sphere_center_width,
                        const char selection_segment[2],
                        int selection_segment_width, int *ierr);

void zrv_top_switch_trace(struct zrv_model *mdl, const char *file,
                          const char *output_directory, int *ierr);

/* The second model is a plain zrv_model, so a model used elsewhere can be passed here; it is
   writable even though the call writes a file. */
void zrv_top_write_model2(struct zrv_model *mdl2,
                          const struct zrv_libraries *libs, const char *file,
                          const char *model_format, gboolean no_ter,
                          int *ierr);

/* The [2] counts entries, not bytes. The parameter is really a char pointer and
   model2_segment_width gives the size of an entry, so with a width of 5 the caller supplies 10
   chars. */
void zrv_top_read_model2(struct zrv_model *mdl2, const struct zrv_io_data *io,
                         struct zrv_libraries *libs, const char *file,
                         const char *model_format,
                         const char model2_segment[2],
                         int model2_segment_width, int *ierr);

/* The schedule ends up in the model, whose embedded zrv_schedule has fixed tables of 50 steps. */
void zrv_top_make_schedule(struct zrv_model *mdl, int library_schedule,
                           const int residue_span_range[2],
                           const float *schedule_scale,
                           int schedule_scale_len, int *ierr);

/* Only reads the model; zrv_top_read_schedule is the way back from a file, and takes its scale
   factors as a separate argument. */
void zrv_top_write_schedule(const struct zrv_model *mdl, const char *file,
                            const char *output_directory, int *ierr);

/* Fills two records from one file. A zrv_libraries has a zrv_parameters embedded in it, but libs
   is const here, so the target is named separately through prm. */
void zrv_top_read_parameters(struct zrv_parameters *prm,
                             struct zrv_group_restraints *gprsr,
                             const struct zrv_libraries *libs,
                             const char *file, int *ierr);

/* The two name lists are separate char blocks with their own width and length; a width that fits
   one list need not fit the other. */
void zrv_top_read_alignment2(struct zrv_alignment *aln2,
                             const struct zrv_io_data *io,
                             const struct zrv_libraries *libs,
                             const char *align_codes2, int align_codes2_width,
                             int align_codes2_len,
                             const char *atom_files2, int atom_files2_width,
                             int atom_files2_len, const char *file,
                             gboolean remove_gaps,
                             const char *alignment_format, int *out_n,
                             int *ierr);

void zrv_top_expand_alignment(struct zrv_alignment *aln,
                              const int expand_control[5],
                              const char *root_name, const char *file_id,
                              const char *file_ext, int *ierr);

/* model_segment follows the same layout as model2_segment above: two entries of
   model_segment_width chars in one block. */
void zrv_top_write_pdb_xref(struct zrv_model *mdl,
                            const struct zrv_libraries *libs,
                            const char *file, const char model_segment[2],
                            int model_segment_width, int *ierr);

/* Shares its name prefix with no other call here, yet uses the same ierr convention: test it
   before relying on the output file. */
void zrv_make_chains(struct zrv_model *mdl, const struct zrv_libraries *libs,
                     const char *file, const char *structure_types,
                     float minimal_resolution, int minimal_chain_length,
                     int max_nonstdres, gboolean chop_nonstd_termini,
                     int minimal_stdres, const char *alignment_format,
                     int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_TOP_H */
