// Members of density maps and SAXS data.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

// The kind has to follow the C type exactly: cc is a float and norm_factor a double, and swapping
// their kinds would fail the row's type check. In both records the settable members are scalars,
// while the arrays have getters alone. An array getter returns a handle to the descriptor, not the
// numbers: grid goes on to zrv_float3_get with three indices, and intensity to zrv_double1_get
// with one. Those handles point inside the density or SAXS record and do not keep it alive.
// Setting nr_exp changes that count alone and leaves p_r_exp and r_exp as they are.
const table density_members = {
    // struct zrv_density
    ZRV_MEMBER_GET(density, vox_size, float_member),
    ZRV_MEMBER_GET(density, nx, int_member),
    ZRV_MEMBER_GET(density, ny, int_member),
    ZRV_MEMBER_GET(density, nz, int_member),
    ZRV_MEMBER_GET(density, px, float_member),
    ZRV_MEMBER_GET(density, py, float_member),
    ZRV_MEMBER_GET(density, pz, float_member),
    ZRV_MEMBER_GET(density, grid_sqr_sum, float_member),
    ZRV_MEMBER_GET(density, filter_type, int_member),
    ZRV_MEMBER_GET(density, function_type, int_member),
    ZRV_MEMBER_GET(density, cc, float_member),
    ZRV_MEMBER_GET(density, norm_factor, double_member),
    ZRV_MEMBER_GET(density, grid, embedded<zrv_float3_array>),
    ZRV_MEMBER_GET_SET(density, resolution, float_member),
    ZRV_MEMBER_GET_SET(density, sigma_factor, double_member),
    // struct zrv_saxsdata
    ZRV_MEMBER_GET(saxsdata, ns, int_member),
    ZRV_MEMBER_GET(saxsdata, maxs, int_member),
    ZRV_MEMBER_GET(saxsdata, nr, int_member),
    ZRV_MEMBER_GET(saxsdata, natomtyp, int_member),
    ZRV_MEMBER_GET(saxsdata, nscatts, int_member),
    ZRV_MEMBER_GET(saxsdata, s_max, double_member),
    ZRV_MEMBER_GET(saxsdata, s_min, double_member),
    ZRV_MEMBER_GET(saxsdata, dr, double_member),
    ZRV_MEMBER_GET(saxsdata, intensity, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, int_exp, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, sigma_exp, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, s, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, p_r, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, p_r_exp, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, r_exp, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, p_r_resamp, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(saxsdata, p_r_sig, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET_SET(saxsdata, s_low, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, s_hi, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, s_hybrid, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, c, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, rolloff, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, bfac, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, offset, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, chi_sq, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, rho_solv, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, dr_exp, double_member),
    ZRV_MEMBER_GET_SET(saxsdata, nr_exp, int_member),
};

}  // namespace zrv::views
