/* Redirecting the core library's log output. */

#ifndef ZRV_LOG_H
#define ZRV_LOG_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 on success, 1 on failure. */
typedef int (*cb_log)(void *data, const char *text);

/* logfunc_free(logfunc_data) runs when another log function replaces this
 * one. */
void zrv_log_function_set(cb_log logfunc_cb, cb_free logfunc_free,
                          void *logfunc_data);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_LOG_H */
