/*
 * Reads, writes and exposes the elements of array descriptors, with one function family per
 * element type and rank. Callers pass the address of a descriptor embedded in a record and leave
 * its words alone. Get and set handle single elements, while the _pt functions hand out the raw
 * data for bulk work.
 */
#ifndef ZRV_ARRAYS_H
#define ZRV_ARRAYS_H

#include "zrv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element access to the core's array descriptors. Indexing and bounds are
   the core's; the _pt functions return the data address, which moves when
   the array is re-dimensioned. */

int zrv_int1_get(const struct zrv_int1_array *ptarr, int indx);
/* The descriptor is const but the returned data is not, so elements can be changed through it. No
   length comes with the pointer. */
int *zrv_int1_pt(const struct zrv_int1_array *ptarr);
/* No get or set is declared for this type, so elements are reached through the pointer. */
gint64 *zrv_int641_pt(const struct zrv_int641_array *ptarr);
void zrv_int1_set(struct zrv_int1_array *ptarr, int indx, int val);
float *zrv_float1_pt(const struct zrv_float1_array *ptarr);
float zrv_float1_get(const struct zrv_float1_array *ptarr, int indx);
void zrv_float1_set(struct zrv_float1_array *ptarr, int indx, float val);
double *zrv_double1_pt(const struct zrv_double1_array *ptarr);
double zrv_double1_get(const struct zrv_double1_array *ptarr, int indx);
void zrv_double1_set(struct zrv_double1_array *ptarr, int indx, double val);
unsigned char *zrv_uchar1_pt(const struct zrv_uchar1_array *ptarr);
int zrv_int2_get(const struct zrv_int2_array *ptarr, int indx1, int indx2);
void zrv_int2_set(struct zrv_int2_array *ptarr, int indx1, int indx2, int val);
float zrv_float2_get(const struct zrv_float2_array *ptarr, int indx1,
                     int indx2);
void zrv_float2_set(struct zrv_float2_array *ptarr, int indx1, int indx2,
                    float val);
double zrv_double2_get(const struct zrv_double2_array *ptarr, int indx1,
                       int indx2);
void zrv_double2_set(struct zrv_double2_array *ptarr, int indx1, int indx2,
                     double val);
int zrv_int3_get(const struct zrv_int3_array *ptarr, int indx1, int indx2,
                 int indx3);
void zrv_int3_set(struct zrv_int3_array *ptarr, int indx1, int indx2,
                  int indx3, int val);
float zrv_float3_get(const struct zrv_float3_array *ptarr, int indx1,
                     int indx2, int indx3);
void zrv_float3_set(struct zrv_float3_array *ptarr, int indx1, int indx2,
                    int indx3, float val);
/* Fetch zrv_float3_pt again after this call and discard older pointers. Pass retain as true if the
   present values are still needed. */
void zrv_float3_dimension(struct zrv_float3_array *ptarr, int dim1, int dim2,
                          int dim3, gboolean retain);
float *zrv_float3_pt(const struct zrv_float3_array *ptarr);

#ifdef __cplusplus
}
#endif

#endif /* ZRV_ARRAYS_H */
