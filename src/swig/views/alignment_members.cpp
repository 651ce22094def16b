// Members of alignments and of their sequences and structures.
#include "../wrappers/method_table.h"
#include "members.h"

namespace zrv::views {
using namespace rows;
using namespace rows::members;

const wrappers::table alignment_members = {
    // struct zrv_alignment
    member_getter<"zrv_alignment_nseq_get", &zrv_alignment::nseq, int_member>::make(),
    member_getter<"zrv_alignment_naln_get", &zrv_alignment::naln, int_member>::make(),
    member_getter<"zrv_alignment_ncomment_get", &zrv_alignment::ncomment, int_member>::make(),
    member_getter<"zrv_alignment_ialn_get", &zrv_alignment::ialn, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_alignment_invaln_get", &zrv_alignment::invaln, embedded<zrv_int2_array>>::make(),
    member_getter<"zrv_alignment_prof_get", &zrv_alignment::prof, embedded<zrv_float2_array>>::make(),
    // struct zrv_sequence
    member_getter<"zrv_sequence_name_get", &zrv_sequence::name, c_string_member>::make(),
    member_setter<"zrv_sequence_name_set", &zrv_sequence::name, c_string_member>::make(),
    member_getter<"zrv_sequence_source_get", &zrv_sequence::source, c_string_member>::make(),
    member_setter<"zrv_sequence_source_set", &zrv_sequence::source, c_string_member>::make(),
    member_getter<"zrv_sequence_prottyp_get", &zrv_sequence::prottyp, c_string_member>::make(),
    member_setter<"zrv_sequence_prottyp_set", &zrv_sequence::prottyp, c_string_member>::make(),
    member_getter<"zrv_sequence_resol_get", &zrv_sequence::resol, float_member>::make(),
    member_setter<"zrv_sequence_resol_set", &zrv_sequence::resol, float_member>::make(),
    member_getter<"zrv_sequence_rfactr_get", &zrv_sequence::rfactr, float_member>::make(),
    member_setter<"zrv_sequence_rfactr_set", &zrv_sequence::rfactr, float_member>::make(),
    member_getter<"zrv_sequence_nres_get", &zrv_sequence::nres, int_member>::make(),
    member_getter<"zrv_sequence_nseg_get", &zrv_sequence::nseg, int_member>::make(),
    member_getter<"zrv_sequence_dirty_get", &zrv_sequence::dirty, int_member>::make(),
    member_getter<"zrv_sequence_irestyp_get", &zrv_sequence::irestyp, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_sequence_iress1_get", &zrv_sequence::iress1, embedded<zrv_int1_array>>::make(),
    member_getter<"zrv_sequence_iress2_get", &zrv_sequence::iress2, embedded<zrv_int1_array>>::make(),
    // struct zrv_alnsequence
    member_getter<"zrv_alnsequence_atom_files_get", &zrv_alnsequence::atom_files, c_string_member>::make(),
    member_setter<"zrv_alnsequence_atom_files_set", &zrv_alnsequence::atom_files, c_string_member>::make(),
    member_getter<"zrv_alnsequence_codes_get", &zrv_alnsequence::codes, c_string_member>::make(),
    member_setter<"zrv_alnsequence_codes_set", &zrv_alnsequence::codes, c_string_member>::make(),
    // struct zrv_structure
    member_getter<"zrv_structure_accepts_get", &zrv_structure::accepts, gboolean_member>::make(),
    member_getter<"zrv_structure_cd_get", &zrv_structure::cd, embedded<zrv_coordinates>>::make(),
    member_getter<"zrv_structure_curvn_get", &zrv_structure::curvn, embedded<zrv_float1_array>>::make(),
};

}  // namespace zrv::views
