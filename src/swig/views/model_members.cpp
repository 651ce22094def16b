// Members of models and of the records embedded in them.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table model_members = {
    // struct zrv_coordinates
    member_getter<"zrv_coordinates_natm_get", &zrv_coordinates::natm, int_member>::make(),
    member_getter<"zrv_coordinates_dirty_get", &zrv_coordinates::dirty, int_member>::make(),
    member_getter<"zrv_coordinates_iresatm_get", &zrv_coordinates::iresatm, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_coordinates_iatmr1_get", &zrv_coordinates::iatmr1, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_coordinates_occ_get", &zrv_coordinates::occ, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_coordinates_biso_get", &zrv_coordinates::biso, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_coordinates_atmacc_get", &zrv_coordinates::atmacc, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_coordinates_x_get", &zrv_coordinates::x, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_coordinates_y_get", &zrv_coordinates::y, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_coordinates_z_get", &zrv_coordinates::z, embedded<zrv_float1_array>>::make(),
    // struct zrv_model
    member_getter<"zrv_model_seq_id_get", &zrv_model::seq_id, float_member>::make(),
    member_setter<"zrv_model_seq_id_set", &zrv_model::seq_id, float_member>::make(),
    member_getter<"zrv_model_last_energy_get", &zrv_model::last_energy, float_member>::make(),
    member_setter<"zrv_model_last_energy_set", &zrv_model::last_energy, float_member>::make(),
    member_getter<"zrv_model_remark_get", &zrv_model::remark, gstring_member>::make(),
    member_setter<"zrv_model_remark_set", &zrv_model::remark, gstring_member>::make(),
    member_getter<"zrv_model_header_get", &zrv_model::header, gstring_member>::make(),
    member_setter<"zrv_model_header_set", &zrv_model::header, gstring_member>::make(),
    member_getter<"zrv_model_cd_get", &zrv_model::cd, embedded<zrv_coordinates>>::make(),
    member_getter<"zrv_model_seq_get", &zrv_model::seq, embedded<zrv_sequence>>::make(),
    member_getter<"zrv_model_charge_get", &zrv_model::charge, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_vx_get", &zrv_model::vx, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_vy_get", &zrv_model::vy, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_vz_get", &zrv_model::vz, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_dvx_get", &zrv_model::dvx, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_dvy_get", &zrv_model::dvy, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_dvz_get", &zrv_model::dvz, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_model_iatta_get", &zrv_model::iatta, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_model_iattyp_get", &zrv_model::iattyp, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_model_psd_get", &zrv_model::psd, embedded<zrv_pseudo_atoms>>::make(),
    member_getter<"zrv_model_sched_get", &zrv_model::sched, embedded<zrv_schedule>>::make(),
    member_getter<"zrv_model_sym_get", &zrv_model::sym, embedded<zrv_symmetry>>::make(),
    member_getter<"zrv_model_rsr_get", &zrv_model::rsr, embedded<zrv_restraints>>::make(),
    member_getter<"zrv_model_mtp_get", &zrv_model::mtp, embedded<zrv_model_topology>>::make(),
    // struct zrv_pseudo_atoms
    member_getter<"zrv_pseudo_atoms_npseudo_get", &zrv_pseudo_atoms::npseudo, int_member>::make(),
    // struct zrv_symmetry
    member_getter<"zrv_symmetry_nsegsym_get", &zrv_symmetry::nsegsym, int_member>::make(),
    // struct zrv_restraints
    member_getter<"zrv_restraints_ncsr_get", &zrv_restraints::ncsr, int_member>::make(),
    // struct zrv_model_topology
    member_getter<"zrv_model_topology_nbnd_get", &zrv_model_topology::nbnd, int_member>::make(),
    member_getter<"zrv_model_topology_nang_get", &zrv_model_topology::nang, int_member>::make(),
    member_getter<"zrv_model_topology_ndih_get", &zrv_model_topology::ndih, int_member>::make(),
    member_getter<"zrv_model_topology_nimp_get", &zrv_model_topology::nimp, int_member>::make(),
    member_getter<"zrv_model_topology_iatb_get", &zrv_model_topology::iatb, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_model_topology_iata_get", &zrv_model_topology::iata, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_model_topology_iatd_get", &zrv_model_topology::iatd, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_model_topology_iati_get", &zrv_model_topology::iati, embedded<zrv_int2_array>>::make(),
    // struct zrv_schedule
    member_getter<"zrv_schedule_step_get", &zrv_schedule::step, int_member>::make(),
    member_setter<"zrv_schedule_step_set", &zrv_schedule::step, int_member>::make(),
    member_getter<"zrv_schedule_nsch_get", &zrv_schedule::nsch, int_member>::make(),
    member_getter<"zrv_schedule_scaln_get", &zrv_schedule::scaln, embedded<zrv_float2_array>>::make(),
};

}  // namespace zrv::views
