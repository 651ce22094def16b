// Array views.
#include "../convert/table.h"
#include "zorvane_core_headers.h"

namespace zrv::views {
using namespace rows;

// Binds the core's array accessors to Python as data: a row names the core function, the kind of
// its result, then one kind per argument in call order. An element getter takes the array handle
// and one int per dimension, and a setter adds the new value last, so zrv_float3_set takes ptarr,
// indx1, indx2, indx3 and val. Getters and _pt rows name a const array type, while setters and
// zrv_float3_dimension name a mutable one. A _pt row returns a handle typed by element; a
// SwigPyObject has no field for a length, so the extent must be known separately. The namespace
// keeps this table distinct from zrv::wrappers::arrays.
const table arrays = {
    ZRV_ROW(zrv_int1_get, none, returns_int, handle<"ptarr", const zrv_int1_array>,
            int_<"indx">),
    ZRV_ROW(zrv_int1_pt, none, returns_handle<int>, handle<"ptarr", const zrv_int1_array>),
    ZRV_ROW(zrv_int641_pt, none, returns_handle<gint64>,
            handle<"ptarr", const zrv_int641_array>),
    ZRV_ROW(zrv_int1_set, none, returns_none, handle<"ptarr", zrv_int1_array>, int_<"indx">,
            int_<"val">),
    ZRV_ROW(zrv_float1_pt, none, returns_handle<float>,
            handle<"ptarr", const zrv_float1_array>),
    ZRV_ROW(zrv_float1_get, none, returns_float, handle<"ptarr", const zrv_float1_array>,
            int_<"indx">),
    ZRV_ROW(zrv_float1_set, none, returns_none, handle<"ptarr", zrv_float1_array>,
            int_<"indx">, float_<"val">),
    ZRV_ROW(zrv_double1_pt, none, returns_handle<double>,
            handle<"ptarr", const zrv_double1_array>),
    ZRV_ROW(zrv_double1_get, none, returns_double, handle<"ptarr", const zrv_double1_array>,
            int_<"indx">),
    ZRV_ROW(zrv_double1_set, none, returns_none, handle<"ptarr", zrv_double1_array>,
            int_<"indx">, double_<"val">),
    ZRV_ROW(zrv_uchar1_pt, none, returns_handle<unsigned char>,
            handle<"ptarr", const zrv_uchar1_array>),
    ZRV_ROW(zrv_int2_get, none, returns_int, handle<"ptarr", const zrv_int2_array>,
            int_<"indx1">, int_<"indx2">),
    ZRV_ROW(zrv_int2_set, none, returns_none, handle<"ptarr", zrv_int2_array>, int_<"indx1">,
            int_<"indx2">, int_<"val">),
    ZRV_ROW(zrv_float2_get, none, returns_float, handle<"ptarr", const zrv_float2_array>,
            int_<"indx1">, int_<"indx2">),
    ZRV_ROW(zrv_float2_set, none, returns_none, handle<"ptarr", zrv_float2_array>,
            int_<"indx1">, int_<"indx2">, float_<"val">),
    ZRV_ROW(zrv_double2_get, none, returns_double, handle<"ptarr", const zrv_double2_array>,
            int_<"indx1">, int_<"indx2">),
    ZRV_ROW(zrv_double2_set, none, returns_none, handle<"ptarr", zrv_double2_array>,
            int_<"indx1">, int_<"indx2">, double_<"val">),
    ZRV_ROW(zrv_int3_get, none, returns_int, handle<"ptarr", const zrv_int3_array>,
            int_<"indx1">, int_<"indx2">, int_<"indx3">),
    ZRV_ROW(zrv_int3_set, none, returns_none, handle<"ptarr", zrv_int3_array>, int_<"indx1">,
            int_<"indx2">, int_<"indx3">, int_<"val">),
    ZRV_ROW(zrv_float3_get, none, returns_float, handle<"ptarr", const zrv_float3_array>,
            int_<"indx1">, int_<"indx2">, int_<"indx3">),
    ZRV_ROW(zrv_float3_set, none, returns_none, handle<"ptarr", zrv_float3_array>,
            int_<"indx1">, int_<"indx2">, int_<"indx3">, float_<"val">),
    ZRV_ROW(zrv_float3_dimension, none, returns_none, handle<"ptarr", zrv_float3_array>,
            int_<"dim1">, int_<"dim2">, int_<"dim3">, bool_<"retain">),
    ZRV_ROW(zrv_float3_pt, none, returns_handle<float>,
            handle<"ptarr", const zrv_float3_array>),
};

}  // namespace zrv::views
