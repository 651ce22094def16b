// Members of the libraries, their topology and the groups of restraints.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table library_members = {
    // struct zrv_topology
    member_getter<"zrv_topology_nresrt_get", &zrv_topology::nresrt, int_member>::make(),
    member_getter<"zrv_topology_nrtl_get", &zrv_topology::nrtl, int_member>::make(),
    member_getter<"zrv_topology_ntopmod_get", &zrv_topology::ntopmod, int_member>::make(),
    member_getter<"zrv_topology_autang_get", &zrv_topology::autang, gboolean_member>::make(),
    member_getter<"zrv_topology_autdih_get", &zrv_topology::autdih, gboolean_member>::make(),
    member_getter<"zrv_topology_amrt_get", &zrv_topology::amrt, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_topology_submodel_get", &zrv_topology::submodel, int_member>::make(),
    member_setter<"zrv_topology_submodel_set", &zrv_topology::submodel, int_member>::make(),
    // struct zrv_libraries
    member_getter<"zrv_libraries_tpl_get", &zrv_libraries::tpl, embedded<zrv_topology>>::make(),
    member_getter<"zrv_libraries_prm_get", &zrv_libraries::prm, embedded<zrv_parameters>>::make(),
    // struct zrv_atom_classes
    member_getter<"zrv_atom_classes_ngrpatm_get", &zrv_atom_classes::ngrpatm, int_member>::make(),
    member_getter<"zrv_atom_classes_nattmod_get", &zrv_atom_classes::nattmod, int_member>::make(),
    member_getter<"zrv_atom_classes_iattmod_get", &zrv_atom_classes::iattmod, embedded<zrv_int1_array>>::make(),
    // struct zrv_group_restraints
    member_getter<"zrv_group_restraints_atclass_get", &zrv_group_restraints::atclass, embedded<zrv_atom_classes>>::make(),
};

}  // namespace zrv::views
