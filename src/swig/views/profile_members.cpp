// Members of profiles, sequence databases and their windows.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

// nresdb needs the 64-bit kind, since an int_member would not match its C type. filename uses the
// string kind without a setter, so Python can read it but not replace the block the record owns.
// evalue is an array of doubles and fid one of floats, so their handles go to zrv_double1_get and
// zrv_float1_get respectively. In a profile nres is an array, unlike the plain count of that name
// in a sequence.
const table profile_members = {
    // struct zrv_profile
    ZRV_MEMBER_GET(profile, nseq, int_member),
    ZRV_MEMBER_GET(profile, npos, int_member),
    ZRV_MEMBER_GET(profile, iter, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(profile, neqv, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(profile, nres, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(profile, fid, embedded<zrv_float1_array>),
    ZRV_MEMBER_GET(profile, evalue, embedded<zrv_double1_array>),
    ZRV_MEMBER_GET(profile, sprofile, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(profile, filename, c_string_member),
    // struct zrv_sequence_db
    ZRV_MEMBER_GET(sequence_db, nresdb, gint64_member),
    ZRV_MEMBER_GET(sequence_db, nchn, int_member),
    ZRV_MEMBER_GET(sequence_db, nseqdb, embedded<zrv_int1_array>),
    // struct zrv_sequence_db_window
    ZRV_MEMBER_GET(sequence_db_window, resol, embedded<zrv_float1_array>),
};

}  // namespace zrv::views
