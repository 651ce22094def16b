/* Energy terms supplied by user code. */

#ifndef ZRV_USER_TERMS_H
#define ZRV_USER_TERMS_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Energy of the n_atind atoms atind, and with deriv set its derivatives
 * (n_atind each) in dvx, dvy, dvz; returns 0 on success, 1 on failure. */
typedef int (*cb_teval)(void *data, const struct zrv_model *model,
                        gboolean deriv, const int *atind, int n_atind,
                        float *e_term, float *dvx, float *dvy, float *dvz,
                        struct zrv_profile_data *prof,
                        const struct zrv_energy_data *edat,
                        const struct zrv_libraries *libs);

/* evalfunc_free(evalfunc_data) runs when the term is deleted. */
void zrv_energy_term_new(struct zrv_energy_data *edat, int indx,
                         cb_teval evalfunc_cb, cb_free evalfunc_free,
                         void *evalfunc_data, float cutoff,
                         int physical_type);

void zrv_energy_term_del(struct zrv_energy_data *edat, int indx);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_USER_TERMS_H */
