// Members of the libraries, their topology and the groups of restraints.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const table library_members = {
    // struct zrv_topology
    ZRV_MEMBER_GET(topology, nresrt, int_member),
    ZRV_MEMBER_GET(topology, nrtl, int_member),
    ZRV_MEMBER_GET(topology, ntopmod, int_member),
    ZRV_MEMBER_GET(topology, autang, gboolean_member),
    ZRV_MEMBER_GET(topology, autdih, gboolean_member),
    ZRV_MEMBER_GET(topology, amrt, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET_SET(topology, submodel, int_member),
    // struct zrv_libraries
    ZRV_MEMBER_GET(libraries, tpl, embedded<zrv_topology>),
    ZRV_MEMBER_GET(libraries, prm, embedded<zrv_parameters>),
    // struct zrv_atom_classes
    ZRV_MEMBER_GET(atom_classes, ngrpatm, int_member),
    ZRV_MEMBER_GET(atom_classes, nattmod, int_member),
    ZRV_MEMBER_GET(atom_classes, iattmod, embedded<zrv_int1_array>),
    // struct zrv_group_restraints
    ZRV_MEMBER_GET(group_restraints, atclass, embedded<zrv_atom_classes>),
};

}  // namespace zrv::views
