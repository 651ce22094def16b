// Top-level functions and table hooks.
#include "method_table.h"
#include "zorvane_core_headers.h"

namespace zrv::wrappers {
using namespace rows;

// Describes, one row per C function, how the module's top-level calls take arguments and give
// results: the function, a flag (E or none), the return kind, then the arguments in order. Every
// row says returns_none, so values come back only through the out_ entries, which hold a place
// among the inputs: second in zrv_mdt_getdata, fifth in zrv_top_pick_atoms, last in zrv_top_open.
// Moving an entry therefore changes what the row describes. The _n kinds carry a fixed count, such
// as 5 for expand_control. The flag is none for the init and dealloc hooks, zrv_top_error,
// zrv_top_close and zrv_top_stop, and E elsewhere.
const table top = {
    // Table hooks; the records are made and owned by other code.
    ZRV_ROW(zrv_mdt_library_init, none, returns_none, handle<"mlib", zrv_mdt_library>),
    ZRV_ROW(zrv_mdt_library_dealloc, none, returns_none, handle<"mlib", zrv_mdt_library>),
    ZRV_ROW(zrv_mdt_init, none, returns_none, handle<"mdt", zrv_mdt>),
    ZRV_ROW(zrv_mdt_dealloc, none, returns_none, handle<"mdt", zrv_mdt>),
    ZRV_ROW(zrv_mdt_setup_check, E, returns_none, handle<"mdt", zrv_mdt>,
            handle<"mlib", const zrv_mdt_library>),
    // The count comes back right after the table, ahead of the inputs.
    ZRV_ROW(zrv_mdt_getdata, E, returns_none, handle<"mdt", const zrv_mdt>, out_int,
            handle<"aln", zrv_alignment>, float_<"distngh">, bool_<"sdchngh">,
            int_<"surftyp">, int_<"iacc1typ">, handle<"io", const zrv_io_data>,
            handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_mdt_precalc, E, returns_none, handle<"mdt", const zrv_mdt>,
            handle<"mlib", const zrv_mdt_library>, handle<"aln", zrv_alignment>,
            handle<"libs", const zrv_libraries>),

    // Input/output units and control
    ZRV_ROW(zrv_top_error, none, returns_none, int_<"error_status">, int_<"stop_on_error">),
    ZRV_ROW(zrv_top_write, E, returns_none, int_<"io_unit">, fstrs<"objects">),
    // The line is the caller's: decoded strictly, then freed.
    ZRV_ROW(zrv_top_read, E, returns_none, int_<"io_unit">, out_freed_str),
    ZRV_ROW(zrv_top_open, E, returns_none, int_<"io_unit">, str<"objects_file">,
            str<"output_directory">, str<"file_status">, str<"file_access">, out_int),
    ZRV_ROW(zrv_top_close, none, returns_none, int_<"io_unit">),
    ZRV_ROW(zrv_top_stop, none, returns_none),

    // Operations by file name
    ZRV_ROW(zrv_top_read_schedule, E, returns_none, handle<"mdl", zrv_model>, str<"file">,
            floats<"schedule_scale">),
    ZRV_ROW(zrv_top_optimize, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", zrv_libraries>, ints<"sel1">,
            int_<"optimization_method">, bool_<"init_velocities">, float_<"temperature">,
            float_<"md_time_step">, float_<"min_atom_shift">, float_<"cap_atom_shift">,
            int_<"trace_output">, int_<"equilibrate">, int_<"max_iterations">,
            ints_n<"residue_span_range", 2>, str<"md_return">, str<"output">, out_float),
    // The picked atoms come back ahead of the remaining inputs.
    ZRV_ROW(zrv_top_pick_atoms, E, returns_none, handle<"mdl", zrv_model>,
            handle<"aln", const zrv_alignment>, handle<"libs", const zrv_libraries>,
            ints<"sel">, out_ints, int_<"pick_atoms_set">, float_<"sphere_radius">,
            floats_n<"selection_slab", 5>, ints_n<"gap_extension", 2>,
            ints_n<"minmax_loop_length", 2>, str<"res_types">, str<"atom_types">,
            str<"selection_mode">, str<"selection_search">, str<"selection_status">,
            str<"selection_from">, fstrs_n<"sphere_center", 2>,
            fstrs_n<"selection_segment", 2>),
    ZRV_ROW(zrv_top_switch_trace, E, returns_none, handle<"mdl", zrv_model>, str<"file">,
            str<"output_directory">),
    ZRV_ROW(zrv_top_write_model2, E, returns_none, handle<"mdl2", zrv_model>,
            handle<"libs", const zrv_libraries>, str<"file">, str<"model_format">,
            bool_<"no_ter">),
    ZRV_ROW(zrv_top_read_model2, E, returns_none, handle<"mdl2", zrv_model>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>, str<"file">,
            str<"model_format">, fstrs_n<"model2_segment", 2>),
    ZRV_ROW(zrv_top_make_schedule, E, returns_none, handle<"mdl", zrv_model>,
            int_<"library_schedule">, ints_n<"residue_span_range", 2>,
            floats<"schedule_scale">),
    ZRV_ROW(zrv_top_write_schedule, E, returns_none, handle<"mdl", const zrv_model>,
            str<"file">, str<"output_directory">),
    ZRV_ROW(zrv_top_read_parameters, E, returns_none, handle<"prm", zrv_parameters>,
            handle<"gprsr", zrv_group_restraints>, handle<"libs", const zrv_libraries>,
            str<"file">),
    ZRV_ROW(zrv_top_read_alignment2, E, returns_none, handle<"aln2", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", const zrv_libraries>,
            fstrs<"align_codes2">, fstrs<"atom_files2">, str<"file">, bool_<"remove_gaps">,
            str<"alignment_format">, out_int),
    ZRV_ROW(zrv_top_expand_alignment, E, returns_none, handle<"aln", zrv_alignment>,
            ints_n<"expand_control", 5>, str<"root_name">, str<"file_id">, str<"file_ext">),
    ZRV_ROW(zrv_top_write_pdb_xref, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>, str<"file">, fstrs_n<"model_segment", 2>),
    ZRV_ROW(zrv_make_chains, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>, str<"file">, str<"structure_types">,
            float_<"minimal_resolution">, int_<"minimal_chain_length">,
            int_<"max_nonstdres">, bool_<"chop_nonstd_termini">, int_<"minimal_stdres">,
            str<"alignment_format">),
};

}  // namespace zrv::wrappers
