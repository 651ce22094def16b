/* Features computed by user code from atom positions. */

#ifndef ZRV_USER_FEATURES_H
#define ZRV_USER_FEATURES_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* All callbacks return 0 on success, 1 on failure. */

/* Feature value of the in2 atoms in1. */
typedef int (*cb_feval)(void *data, const struct zrv_model *model,
                        const int *in1, int in2, float *out1);

/* Derivatives of feature value in3 with respect to x, y and z of each of
 * the in2 atoms. */
typedef int (*cb_fderiv)(void *data, const struct zrv_model *model,
                         const int *in1, int in2, float in3, float *out1,
                         float *out2, float *out3);

/* Whether the feature is an angle. */
typedef int (*cb_fangle)(void *data, gboolean *out1);

/* No release function: the registration lasts for the rest of the process. */
int zrv_user_feature_new(cb_feval evalfunc_cb, void *evalfunc_data,
                         cb_fderiv derivfunc_cb, void *derivfunc_data,
                         cb_fangle anglefunc_cb, void *anglefunc_data);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_USER_FEATURES_H */
