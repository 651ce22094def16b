// Density maps, SAXS and assessment.
#include "method_table.h"
#include "zorvane_core_headers.h"

namespace zrv::wrappers {
using namespace rows;

// Exposes density map, small-angle scattering and model assessment functions to Python; methods()
// merges these entries with those of the other tables when the module's method table is first
// built. Output items such as out_float carry no name, so position alone tells them apart:
// zrv_assess_ga341 has eight in a row, and swapping two would not show in the table. Number widths
// are chosen per argument, with double_ for the real values of zrv_saxs_ini and float_ for those
// of zrv_density_read. Handle order varies too: zrv_saxs_intens takes mdl before saxsd,
// zrv_saxs_ini the reverse. Both free rows use pending where the matching new rows use none.
const table density = {
    // Density maps
    ZRV_ROW(zrv_density_new, none, returns_handle<zrv_density>, object<"scriptobj">),
    ZRV_ROW(zrv_density_free, pending, returns_none, handle<"den", zrv_density>),
    ZRV_ROW(zrv_density_forces, none, returns_none, handle<"den", zrv_density>,
            handle<"mdl", zrv_model>, out_float),
    ZRV_ROW(zrv_density_read, E, returns_none, handle<"den", zrv_density>,
            handle<"fh", zrv_file>, str<"em_density_format">, int_<"em_map_size">,
            str<"filter_type">, float_<"voxel_size">, float_<"resolution">,
            floats_n<"filter_values", 2>, str<"density_type">, float_<"px">, float_<"py">,
            float_<"pz">, bool_<"read_origin">, str<"cc_func_type">),
    ZRV_ROW(zrv_density_grid_search, E, returns_none, handle<"den", const zrv_density>,
            str<"em_density_format">, int_<"num_structures">, str<"dock_order">,
            str<"start_type">, str<"translate_type">, int_<"number_of_steps">,
            float_<"angular_step_size">, float_<"temperature">, int_<"best_docked_models">,
            str<"em_fit_output_file">, fstrs<"em_pdb_name">, ints<"chains_num">),

    // Small-angle scattering
    ZRV_ROW(zrv_saxsdata_new, none, returns_handle<zrv_saxsdata>),
    ZRV_ROW(zrv_saxsdata_free, pending, returns_none, handle<"saxsd", zrv_saxsdata>),
    ZRV_ROW(zrv_saxs_intens, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"saxsd", zrv_saxsdata>, str<"filename">, bool_<"fitflag">),
    ZRV_ROW(zrv_saxs_chifun, E, returns_none, handle<"enedata", zrv_energy_data>,
            handle<"mdl", const zrv_model>, bool_<"transfer_is">),
    ZRV_ROW(zrv_saxs_pr, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"saxsd", zrv_saxsdata>, str<"filename">),
    ZRV_ROW(zrv_saxs_ini, E, returns_none, handle<"saxsd", zrv_saxsdata>,
            handle<"mdl", const zrv_model>, ints<"sel1">, double_<"s_min">, double_<"s_max">,
            int_<"maxs">, int_<"nmesh">, int_<"natomtyp">, str<"represtyp">, str<"filename">,
            str<"wswitch">, double_<"s_hybrid">, double_<"s_low">, double_<"s_hi">,
            str<"spaceflag">, double_<"rho_solv">, bool_<"use_lookup">, int_<"nr">,
            double_<"dr">, int_<"nr_exp">, double_<"dr_exp">, bool_<"use_offset">,
            bool_<"use_rolloff">, bool_<"use_conv">, bool_<"mixflag">, bool_<"pr_smooth">),
    ZRV_ROW(zrv_saxs_read, E, returns_none, handle<"saxsd", zrv_saxsdata>, str<"filename">),
    ZRV_ROW(zrv_saxs_pr_read, E, returns_none, handle<"saxsd", zrv_saxsdata>,
            str<"filename">),
    ZRV_ROW(zrv_saxsdata_pt_new, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, handle<"saxsd", const zrv_saxsdata>),
    ZRV_ROW(zrv_saxsdata_pt_del, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">),

    // Assessment
    ZRV_ROW(zrv_assess_ga341, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"libs", const zrv_libraries>, out_float, out_float, out_float, out_float,
            out_float, out_float, out_float, out_float),
    ZRV_ROW(zrv_assess_model, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"libs", const zrv_libraries>, str<"assess_method">, out_float),
};

}  // namespace zrv::wrappers
