// Members of density maps and SAXS data.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table density_members = {
    // struct zrv_density
    member_getter<"zrv_density_vox_size_get", &zrv_density::vox_size, float_member>::make(),
    member_getter<"zrv_density_nx_get", &zrv_density::nx, int_member>::make(),
    member_getter<"zrv_density_ny_get", &zrv_density::ny, int_member>::make(),
    member_getter<"zrv_density_nz_get", &zrv_density::nz, int_member>::make(),
    member_getter<"zrv_density_px_get", &zrv_density::px, float_member>::make(),
    member_getter<"zrv_density_py_get", &zrv_density::py, float_member>::make(),
    member_getter<"zrv_density_pz_get", &zrv_density::pz, float_member>::make(),
    member_getter<"zrv_density_grid_sqr_sum_get", &zrv_density::grid_sqr_sum, float_member>::make(),
    member_getter<"zrv_density_filter_type_get", &zrv_density::filter_type, int_member>::make(),
    member_getter<"zrv_density_function_type_get", &zrv_density::function_type, int_member>::make(),
    member_getter<"zrv_density_cc_get", &zrv_density::cc, float_member>::make(),
    member_getter<"zrv_density_norm_factor_get", &zrv_density::norm_factor, double_member>::make(),
    member_getter<"zrv_density_grid_get", &zrv_density::grid, embedded<zrv_float3_array>>::make(),
    member_getter<"zrv_density_resolution_get", &zrv_density::resolution, float_member>::make(),
    member_setter<"zrv_density_resolution_set", &zrv_density::resolution, float_member>::make(),
    member_getter<"zrv_density_sigma_factor_get", &zrv_density::sigma_factor, double_member>::make(),
    member_setter<"zrv_density_sigma_factor_set", &zrv_density::sigma_factor, double_member>::make(),
    // struct zrv_saxsdata
    member_getter<"zrv_saxsdata_ns_get", &zrv_saxsdata::ns, int_member>::make(),
    member_getter<"zrv_saxsdata_maxs_get", &zrv_saxsdata::maxs, int_member>::make(),
    member_getter<"zrv_saxsdata_nr_get", &zrv_saxsdata::nr, int_member>::make(),
    member_getter<"zrv_saxsdata_natomtyp_get", &zrv_saxsdata::natomtyp, int_member>::make(),
    member_getter<"zrv_saxsdata_nscatts_get", &zrv_saxsdata::nscatts, int_member>::make(),
    member_getter<"zrv_saxsdata_s_max_get", &zrv_saxsdata::s_max, double_member>::make(),
    member_getter<"zrv_saxsdata_s_min_get", &zrv_saxsdata::s_min, double_member>::make(),
    member_getter<"zrv_saxsdata_dr_get", &zrv_saxsdata::dr, double_member>::make(),
    member_getter<"zrv_saxsdata_intensity_get", &zrv_saxsdata::intensity, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_int_exp_get", &zrv_saxsdata::int_exp, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_sigma_exp_get", &zrv_saxsdata::sigma_exp, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_s_get", &zrv_saxsdata::s, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_p_r_get", &zrv_saxsdata::p_r, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_p_r_exp_get", &zrv_saxsdata::p_r_exp, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_r_exp_get", &zrv_saxsdata::r_exp, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_p_r_resamp_get", &zrv_saxsdata::p_r_resamp, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_p_r_sig_get", &zrv_saxsdata::p_r_sig, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_saxsdata_s_low_get", &zrv_saxsdata::s_low, double_member>::make(),
    member_setter<"zrv_saxsdata_s_low_set", &zrv_saxsdata::s_low, double_member>::make(),
    member_getter<"zrv_saxsdata_s_hi_get", &zrv_saxsdata::s_hi, double_member>::make(),
    member_setter<"zrv_saxsdata_s_hi_set", &zrv_saxsdata::s_hi, double_member>::make(),
    member_getter<"zrv_saxsdata_s_hybrid_get", &zrv_saxsdata::s_hybrid, double_member>::make(),
    member_setter<"zrv_saxsdata_s_hybrid_set", &zrv_saxsdata::s_hybrid, double_member>::make(),
    member_getter<"zrv_saxsdata_c_get", &zrv_saxsdata::c, double_member>::make(),
    member_setter<"zrv_saxsdata_c_set", &zrv_saxsdata::c, double_member>::make(),
    member_getter<"zrv_saxsdata_rolloff_get", &zrv_saxsdata::rolloff, double_member>::make(),
    member_setter<"zrv_saxsdata_rolloff_set", &zrv_saxsdata::rolloff, double_member>::make(),
    member_getter<"zrv_saxsdata_bfac_get", &zrv_saxsdata::bfac, double_member>::make(),
    member_setter<"zrv_saxsdata_bfac_set", &zrv_saxsdata::bfac, double_member>::make(),
    member_getter<"zrv_saxsdata_offset_get", &zrv_saxsdata::offset, double_member>::make(),
    member_setter<"zrv_saxsdata_offset_set", &zrv_saxsdata::offset, double_member>::make(),
    member_getter<"zrv_saxsdata_chi_sq_get", &zrv_saxsdata::chi_sq, double_member>::make(),
    member_setter<"zrv_saxsdata_chi_sq_set", &zrv_saxsdata::chi_sq, double_member>::make(),
    member_getter<"zrv_saxsdata_rho_solv_get", &zrv_saxsdata::rho_solv, double_member>::make(),
    member_setter<"zrv_saxsdata_rho_solv_set", &zrv_saxsdata::rho_solv, double_member>::make(),
    member_getter<"zrv_saxsdata_dr_exp_get", &zrv_saxsdata::dr_exp, double_member>::make(),
    member_setter<"zrv_saxsdata_dr_exp_set", &zrv_saxsdata::dr_exp, double_member>::make(),
    member_getter<"zrv_saxsdata_nr_exp_get", &zrv_saxsdata::nr_exp, int_member>::make(),
    member_setter<"zrv_saxsdata_nr_exp_set", &zrv_saxsdata::nr_exp, int_member>::make(),
};

}  // namespace zrv::views
