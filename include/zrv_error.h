/* The core library's pending error record. */

#ifndef ZRV_ERROR_H
#define ZRV_ERROR_H

#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Hands the pending error to the caller, who frees it with g_error_free;
 * NULL when none is pending. */
GError *zrv_error_get(void);

GQuark zrv_error_quark(void);

void zrv_error_clear(void);

#define ZRV_ERROR zrv_error_quark()

#ifdef __cplusplus
}
#endif

#endif /* ZRV_ERROR_H */
