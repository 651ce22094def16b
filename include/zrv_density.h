/* Density maps, small-angle scattering and model assessment. */
#ifndef ZRV_DENSITY_H
#define ZRV_DENSITY_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Density maps */

struct zrv_density *zrv_density_new(void *scriptobj);

/* Ends the life of a record from zrv_density_new. Other copies of the pointer dangle afterwards. */
void zrv_density_free(struct zrv_density *den);

/* Neither the map nor the model is const, so both may be altered; out_val carries back one float. */
void zrv_density_forces(struct zrv_density *den, struct zrv_model *mdl,
                        float *out_val);

/* filter_values must point to two floats, which the compiler does not check. px, py and pz follow
   density_type as separate floats, not as an array. */
void zrv_density_read(struct zrv_density *den, struct zrv_file *fh,
                      const char *em_density_format, int em_map_size,
                      const char *filter_type, float voxel_size,
                      float resolution, const float filter_values[2],
                      const char *density_type, float px, float py, float pz,
                      gboolean read_origin, const char *cc_func_type,
                      int *ierr);

/* The map is const and only ierr comes back in memory, so docking results are not returned to the
   caller. em_pdb_name is one character pointer described by a width and a length, while chains_num
   is an int array with its own length. */
void zrv_density_grid_search(const struct zrv_density *den,
                             const char *em_density_format,
                             int num_structures, const char *dock_order,
                             const char *start_type,
                             const char *translate_type, int number_of_steps,
                             float angular_step_size, float temperature,
                             int best_docked_models,
                             const char *em_fit_output_file,
                             const char *em_pdb_name, int em_pdb_name_width,
                             int em_pdb_name_len,
                             const int *chains_num, int chains_num_len,
                             int *ierr);

/* Small-angle scattering */

struct zrv_saxsdata *zrv_saxsdata_new(void);

/* The energy data may still point to this record, so detach it with zrv_saxsdata_pt_del before
   freeing it. */
void zrv_saxsdata_free(struct zrv_saxsdata *saxsd);

void zrv_saxs_intens(const struct zrv_model *mdl, struct zrv_saxsdata *saxsd,
                     const char *filename, gboolean fitflag, int *ierr);

/* Takes the energy data, not a scattering record, so attach one with zrv_saxsdata_pt_new
   beforehand. */
void zrv_saxs_chifun(struct zrv_energy_data *enedata,
                     const struct zrv_model *mdl, gboolean transfer_is,
                     int *ierr);

/* Same order as zrv_saxs_intens, but without fitflag. */
void zrv_saxs_pr(const struct zrv_model *mdl, struct zrv_saxsdata *saxsd,
                 const char *filename, int *ierr);

/* Counts and step sizes alternate (nr, dr, nr_exp, dr_exp), and C converts between int and double
   implicitly. If dr and nr are swapped, a step of 0.5 arrives as a count of 0. The five doubles
   around wswitch and the last flags also depend on position alone. */
void zrv_saxs_ini(struct zrv_saxsdata *saxsd, const struct zrv_model *mdl,
                  const int *sel1, int sel1_len, double s_min, double s_max,
                  int maxs, int nmesh, int natomtyp, const char *represtyp,
                  const char *filename, const char *wswitch, double s_hybrid,
                  double s_low, double s_hi, const char *spaceflag,
                  double rho_solv, gboolean use_lookup, int nr, double dr,
                  int nr_exp, double dr_exp, gboolean use_offset,
                  gboolean use_rolloff, gboolean use_conv, gboolean mixflag,
                  gboolean pr_smooth, int *ierr);

/* Opens by file name, whereas zrv_density_read expects a zrv_file handle. */
void zrv_saxs_read(struct zrv_saxsdata *saxsd, const char *filename,
                   int *ierr);

/* Same parameters as zrv_saxs_read, so only the function name tells which kind of data the file
   should hold. */
void zrv_saxs_pr_read(struct zrv_saxsdata *saxsd, const char *filename,
                      int *ierr);

/* The scattering record must outlive its use by the energy data. */
void zrv_saxsdata_pt_new(struct zrv_energy_data *edat, int indx,
                         const struct zrv_saxsdata *saxsd);

/* Takes the index used for zrv_saxsdata_pt_new, not the scattering record, which still has to be
   released with zrv_saxsdata_free. */
void zrv_saxsdata_pt_del(struct zrv_energy_data *edat, int indx);

/* Assessment */

void zrv_assess_ga341(const struct zrv_model *mdl,
                      const struct zrv_libraries *libs, float *out_val1,
                      float *out_val2, float *out_val3, float *out_val4,
                      float *out_val5, float *out_val6, float *out_val7,
                      float *out_val8, int *ierr);

/* The method is chosen by a string and gives one score, in contrast to the eight floats of
   zrv_assess_ga341. Check ierr before reading out_score. */
void zrv_assess_model(const struct zrv_model *mdl,
                      const struct zrv_libraries *libs,
                      const char *assess_method, float *out_score, int *ierr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_DENSITY_H */
