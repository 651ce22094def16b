// Members of models and of the records embedded in them.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

// Nested records are reached step by step: cd on a model gives a coordinates handle, x on that
// gives an array handle, and zrv_float1_get reads a number from it. Each handle is an address
// inside the same model and owns nothing, so all of them go stale once the model is freed. remark
// and header accept a str alone and keep the text before its first NUL, so "ab\0cd" is stored as
// "ab"; a null GString reads as an empty str. The iatb, iata, iatd and iati arrays are
// two-dimensional and need two indices.
const table model_members = {
    // struct zrv_coordinates
    ZRV_MEMBER_GET(coordinates, natm, int_member),
    ZRV_MEMBER_GET(coordinates, dirty, int_member),
    ZRV_MEMBER_GET(coordinates, iresatm, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(coordinates, iatmr1, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(coordinates, occ, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(coordinates, biso, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(coordinates, atmacc, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(coordinates, x, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(coordinates, y, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(coordinates, z, embedded<zrv_float1_array>),
    // struct zrv_model
    ZRV_MEMBER_GET_SET(model, seq_id, float_member),
    ZRV_MEMBER_GET_SET(model, last_energy, float_member),
    ZRV_MEMBER_GET_SET(model, remark, gstring_member),
    ZRV_MEMBER_GET_SET(model, header, gstring_member),
    ZRV_MEMBER_GET(model, cd, embedded<zrv_coordinates>),
    ZRV_MEMBER_GET(model, seq, embedded<zrv_sequence>),
    ZRV_MEMBER_GET(model, charge, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, vx, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, vy, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, vz, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, dvx, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, dvy, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, dvz, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(model, iatta, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(model, iattyp, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(model, psd, embedded<zrv_pseudo_atoms>),
    ZRV_MEMBER_GET(model, sched, embedded<zrv_schedule>),
    ZRV_MEMBER_GET(model, sym, embedded<zrv_symmetry>),
    ZRV_MEMBER_GET(model, rsr, embedded<zrv_restraints>),
    ZRV_MEMBER_GET(model, mtp, embedded<zrv_model_topology>),
    // struct zrv_pseudo_atoms
    ZRV_MEMBER_GET(pseudo_atoms, npseudo, int_member),
    // struct zrv_symmetry
    ZRV_MEMBER_GET(symmetry, nsegsym, int_member),
    // struct zrv_restraints
    ZRV_MEMBER_GET(restraints, ncsr, int_member),
    // struct zrv_model_topology
    ZRV_MEMBER_GET(model_topology, nbnd, int_member),
    ZRV_MEMBER_GET(model_topology, nang, int_member),
    ZRV_MEMBER_GET(model_topology, ndih, int_member),
    ZRV_MEMBER_GET(model_topology, nimp, int_member),
    ZRV_MEMBER_GET(model_topology, iatb, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(model_topology, iata, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(model_topology, iatd, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(model_topology, iati, embedded<zrv_int2_array>),
    // struct zrv_schedule
    ZRV_MEMBER_GET_SET(schedule, step, int_member),
    ZRV_MEMBER_GET(schedule, nsch, int_member),
    ZRV_MEMBER_GET(schedule, scaln, embedded<zrv_float2_array>),
};

}  // namespace zrv::views
