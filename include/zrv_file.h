/* The core library's file handles: files opened by name, and streams run
 * on caller-supplied callbacks.
 *
 * zrv_types.h includes this header for the callback types of struct
 * zrv_file, so it must not include zrv_types.h in turn. */

#ifndef ZRV_FILE_H
#define ZRV_FILE_H

#include <stddef.h>
#include <glib.h>

#ifdef __cplusplus
extern "C" {
#endif

struct zrv_file;

/* Each callback sets *ierr to 0 on success, 1 on failure. */

/* Fill up to bufsize bytes of buffer; return the count, 0 at end of file. */
typedef size_t (*cb_readfunc)(void *data, void *buffer, size_t bufsize,
                              int *ierr);

/* Replace the content of str with the next line. */
typedef void (*cb_readlinefunc)(void *data, GString *str, int *ierr);

typedef void (*cb_writefunc)(void *data, const char *buffer, size_t bufsize,
                             int *ierr);

/* Release data when the core library drops its registration. */
typedef void (*cb_free)(void *data);

/* freefunc(data) is called exactly once, when the file is closed. */
struct zrv_file *zrv_file_open_stream(cb_readfunc readfunc,
                                      cb_readlinefunc readlinefunc,
                                      cb_writefunc writefunc,
                                      cb_free freefunc, void *data);

/* NULL on failure, with the error left pending. */
struct zrv_file *zrv_file_open(const char *path, const char *mode);

void zrv_file_close(struct zrv_file *fh, int *ierr);

void zrv_file_check_errors(struct zrv_file *fh, int *ierr);

void zrv_file_clear_errors(struct zrv_file *fh);

gboolean zrv_file_write_buffer(struct zrv_file *fh, const char *buffer,
                               size_t len, int *ierr);

gboolean zrv_file_read_buffer(struct zrv_file *fh, char *buffer,
                              size_t bufsize, int *ierr);

gboolean zrv_file_read_line(struct zrv_file *fh, GString *str,
                            int *out_line);

/* *contents is handed to the caller, who frees it with free. */
gboolean zrv_file_read_contents(struct zrv_file *fh, char **out_contents,
                                unsigned int *filelen);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_FILE_H */
