// Models.
#include "method_table.h"
#include "zorvane_core_headers.h"

namespace zrv::wrappers {
using namespace rows;

// Exposes to Python the functions that create, read, build, edit, compare and write models, along
// with those for topology and parameter libraries, trajectories and pseudo atoms. The entries
// reach the interpreter through methods(), which copies them into one array. Outputs keep their
// place among the arguments and need not come last: zrv_model_find_atoms has out_int and out_ints
// before its libs handle. An _n item states a fixed length, as in the 9 and 3 floats of
// zrv_model_orient or the 2 integers of zrv_excluded_pair_set. In the trajectory rows only the
// header takes a file name; writing a set and closing take a unitnum.
const table models = {
    // Lifecycle and links
    ZRV_ROW(zrv_model_new, none, returns_handle<zrv_model>, object<"scriptobj">),
    ZRV_ROW(zrv_model_free, pending, returns_none, handle<"mdl", zrv_model>),
    ZRV_ROW(zrv_model_gprsr_set, none, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>, handle<"val", const zrv_group_restraints>),
    ZRV_ROW(zrv_model_gprsr_unset, none, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>),

    // Reading and writing
    ZRV_ROW(zrv_model_read, E, returns_none, handle<"mdl", zrv_model>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>,
            handle<"fh", zrv_file>, str<"model_format">, fstrs_n<"model_segment", 2>),
    ZRV_ROW(zrv_model_write, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"libs", const zrv_libraries>, ints<"sel1">, handle<"fh", zrv_file>,
            str<"model_format">, bool_<"no_ter">, bool_<"write_all_atoms">, str<"extra_data">),
    ZRV_ROW(zrv_model_write_data, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", const zrv_energy_data>, handle<"libs", const zrv_libraries>,
            int_<"surftyp">, float_<"neighbor_cutoff">, int_<"accessibility_type">,
            str<"output">, str<"file">, float_<"probe_radius">, float_<"psa_integration_step">,
            str<"dnr_accpt_lib">),

    // Building, topology and editing
    ZRV_ROW(zrv_model_build, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", zrv_libraries>, str<"build_method">, bool_<"initialize_xyz">),
    ZRV_ROW(zrv_model_build_ic, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", zrv_libraries>, bool_<"initialize_xyz">),
    ZRV_ROW(zrv_model_topology_clear, none, returns_none, handle<"mdl", zrv_model>),
    ZRV_ROW(zrv_model_topology_generate, E, returns_none, handle<"mdl", zrv_model>,
            handle<"aln", zrv_alignment>, handle<"io", const zrv_io_data>,
            handle<"libs", zrv_libraries>, int_<"iseq">, bool_<"patch_default">),
    ZRV_ROW(zrv_model_patch, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>, str<"residue_type">, ints<"residue_ids">),
    ZRV_ROW(zrv_model_patch_ss, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_model_patch_ss_templates, E, returns_none, handle<"mdl", zrv_model>,
            handle<"aln", zrv_alignment>, handle<"io", const zrv_io_data>,
            handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_model_reorder_atoms, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_model_rename_segments, E, returns_none, handle<"mdl", zrv_model>,
            fstrs<"segment_ids">, ints<"renumber_residues">),
    ZRV_ROW(zrv_model_res_num_from, E, returns_none, handle<"mdl", zrv_model>,
            handle<"mdl2", zrv_model>, handle<"aln", const zrv_alignment>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_model_to_iupac, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_model_color, E, returns_none, handle<"mdl", zrv_model>,
            handle<"aln", const zrv_alignment>),
    ZRV_ROW(zrv_transfer_xyz, E, returns_none, handle<"mdl", zrv_model>,
            handle<"aln", zrv_alignment>, handle<"io", const zrv_io_data>,
            handle<"libs", zrv_libraries>, float_<"cluster_cut">, str<"cluster_method">),
    ZRV_ROW(zrv_model_orient, E, returns_none, handle<"mdl", zrv_model>, out_floats_n<9>,
            out_floats_n<3>),
    ZRV_ROW(zrv_model_make_region, E, returns_none, handle<"mdl", zrv_model>,
            handle<"libs", zrv_libraries>, float_<"atom_accessibility">, int_<"region_size">),

    // Queries and comparisons
    ZRV_ROW(zrv_model_find_atoms, none, returns_none, handle<"mdl", const zrv_model>,
            str<"resnam">, fstrs<"atms">, ints<"resoffs">, int_<"start">, out_int, out_ints,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_model_find_dihedrals, none, returns_none, handle<"mdl", const zrv_model>,
            str<"resnam">, int_<"idiht">, int_<"start">, out_int, out_ints,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_model_fast_rmsd, E, returns_none, handle<"mdl", const zrv_model>,
            handle<"mdl2", const zrv_model>, out_float),
    ZRV_ROW(zrv_find_ss, E, returns_none, handle<"iss", int *>, out_int,
            handle<"struc", const zrv_structure>, handle<"seq", const zrv_sequence>),

    // Symmetry and volume
    ZRV_ROW(zrv_symmetry_define, E, returns_none, handle<"mdl", zrv_model>, ints<"sel2">,
            ints<"sel3">, bools_n<"add_symmetry", 2>, float_<"symmetry_weight">),
    ZRV_ROW(zrv_symmetry_report, none, returns_none, handle<"mdl", const zrv_model>,
            float_<"deviation">),
    ZRV_ROW(zrv_volume, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", const zrv_energy_data>, handle<"libs", const zrv_libraries>,
            str<"file">, str<"output">, float_<"grid_unit">, int_<"number_of_steps">,
            bool_<"orient">),
    ZRV_ROW(zrv_volume_cavity, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", const zrv_energy_data>, handle<"libs", const zrv_libraries>,
            str<"file">, str<"output">, float_<"grid_unit">, int_<"number_of_steps">,
            float_<"probe_radius">, float_<"rcutp">, float_<"rcutl">, float_<"vmin">,
            float_<"rlink">, bool_<"orient">, bool_<"accuracy_border">),

    // Parameter and topology libraries
    ZRV_ROW(zrv_parameters_clear, none, returns_none, handle<"prm", zrv_parameters>),
    ZRV_ROW(zrv_parameters_in_memory, none, returns_bool, handle<"prm", const zrv_parameters>),
    ZRV_ROW(zrv_parameters_read, E, returns_none, handle<"prm", zrv_parameters>,
            handle<"libs", const zrv_libraries>, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_topology_clear, none, returns_none, handle<"tpl", zrv_topology>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_topology_in_memory, none, returns_bool, handle<"tpl", const zrv_topology>),
    ZRV_ROW(zrv_topology_read, E, returns_none, handle<"tpl", zrv_topology>,
            handle<"libs", const zrv_libraries>, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_topology_model_write, E, returns_none, handle<"tpl", const zrv_topology>,
            handle<"libs", const zrv_libraries>, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_topology_model_make, E, returns_none, handle<"tpl", zrv_topology>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_topology_element_get, none, returns_kept_str,
            handle<"tpl", const zrv_topology>, int_<"indx">),
    ZRV_ROW(zrv_topology_element_set, none, returns_none, handle<"tpl", zrv_topology>,
            int_<"indx">, str<"val">),

    // Trajectories
    ZRV_ROW(zrv_traj_write_header, E, returns_none, handle<"mdl", const zrv_model>,
            str<"file">, int_<"skip">, ints<"sel">, out_int),
    ZRV_ROW(zrv_traj_write_set, none, returns_none, handle<"mdl", const zrv_model>, ints<"sel">,
            int_<"unitnum">),
    ZRV_ROW(zrv_traj_close, none, returns_none, int_<"unitnum">),

    // Pseudo atoms and excluded pairs
    ZRV_ROW(zrv_pseudo_atom_update, E, returns_none, handle<"mdl", zrv_model>, int_<"indx">),
    ZRV_ROW(zrv_pseudo_atom_get, none, returns_none, handle<"mdl", const zrv_model>,
            int_<"indx">, out_int, out_ints),
    ZRV_ROW(zrv_pseudo_atom_append, none, returns_int, handle<"mdl", zrv_model>, int_<"typ">,
            ints<"indatm">),
    ZRV_ROW(zrv_excluded_pair_get, none, returns_none, handle<"mdl", const zrv_model>,
            int_<"indx">, out_ints),
    ZRV_ROW(zrv_excluded_pair_set, none, returns_none, handle<"mdl", zrv_model>, int_<"indx">,
            ints_n<"indatm", 2>),
    ZRV_ROW(zrv_model_nexcl_get, none, returns_int, handle<"mdl", const zrv_model>),
    ZRV_ROW(zrv_model_nexcl_set, none, returns_none, handle<"mdl", zrv_model>, int_<"num">),
    ZRV_ROW(zrv_model_npairs_get, none, returns_int, handle<"mdl", const zrv_model>),
};

}  // namespace zrv::wrappers
