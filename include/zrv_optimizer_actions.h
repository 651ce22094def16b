/* Actions run by an optimiser while it works. */

#ifndef ZRV_OPTIMIZER_ACTIONS_H
#define ZRV_OPTIMIZER_ACTIONS_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 on success, 1 on failure. */
typedef int (*cb_action)(void *data, void *optobj);

/* actionfunc_free(actionfunc_data) runs when the actions are freed. */
void zrv_optimizer_action_new(struct zrv_optimizer *opt,
                              cb_action actionfunc_cb,
                              cb_free actionfunc_free, void *actionfunc_data,
                              int skip, gboolean first, gboolean last);

void zrv_optimizer_actions_free(struct zrv_optimizer *opt);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_OPTIMIZER_ACTIONS_H */
