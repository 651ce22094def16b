// Restraints and energy.
#include "method_table.h"
#include "zrv_restraints.h"

namespace zrv::wrappers {
using namespace rows;

namespace {

// The two record setters have no core function: their arguments are
// converted as a row's would be, numbered as if they were C parameters, and
// the record is written only once every conversion has succeeded.
template <fixed_string Name, class... Items>
struct setter : arguments<Name, none, returns_none, Items...> {
  using base = arguments<Name, none, returns_none, Items...>;
  using typename base::slots_t;

  // Turns the Python arguments into typed slots by handing them to base::take, and passes its
  // success or failure straight back. The slots belong to the caller and follow the template's
  // item order, so std::get<0> is the record handle and std::get<i> is item i. On false the caller
  // returns nullptr at once, which relies on a Python exception having been set by then.
  static bool convert(PyObject *args, PyObject *kwargs, slots_t &slots) {
    // Working space for take, sized at compile time. It is not initialised here, so an element has
    // to be written before it is read, and it is gone once convert returns, so no slot may keep a
    // pointer into this array.
    PyObject *objs[base::n_py];
    return base::take(args, kwargs, slots, objs);
  }

  // Builds the table entry for a setter from its handwritten function. That function receives the
  // argument tuple and keyword dict, the same two objects convert expects. install_fast_calls
  // passes over an entry whose fast pointer is null, and such an entry is then called through its
  // table function.
  static entry make(PyCFunctionWithKeywords fn) { return base::method(nullptr, fn); }
};

using energy_data_setter =
    setter<"zrv_energy_data_set", handle<"ene", zrv_energy_data>, float_<"contact_shell">,
           float_<"relative_dielectric">, float_<"radii_factor">, float_<"sphere_stdv">,
           float_<"update_dynamic">, int_<"nonbonded_sel_atoms">, int_<"nlogn_use">,
           int_<"max_nlogn_grid_cells">, bool_<"covalent_cys">, bool_<"dynamic_pairs">,
           bool_<"dynamic_sphere">, bool_<"dynamic_coulomb">, bool_<"dynamic_lennard">,
           bool_<"dynamic_zorvane">, bool_<"dynamic_access">,
           floats_n<"lennard_jones_switch", 2>, floats_n<"coulomb_switch", 2>,
           bools_n<"excl_local", 4>>;

// A None record converts like any other handle and is then left alone.
PyObject *energy_data_set(PyObject *, PyObject *args, PyObject *kwargs) {
  // Declared before the conversion so that its destructor runs on each way out of the function,
  // including the early return. It has 19 slots, numbered 0 to 18 in the order of the items in
  // energy_data_setter.
  energy_data_setter::slots_t a;
  // Returning nullptr tells the interpreter that an exception is set. The record pointer has not
  // even been read at this point, so a bad last argument, such as excl_local, changes none of the
  // earlier fields.
  if (!energy_data_setter::convert(args, kwargs, a)) return nullptr;
  // Only a raw pointer is taken from the handle's slot; this function writes through it and
  // neither frees nor stores it.
  zrv_energy_data *ene = std::get<0>(a).v;
  if (ene) {
    // The numbers below are tied to the item order in energy_data_setter: 1 to 5 are floats, 6 to
    // 8 integers, 9 to 15 booleans and 16 to 18 fixed-length arrays. Adding an item in the middle
    // shifts each later number by one. Since neighbours share a type and the scalar types convert
    // to one another, a wrong number among them still compiles and silently fills the wrong field.
    ene->contact_shell = std::get<1>(a).v;
    ene->relative_dielectric = std::get<2>(a).v;
    ene->radii_factor = std::get<3>(a).v;
    // The Python keyword is sphere_stdv while the record's field is sphere_stdev. Changing the
    // item's spelling to match the field would change the keyword that scripts pass.
    ene->sphere_stdev = std::get<4>(a).v;
    ene->update_dynamic = std::get<5>(a).v;
    ene->nonbonded_sel_atoms = std::get<6>(a).v;
    ene->nlogn_use = std::get<7>(a).v;
    ene->max_nlogn_grid_cells = std::get<8>(a).v;
    ene->covalent_cys = std::get<9>(a).v;
    ene->dynamic_pairs = std::get<10>(a).v;
    ene->dynamic_sphere = std::get<11>(a).v;
    ene->dynamic_coulomb = std::get<12>(a).v;
    ene->dynamic_lennard = std::get<13>(a).v;
    ene->dynamic_zorvane = std::get<14>(a).v;
    ene->dynamic_access = std::get<15>(a).v;
    // One loop serves both switches because both items are declared with length 2. The values are
    // copied one by one, so the record does not depend on the slots after the return; a
    // lennard_jones_switch of (6.5, 7.5) puts 6.5 in element 0 and 7.5 in element 1.
    for (int i = 0; i < 2; ++i) {
      ene->lennard_jones_switch[i] = std::get<16>(a).v[i];
      ene->coulomb_switch[i] = std::get<17>(a).v[i];
    }
    // This bound matches the length 4 given to excl_local in energy_data_setter. It needs its own
    // loop, since running the one above to 4 would read past the two-element switches.
    for (int i = 0; i < 4; ++i) ene->excl_local[i] = std::get<18>(a).v[i];
  }
  // Reached with and without a record, so a script that passes None for ene gets the same result
  // as one whose record was updated.
  Py_RETURN_NONE;
}

using io_data_setter =
    setter<"zrv_io_data_set", handle<"io", zrv_io_data>, bool_<"hydrogen">, bool_<"hetatm">,
           bool_<"water">, bool_<"convert_modres">, strs<"atom_files_directory">>;

// The record takes over the new directory list; without a record the slot
// releases it.
PyObject *io_data_set(PyObject *, PyObject *args, PyObject *kwargs) {
  // Slot 5 can own a newly built list of strings, so this object's lifetime matters: a list still
  // held here when the function returns is freed with it, also after a failed conversion.
  io_data_setter::slots_t a;
  // This has to come before the old directory list is freed below. If a later argument fails to
  // convert, the record still holds its previous, valid list.
  if (!io_data_setter::convert(args, kwargs, a)) return nullptr;
  zrv_io_data *io = std::get<0>(a).v;
  if (io) {
    // Slots 1 to 4 are all booleans in the order of io_data_setter, so exchanging two of these
    // numbers would compile and swap, for example, hetatm and water without any message.
    io->hydrogen = std::get<1>(a).v;
    io->hetatm = std::get<2>(a).v;
    io->water = std::get<3>(a).v;
    io->convert_modres = std::get<4>(a).v;
    // Frees the old array and each string in it, and does nothing if the pointer is null, so a
    // record without a list needs no special case. It has to run before the assignment, which
    // overwrites the only pointer to the old list held here. Pointers into the old list are
    // invalid from this point on.
    g_strfreev(io->atom_files_directory);
    // release() gives up the slot's ownership together with the pointer. Copying the pointer while
    // the slot still owned it would leave the record with a list that is freed when this function
    // returns. The next call passes this list to g_strfreev, so it has to be a null-terminated
    // array allocated the GLib way.
    io->atom_files_directory = std::get<5>(a).release();
  }
  Py_RETURN_NONE;
}

}  // namespace

// Lists the entries for restraints, schedules, energy data, features and energy terms. The two
// setters stand among the ZRV_ROW entries but are built by make from the functions above, and
// methods() copies them like the others. In zrv_feature_deriv the three outputs refer to the input
// "indatm" by name, so renaming that item means changing out_floats_len as well. Some restraint
// functions take the model and others the zrv_restraints handle: pick takes mdl, remove_unpicked
// takes rsr. Outputs may stand between inputs, as in zrv_energy, where out_float comes before
// viol_report_cut and out_floats comes last.
const table restraints = {
    // Groups of restraints and atom classes
    ZRV_ROW(zrv_group_restraints_new, none, returns_handle<zrv_group_restraints>,
            object<"scriptobj">),
    ZRV_ROW(zrv_group_restraints_free, none, returns_none,
            handle<"gprsr", zrv_group_restraints>),
    ZRV_ROW(zrv_group_restraints_read, E, returns_none, handle<"gprsr", zrv_group_restraints>,
            handle<"libs", const zrv_libraries>, handle<"fh", zrv_file>),
    ZRV_ROW(zrv_group_restraints_clear, none, returns_none,
            handle<"gprsr", zrv_group_restraints>),
    ZRV_ROW(zrv_atom_classes_read, E, returns_none, handle<"gprsr", zrv_group_restraints>,
            handle<"fh", zrv_file>),
    ZRV_ROW(zrv_atom_classes_name_set, none, returns_none, handle<"atc", zrv_atom_classes>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_atom_classes_name_get, none, returns_kept_str,
            handle<"atc", const zrv_atom_classes>, int_<"indx">),
    ZRV_ROW(zrv_atom_classes_residue_set, none, returns_none, handle<"atc", zrv_atom_classes>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_atom_classes_residue_get, none, returns_kept_str,
            handle<"atc", const zrv_atom_classes>, int_<"indx">),
    ZRV_ROW(zrv_atom_classes_atom_set, none, returns_none, handle<"atc", zrv_atom_classes>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_atom_classes_atom_get, none, returns_kept_str,
            handle<"atc", const zrv_atom_classes>, int_<"indx">),

    // Restraints
    ZRV_ROW(zrv_restraints_clear, none, returns_none, handle<"mdl", zrv_model>),
    ZRV_ROW(zrv_restraints_unpick_all, none, returns_none, handle<"rsr", zrv_restraints>),
    ZRV_ROW(zrv_restraints_add, E, returns_none, handle<"rsr", zrv_restraints>, int_<"iform">,
            int_<"group">, ints<"iftyp">, ints<"modal">, ints<"natm">, ints<"indatm">,
            floats<"pcsr">, bool_<"use_array">, out_int),
    ZRV_ROW(zrv_restraints_get, E, returns_none, handle<"rsr", const zrv_restraints>,
            int_<"indx">, out_int, out_ints, out_ints, out_ints, out_floats),
    ZRV_ROW(zrv_restraints_read, E, returns_none, handle<"mdl", zrv_model>,
            handle<"fh", zrv_file>),
    ZRV_ROW(zrv_restraints_write, E, returns_none, handle<"mdl", zrv_model>,
            handle<"fh", zrv_file>),
    ZRV_ROW(zrv_restraints_make, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>, ints<"sel1">,
            ints<"sel2">, ints<"sel3">, ints_n<"residue_span_range", 2>, str<"restraint_type">,
            int_<"restraint_sel_atoms">, int_<"restraint_group">, str<"basis_pdf_weight">,
            int_<"distance_rsr_model">, float_<"maximal_distance">,
            float_<"basis_relative_weight">, bool_<"spline_on_site">,
            bool_<"residue_span_sign">, bool_<"intersegment">, bool_<"dih_lib_only">,
            float_<"spline_dx">, int_<"spline_min_points">, float_<"spline_range">,
            int_<"mnch_lib">, int_<"accessibility_type">, floats_n<"restraint_stdev", 2>,
            floats_n<"restraint_stdev2", 3>, int_<"surftyp">, float_<"distngh">,
            float_<"exclude_distance">),
    ZRV_ROW(zrv_restraints_make_alpha, E, returns_none, handle<"mdl", zrv_model>,
            ints_n<"residue_ids", 2>, handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_restraints_make_strand, E, returns_none, handle<"mdl", zrv_model>,
            ints_n<"residue_ids", 2>, handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_restraints_make_sheet, E, returns_none, handle<"mdl", zrv_model>,
            ints_n<"atom_ids", 2>, int_<"sheet_h_bonds">),
    ZRV_ROW(zrv_restraints_pick, E, returns_none, handle<"mdl", zrv_model>, ints<"sel1">,
            ints_n<"residue_span_range", 2>, int_<"restraint_sel_atoms">,
            floats<"restraints_filter">),
    ZRV_ROW(zrv_restraints_remove_unpicked, none, returns_none,
            handle<"rsr", zrv_restraints>),
    ZRV_ROW(zrv_restraints_unpick_redundant, none, returns_none,
            handle<"rsr", zrv_restraints>, out_int),
    ZRV_ROW(zrv_restraints_unpick, E, returns_none, handle<"mdl", zrv_model>,
            ints<"atom_ids">),
    ZRV_ROW(zrv_restraints_top_add, E, returns_none, handle<"mdl", zrv_model>,
            floats<"restraint_parameters">, fstrs<"atom_ids">),
    ZRV_ROW(zrv_restraints_reindex, E, returns_none, handle<"mdl", zrv_model>,
            handle<"mdl2", const zrv_model>),
    ZRV_ROW(zrv_restraints_spline, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            float_<"spline_dx">, float_<"spline_range">, ints_n<"spline_select", 3>,
            int_<"spline_min_points">, str<"output">),

    // Schedules
    ZRV_ROW(zrv_schedule_update, E, returns_none, handle<"sched", zrv_schedule>,
            ints_n<"residue_span_range", 2>, out_int, out_int),
    ZRV_ROW(zrv_schedule_check, E, returns_none, handle<"sched", zrv_schedule>),
    ZRV_ROW(zrv_schedule_optimizer_get, none, returns_int, handle<"sch", const zrv_schedule>),

    // Energy data and input data
    ZRV_ROW(zrv_energy_data_new, P, returns_handle<zrv_energy_data>),
    ZRV_ROW(zrv_energy_data_free, none, returns_none, handle<"ene", zrv_energy_data>),
    ZRV_ROW(zrv_energy_data_density_set, none, returns_none, handle<"ene", zrv_energy_data>,
            handle<"den", const zrv_density>),
    ZRV_ROW(zrv_energy_data_density_unset, none, returns_none,
            handle<"ene", zrv_energy_data>),
    ZRV_ROW(zrv_io_data_new, P, returns_handle<zrv_io_data>),
    ZRV_ROW(zrv_io_data_free, none, returns_none, handle<"io", zrv_io_data>),
    energy_data_setter::make(energy_data_set),
    io_data_setter::make(io_data_set),

    // Features of restraints
    ZRV_ROW(zrv_feature_isangle, E, returns_bool, int_<"ifeat">),
    ZRV_ROW(zrv_feature_eval, E, returns_float, handle<"mdl", const zrv_model>,
            ints<"indatm">, int_<"iftyp">),
    ZRV_ROW(zrv_feature_deriv, E, returns_none, handle<"mdl", const zrv_model>,
            ints<"indatm">, int_<"iftyp">, float_<"feat">, out_floats_len<"indatm">,
            out_floats_len<"indatm">, out_floats_len<"indatm">),
    ZRV_ROW(zrv_feature_delta, E, returns_float, float_<"feat">, float_<"rmean">,
            int_<"iftyp">),

    // Energy evaluation
    ZRV_ROW(zrv_energy, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            ints<"sel1">, bool_<"asgl_output">, bool_<"normalize_profile">,
            ints_n<"residue_span_range", 2>, str<"output">, str<"file">,
            int_<"smoothing_window">, out_float, floats<"viol_report_cut">,
            floats<"viol_report_cut2">, floats<"schedule_scale">, out_floats),
    ZRV_ROW(zrv_selection_objfunc, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            ints<"sel1">, ints_n<"residue_span_range", 2>, out_float,
            floats<"schedule_scale">),
    ZRV_ROW(zrv_rms_profile, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            ints<"sel1">, ints_n<"residue_span_range", 2>, bool_<"energy_profile">,
            bool_<"viol_profile">, int_<"iphytyp">, floats<"schedule_scale">, out_floats,
            out_ints, out_float, out_float),
    ZRV_ROW(zrv_debug_function, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            ints<"sel1">, ints_n<"residue_span_range", 2>,
            floats_n<"debug_function_cutoff", 3>, bool_<"detailed_debugging">,
            floats<"schedule_scale">, out_int),
    ZRV_ROW(zrv_selection_hot_atoms, E, returns_none, handle<"mdl", zrv_model>,
            handle<"edat", zrv_energy_data>, handle<"libs", const zrv_libraries>,
            ints<"sel1">, out_ints, ints_n<"residue_span_range", 2>,
            float_<"pick_hot_cutoff">, floats<"viol_report_cut">, floats<"schedule_scale">),

    // Built-in energy terms
    ZRV_ROW(zrv_gbsa_create, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, int_<"physical_type">, str<"library">, int_<"solvation_model">,
            float_<"cutoff">),
    ZRV_ROW(zrv_soap_od_create, E, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, int_<"physical_type">, str<"library">),
    ZRV_ROW(zrv_soap_access_create, none, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, int_<"physical_type">, str<"library">),
    ZRV_ROW(zrv_soap_pair_create, E, returns_none, handle<"edat", zrv_energy_data>,
            int_<"indx">, int_<"physical_type">, str<"library">),
};

}  // namespace zrv::wrappers
