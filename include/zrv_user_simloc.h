/* Alignment similarity scores supplied by user code. */

#ifndef ZRV_USER_SIMLOC_H
#define ZRV_USER_SIMLOC_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Score of alignment position ires between sequences is1 and is2;
 * returns 0 on success, 1 on failure. */
typedef int (*cb_simloc)(void *data, const struct zrv_alignment *alignment,
                         int ires, int is1, int is2, float *val);

void zrv_user_simloc_new(struct zrv_energy_data *edat, cb_simloc evalfunc_cb,
                         cb_free evalfunc_free, void *evalfunc_data);

void zrv_user_distsimloc_new(struct zrv_energy_data *edat,
                             cb_simloc evalfunc_cb, cb_free evalfunc_free,
                             void *evalfunc_data);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_USER_SIMLOC_H */
