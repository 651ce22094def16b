/* Array descriptors of the core library on x86-64 Linux.
 *
 * The module never looks inside a descriptor; it only passes its address.
 * What matters is the size, because descriptors are embedded by value in
 * the core library's records and so fix their layout: 6 + 3 x rank
 * pointer-sized words per descriptor, one word for a zrv_derv_pt. */

#ifndef ZRV_FORTRAN_POINTER_TYPES_H
#define ZRV_FORTRAN_POINTER_TYPES_H

/* Compile-time layout checks that read the same in C and C++. */
#ifndef ZRV_STATIC_ASSERT
#ifdef __cplusplus
#define ZRV_STATIC_ASSERT(expr, msg) static_assert(expr, msg)
#else
#define ZRV_STATIC_ASSERT(expr, msg) _Static_assert(expr, msg)
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* rank 1: 9 words */
struct zrv_int1_array {
  void *w[9];
};

/* rank 2: 12 words */
struct zrv_int2_array {
  void *w[12];
};

/* rank 3: 15 words */
struct zrv_int3_array {
  void *w[15];
};

struct zrv_int641_array {
  void *w[9];
};

struct zrv_float1_array {
  void *w[9];
};

struct zrv_float2_array {
  void *w[12];
};

struct zrv_float3_array {
  void *w[15];
};

/* rank 4: 18 words */
struct zrv_float4_array {
  void *w[18];
};

struct zrv_double1_array {
  void *w[9];
};

struct zrv_double2_array {
  void *w[12];
};

struct zrv_bool1_array {
  void *w[9];
};

struct zrv_uchar1_array {
  void *w[9];
};

struct zrv_char1_array {
  void *w[9];
};

struct zrv_char2_array {
  void *w[12];
};

struct zrv_char3_array {
  void *w[15];
};

/* array of derived-type records */
struct zrv_derv1_array {
  void *w[9];
};

/* pointer to a derived-type record, kept as one opaque word */
struct zrv_derv_pt {
  void *w;
};

#ifdef __cplusplus
}
#endif

ZRV_STATIC_ASSERT(sizeof(struct zrv_int1_array) == 9 * sizeof(void *),
                  "zrv_int1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_int2_array) == 12 * sizeof(void *),
                  "zrv_int2_array must be 12 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_int3_array) == 15 * sizeof(void *),
                  "zrv_int3_array must be 15 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_int641_array) == 9 * sizeof(void *),
                  "zrv_int641_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_float1_array) == 9 * sizeof(void *),
                  "zrv_float1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_float2_array) == 12 * sizeof(void *),
                  "zrv_float2_array must be 12 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_float3_array) == 15 * sizeof(void *),
                  "zrv_float3_array must be 15 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_float4_array) == 18 * sizeof(void *),
                  "zrv_float4_array must be 18 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_double1_array) == 9 * sizeof(void *),
                  "zrv_double1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_double2_array) == 12 * sizeof(void *),
                  "zrv_double2_array must be 12 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_bool1_array) == 9 * sizeof(void *),
                  "zrv_bool1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_uchar1_array) == 9 * sizeof(void *),
                  "zrv_uchar1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_char1_array) == 9 * sizeof(void *),
                  "zrv_char1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_char2_array) == 12 * sizeof(void *),
                  "zrv_char2_array must be 12 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_char3_array) == 15 * sizeof(void *),
                  "zrv_char3_array must be 15 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_derv1_array) == 9 * sizeof(void *),
                  "zrv_derv1_array must be 9 words");
ZRV_STATIC_ASSERT(sizeof(struct zrv_derv_pt) == sizeof(void *),
                  "zrv_derv_pt must be one word");

#endif /* ZRV_FORTRAN_POINTER_TYPES_H */
