// Members of alignments and of their sequences and structures.
#include "../convert/table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

// Each row ties a member to the kind that reads it, and the kind's C type must be the member's
// own. Counts such as nseq and nres have a getter alone, so these rows give Python no way to set
// them apart from the arrays they go with. Embedded arrays come back as non-owning handles into
// the parent, which must outlive them. Setting a string such as name frees the old block and
// stores a malloc copy; None leaves NULL. accepts reads as a bool, dirty as an int.
const table alignment_members = {
    // struct zrv_alignment
    ZRV_MEMBER_GET(alignment, nseq, int_member),
    ZRV_MEMBER_GET(alignment, naln, int_member),
    ZRV_MEMBER_GET(alignment, ncomment, int_member),
    ZRV_MEMBER_GET(alignment, ialn, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(alignment, invaln, embedded<zrv_int2_array>),
    ZRV_MEMBER_GET(alignment, prof, embedded<zrv_float2_array>),
    // struct zrv_sequence
    ZRV_MEMBER_GET_SET(sequence, name, c_string_member),
    ZRV_MEMBER_GET_SET(sequence, source, c_string_member),
    ZRV_MEMBER_GET_SET(sequence, prottyp, c_string_member),
    ZRV_MEMBER_GET_SET(sequence, resol, float_member),
    ZRV_MEMBER_GET_SET(sequence, rfactr, float_member),
    ZRV_MEMBER_GET(sequence, nres, int_member),
    ZRV_MEMBER_GET(sequence, nseg, int_member),
    ZRV_MEMBER_GET(sequence, dirty, int_member),
    ZRV_MEMBER_GET(sequence, irestyp, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(sequence, iress1, embedded<zrv_int1_array>),
    ZRV_MEMBER_GET(sequence, iress2, embedded<zrv_int1_array>),
    // struct zrv_alnsequence
    ZRV_MEMBER_GET_SET(alnsequence, atom_files, c_string_member),
    ZRV_MEMBER_GET_SET(alnsequence, codes, c_string_member),
    // struct zrv_structure
    ZRV_MEMBER_GET(structure, accepts, gboolean_member),
    ZRV_MEMBER_GET(structure, cd, embedded<zrv_coordinates>),
    ZRV_MEMBER_GET(structure, curvn, embedded<zrv_float1_array>),
};

}  // namespace zrv::views
