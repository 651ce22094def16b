#ifndef ZRV_STARTUP_H
#define ZRV_STARTUP_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Run-level functions, the libraries record and file-name utilities.
   Strings marked "caller frees" are malloc'ed by the core and must be
   released with free; all other char * results stay the core's. */

void zrv_start(int *ierr);
/* Both strings, when set, are the caller's to free. */
void zrv_init_cmdline(int numarg, char **out_str1, char **out_str2,
                      int *ierr);
const char *zrv_incdir_get(void);
const char *zrv_dynlibdir_get(void);
void zrv_end(void);
/* scriptobj is stored, not referenced. */
struct zrv_libraries *zrv_libraries_new(void *scriptobj);
void zrv_libraries_free(struct zrv_libraries *libs);
int zrv_libraries_rand_seed_get(const struct zrv_libraries *libs);
void zrv_libraries_rand_seed_set(struct zrv_libraries *libs, int rand_seed);
void zrv_libraries_read_libs(struct zrv_libraries *libs,
                             struct zrv_file *restyp_lib_file, int *ierr);
float zrv_random_number(struct zrv_libraries *libs);
int zrv_random_integer(struct zrv_libraries *libs, int imin, int imax);
void zrv_random_perturb(struct zrv_libraries *libs, int n);
void zrv_principal_components(const char *matrix_file, const char *file,
                              int *ierr);
void zrv_dendrogram(const char *matrix_file, float cluster_cut, int *ierr);
void zrv_read_restyp_lib(struct zrv_libraries *libs, struct zrv_file *fh,
                         int *ierr);
void zrv_pssmdb_make(const struct zrv_libraries *libs,
                     const char *profile_list_file, const char *profile_format,
                     const char *rr_file, float matrix_offset,
                     float matrix_scaling_factor, const char *pssmdb_name,
                     const char *pssm_weights_type, int *ierr);
const char *zrv_libdir_get(void);
void zrv_jobname_set(const char *jobname);
const char *zrv_jobname_get(void);
/* Both strings stay the core's. */
void zrv_ga341libs_get(const char **out_str1, const char **out_str2);
char *zrv_bindir_get(void); /* caller frees */
char *zrv_inifil_get(void); /* caller frees */
gboolean zrv_debug_get(void);
void zrv_install_dir_set(const char *dir);
void zrv_embedded_set(gboolean embedded);
gboolean zrv_embedded_get(void);
const char *zrv_build_date_get(void);
const char *zrv_exe_type_get(void);
char *zrv_current_time_get(void); /* caller frees */
void zrv_time_mark(void);
char *zrv_header_get(void); /* caller frees */
void zrv_header_write(void);
char *zrv_short_version_get(void); /* caller frees */
char *zrv_long_version_get(void); /* caller frees */
gboolean zrv_oquera_get(void);
void zrv_top_pre(void);
void zrv_top_post(void);
void zrv_system(const char *command, const char *output, int *ierr);
char *zrv_uname(void); /* caller frees */
gboolean zrv_libraries_serialize(struct zrv_file *fh,
                                 const struct zrv_libraries *libs, int *ierr);
gboolean zrv_libraries_unserialize(struct zrv_file *fh,
                                   struct zrv_libraries *libs, int *ierr);
void zrv_log_write(const char *str);
int zrv_log_get(int level);
void zrv_log_set(int level, int value);
char *zrv_file_expand(const char *filename); /* caller frees */
void zrv_file_delete(const char *file, int *ierr);
gboolean zrv_file_exists(const char *file);
void zrv_inquire(const char *file, int *out_n);
/* Caller frees the returned name. */
char *zrv_file_prep(const char *infil, const char *action,
                    gboolean *out_compressed, int *ierr);
void zrv_file_unprep(const char *fname, const char *realname,
                     const char *action, gboolean compressed, int *ierr);
gboolean zrv_file_exists_z(const char *filename);
/* dirs and exts are NULL-terminated lists. */
char *zrv_file_exists_z_path(const char *filename, char **dirs,
                             char **exts); /* caller frees */
char *zrv_pdb_filename_get(const char *filename, char **dirs,
                           int *ierr); /* caller frees */
char *zrv_fullfn(const char *filename, char **dirs, char **exts,
                 int *ierr); /* caller frees */

#ifdef __cplusplus
}
#endif

#endif /* ZRV_STARTUP_H */
