/* Test control of the stand-in's array storage.
 *
 * The element functions of zrv_arrays.h read and write storage that the
 * stand-in allocates behind a descriptor. These hooks give any descriptor
 * storage and look inside it, so that tests (through ctypes, with a
 * handle's integer value as the address) can exercise every array type.
 * Indices are 0-based; `rank` is 1 to 3 unless said otherwise. */

#ifndef ZRVDEV_ARRAYS_H
#define ZRVDEV_ARRAYS_H

#include <stddef.h>

#include "zrvdev.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives `descriptor` fresh zeroed storage of the given rank, element size
 * (1 to 64 bytes) and extents (those beyond the rank are ignored, negative
 * ones count as 0), releasing what it held; with an extent of 0 it holds
 * no storage. An out-of-range rank or size changes nothing. */
ZRVDEV_API void zrvdev_array_dimension(void *descriptor, int rank,
                                       int elem_size, int d1, int d2, int d3);

/* A fresh zeroed (empty) descriptor of `rank` 1 to 4, or NULL; release it
 * with zrvdev_free_descriptor. */
ZRVDEV_API void *zrvdev_new_descriptor(int rank);

/* Releases the storage of `descriptor` and the block itself. */
ZRVDEV_API void zrvdev_free_descriptor(void *descriptor);

/* The address of one element, or NULL when the descriptor holds no
 * storage of that rank and element size or an index is out of range. */
ZRVDEV_API void *zrvdev_array_element(const void *descriptor, int rank,
                                      int elem_size, int i1, int i2, int i3);

/* The extent of dimension `dim` (0-based), 0 for an empty descriptor. */
ZRVDEV_API int zrvdev_array_extent(const void *descriptor, int dim);

/* The element size, 0 for an empty descriptor. */
ZRVDEV_API int zrvdev_array_elem_size(const void *descriptor);

/* How many storage blocks the stand-in holds behind descriptors. */
ZRVDEV_API long zrvdev_array_blocks(void);

/* Releases the storage of every descriptor embedded in the `size` bytes at
 * `record`, as freeing a record does. */
ZRVDEV_API void zrvdev_release_arrays(void *record, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* ZRVDEV_ARRAYS_H */
