// Members of profiles, sequence databases and their windows.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table profile_members = {
    // struct zrv_profile
    member_getter<"zrv_profile_nseq_get", &zrv_profile::nseq, int_member>::make(),
    member_getter<"zrv_profile_npos_get", &zrv_profile::npos, int_member>::make(),
    member_getter<"zrv_profile_iter_get", &zrv_profile::iter, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_profile_neqv_get", &zrv_profile::neqv, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_profile_nres_get", &zrv_profile::nres, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_profile_fid_get", &zrv_profile::fid, embedded<zrv_float1_array>>::make(),
    member_getter<"zrv_profile_evalue_get", &zrv_profile::evalue, embedded<zrv_double1_array>>::make(),
    member_getter<"zrv_profile_sprofile_get", &zrv_profile::sprofile, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_profile_filename_get", &zrv_profile::filename, c_string_member>::make(),
    // struct zrv_sequence_db
    member_getter<"zrv_sequence_db_nresdb_get", &zrv_sequence_db::nresdb, gint64_member>::make(),
    member_getter<"zrv_sequence_db_nchn_get", &zrv_sequence_db::nchn, int_member>::make(),
    member_getter<"zrv_sequence_db_nseqdb_get", &zrv_sequence_db::nseqdb, embedded<zrv_int1_array>>::make(),
    // struct zrv_sequence_db_window
    member_getter<"zrv_sequence_db_window_resol_get", &zrv_sequence_db_window::resol, embedded<zrv_float1_array>>::make(),
};

}  // namespace zrv::views
