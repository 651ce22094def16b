/* Mathematical restraint forms supplied by user code. */

#ifndef ZRV_USER_FORMS_H
#define ZRV_USER_FORMS_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* All callbacks return 0 on success, 1 on failure. */

/* Restraint value, and with deriv set its n_feat derivatives. */
typedef int (*cb_reval)(void *data, const float *feat, const int *iftyp,
                        const int *modal, int n_feat, const float *pcsr,
                        int n_pcsr, gboolean deriv, float *fderv, float *val);

/* Violation measures: one value each. */
typedef int (*cb_vmin)(void *data, const float *feat, const int *iftyp,
                       const int *modal, int n_feat, const float *pcsr,
                       int n_pcsr, float *val);
/* Has the same parameter list as cb_vmin, and the Python bridge relies on that:
   python_cb_violation serves all four violation measures, so changing one signature means changing
   the others or writing a separate callback. */
typedef int (*cb_vheavy)(void *data, const float *feat, const int *iftyp,
                         const int *modal, int n_feat, const float *pcsr,
                         int n_pcsr, float *val);
/* Writes a single float whatever n_feat is: with three features, still only val[0]. The Python
   bridge leaves val untouched when the callable raises or returns something that is not a number. */
typedef int (*cb_rvmin)(void *data, const float *feat, const int *iftyp,
                        const int *modal, int n_feat, const float *pcsr,
                        int n_pcsr, float *val);
/* Nothing in the arguments says which measure is wanted; only the function and data pair
   registered for it does. Since the four types are identical, swapping two of them at registration
   compiles without complaint. */
typedef int (*cb_rvheavy)(void *data, const float *feat, const int *iftyp,
                          const int *modal, int n_feat, const float *pcsr,
                          int n_pcsr, float *val);

/* Restraint means: n_feat values each. */
typedef int (*cb_rsrmin)(void *data, const float *feat, const int *iftyp,
                         const int *modal, int n_feat, const float *pcsr,
                         int n_pcsr, float *val);
/* Unlike the violation measures, val needs room for n_feat floats: with n_feat 2 the callback
   fills val[0] and val[1]. */
typedef int (*cb_rsrheavy)(void *data, const float *feat, const int *iftyp,
                           const int *modal, int n_feat, const float *pcsr,
                           int n_pcsr, float *val);

/* Lowest and highest feature value for the given spline_range. */
typedef int (*cb_range)(void *data, int iftyp, int modal, const float *pcsr,
                        int n_pcsr, float spline_range, float *minfeat,
                        float *maxfeat);

/* No release functions: the registrations last for the rest of the
 * process. */
int zrv_user_form_new(cb_reval evalfunc_cb, void *evalfunc_data,
                      cb_vmin vminfunc_cb, void *vminfunc_data,
                      cb_vheavy vheavyfunc_cb, void *vheavyfunc_data,
                      cb_rvmin rvminfunc_cb, void *rvminfunc_data,
                      cb_rvheavy rvheavyfunc_cb, void *rvheavyfunc_data,
                      cb_rsrmin rsrminfunc_cb, void *rsrminfunc_data,
                      cb_rsrheavy rsrheavyfunc_cb, void *rsrheavyfunc_data);

/* Takes the range callback last, after the same seven pairs in the same order, which the Python
   row mirrors. Every data pointer has to stay valid until the process ends, so after a successful
   call the bridge gives up its reference to each callable without dropping it. */
int zrv_user_form_new2(cb_reval evalfunc_cb, void *evalfunc_data,
                       cb_vmin vminfunc_cb, void *vminfunc_data,
                       cb_vheavy vheavyfunc_cb, void *vheavyfunc_data,
                       cb_rvmin rvminfunc_cb, void *rvminfunc_data,
                       cb_rvheavy rvheavyfunc_cb, void *rvheavyfunc_data,
                       cb_rsrmin rsrminfunc_cb, void *rsrminfunc_data,
                       cb_rsrheavy rsrheavyfunc_cb, void *rsrheavyfunc_data,
                       cb_range rangefunc_cb, void *rangefunc_data);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_USER_FORMS_H */
