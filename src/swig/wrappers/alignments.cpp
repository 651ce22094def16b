// Alignments, sequences and chains.
#include "method_table.h"
#include "zorvane_core_headers.h"

namespace zrv::wrappers {
using namespace rows;

// Argument kinds stand in C parameter order, which varies: zrv_sequence_find_chain takes segid
// before seq, and zrv_alnstructure_read_pdb takes fh before aln. The out_ kinds have no name
// because Python passes nothing for them; their values join the result. So
// zrv_alignment_next_insert has eight C parameters, of which Python supplies five (aln, pos,
// minlength, maxlength, extension) and gets three ints back. A const record type must agree with
// the C function: zrv_alignment_read takes libs as const, while zrv_alignment_describe and the
// structure readers need it mutable. Handles from the sequence, structure and alnsequence getters
// refer to records the alignment holds.
const table alignments = {
    // Lifecycle, comments and codes
    ZRV_ROW(zrv_alignment_new, none, returns_handle<zrv_alignment>, object<"scriptobj">),
    ZRV_ROW(zrv_alignment_free, pending, returns_none, handle<"aln", zrv_alignment>),
    ZRV_ROW(zrv_alignment_clear, none, returns_none, handle<"aln", zrv_alignment>),
    ZRV_ROW(zrv_alignment_comment_get, none, returns_kept_str,
            handle<"aln", const zrv_alignment>, int_<"indx">),
    ZRV_ROW(zrv_alignment_comment_set, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_alignment_ncomment_set, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"val">),
    ZRV_ROW(zrv_alignment_find_code, none, returns_int, handle<"aln", const zrv_alignment>,
            str<"code">),

    // Reading, writing, describing and appending
    ZRV_ROW(zrv_alignment_read, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", const zrv_libraries>,
            fstrs<"align_codes">, fstrs<"atom_files">, handle<"fh", zrv_file>,
            bool_<"remove_gaps">, str<"alignment_format">, out_int,
            bool_<"allow_alternates">),
    ZRV_ROW(zrv_alignment_read_one, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"fh", zrv_file>, handle<"io", const zrv_io_data>,
            handle<"libs", const zrv_libraries>, bool_<"remove_gaps">,
            str<"alignment_format">, bool_<"allow_alternates">, out_int),
    ZRV_ROW(zrv_alignment_write, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"libs", const zrv_libraries>, handle<"fh", zrv_file>,
            str<"alignment_format">, str<"alignment_features">, int_<"align_block">,
            bool_<"align_alignment">),
    ZRV_ROW(zrv_alignment_describe, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_alignment_append_model, none, returns_none, handle<"aln", zrv_alignment>,
            handle<"mdl", zrv_model>, handle<"libs", const zrv_libraries>, str<"atom_files">,
            str<"align_codes">),
    ZRV_ROW(zrv_alignment_append_sequence, E, returns_none, handle<"aln", zrv_alignment>,
            str<"newseq">, handle<"libs", const zrv_libraries>),

    // Sequences, residues and gaps of an alignment
    ZRV_ROW(zrv_alnsequence_del, none, returns_none, handle<"aln", zrv_alignment>,
            ints<"indices">),
    ZRV_ROW(zrv_alnresidue_type_set, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"ires">, int_<"iseq">, int_<"irestyp">, handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_alnresidue_add_gaps, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"ires">, int_<"iseq">, int_<"ngap">),
    ZRV_ROW(zrv_alnresidue_remove_gaps, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"ires">, int_<"iseq">, int_<"ngap">),
    ZRV_ROW(zrv_alnsequence_check_model, E, returns_none,
            handle<"aln", const zrv_alignment>, int_<"seq">, handle<"mdl", const zrv_model>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_alnsequence_has_structure, none, returns_bool,
            handle<"aln", zrv_alignment>, int_<"iseq">),
    ZRV_ROW(zrv_transfer_res_prop, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"iseq">),
    ZRV_ROW(zrv_alignment_next_insert, none, returns_none,
            handle<"aln", const zrv_alignment>, int_<"pos">, out_int, out_int, out_int,
            int_<"minlength">, int_<"maxlength">, int_<"extension">),
    ZRV_ROW(zrv_alignment_next_delete, none, returns_none,
            handle<"aln", const zrv_alignment>, int_<"pos">, out_int, out_int, out_int,
            int_<"extension">),
    ZRV_ROW(zrv_alignment_edit, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", const zrv_libraries>,
            int_<"overhang">, fstrs<"edit_align_codes">, fstrs<"base_align_codes">,
            int_<"min_base_entries">, bool_<"by_chain">, out_ints),

    // Structures of an alignment's sequences
    ZRV_ROW(zrv_alnstructure_read, E, returns_none, handle<"aln", zrv_alignment>,
            int_<"iseq">, handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_alnstructure_read_pdb, E, returns_none, handle<"fh", zrv_file>,
            handle<"aln", zrv_alignment>, int_<"iseq">, handle<"io", const zrv_io_data>,
            handle<"libs", zrv_libraries>),
    ZRV_ROW(zrv_alnstructure_write, E, returns_none, handle<"cd", const zrv_coordinates>,
            handle<"seq", const zrv_sequence>, handle<"fh", zrv_file>,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_alnstructure_invalidate, none, returns_none, handle<"aln", zrv_alignment>,
            int_<"iseq">),
    ZRV_ROW(zrv_alignment_check_structures, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>,
            float_<"eqvdst">, out_int),
    ZRV_ROW(zrv_alignment_check_seqstruc, E, returns_none, handle<"aln", zrv_alignment>,
            handle<"io", const zrv_io_data>, handle<"libs", zrv_libraries>,
            float_<"gapdist">, out_int),

    // Records held by an alignment
    ZRV_ROW(zrv_alignment_sequence_get, none, returns_handle<zrv_sequence>,
            handle<"aln", const zrv_alignment>, int_<"indx">),
    ZRV_ROW(zrv_alignment_structure_get, none, returns_handle<zrv_structure>,
            handle<"aln", const zrv_alignment>, int_<"indx">),
    ZRV_ROW(zrv_alignment_alnsequence_get, none, returns_handle<zrv_alnsequence>,
            handle<"aln", const zrv_alignment>, int_<"indx">),

    // Sequences
    ZRV_ROW(zrv_sequence_segid_get, none, returns_kept_str,
            handle<"seq", const zrv_sequence>, int_<"indx">),
    ZRV_ROW(zrv_sequence_segid_set, none, returns_none, handle<"seq", zrv_sequence>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_sequence_rng_get, none, returns_kept_str, handle<"seq", const zrv_sequence>,
            int_<"indx">),
    ZRV_ROW(zrv_sequence_rng_set, none, returns_none, handle<"seq", zrv_sequence>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_sequence_mark_dirty, none, returns_none, handle<"seq", zrv_sequence>),
    ZRV_ROW(zrv_sequence_chain_for_res, none, returns_int,
            handle<"seq", const zrv_sequence>, int_<"indx">),
    ZRV_ROW(zrv_sequence_find_chain, none, returns_int, str<"segid">,
            handle<"seq", const zrv_sequence>),

    // Chains of a sequence
    ZRV_ROW(zrv_chain_filter, none, returns_bool, handle<"seq", const zrv_sequence>,
            int_<"indx">, str<"structure_types">, float_<"minimal_resolution">,
            int_<"minimal_chain_length">, int_<"max_nonstdres">,
            bool_<"chop_nonstd_termini">, int_<"minimal_stdres">),
    ZRV_ROW(zrv_chain_write, E, returns_none, handle<"seq", const zrv_sequence>,
            handle<"cd", const zrv_coordinates>, int_<"indx">, handle<"fh", zrv_file>,
            str<"atom_file">, str<"align_code">, str<"comment">, str<"format">,
            bool_<"chop_nonstd_termini">, handle<"libs", const zrv_libraries>),
    // Both strings are the caller's; a slot left NULL adds nothing.
    ZRV_ROW(zrv_chain_atom_file_and_code, none, returns_none,
            handle<"seq", const zrv_sequence>, int_<"indx">, str<"filename">, out_freed_str,
            out_freed_str),
    ZRV_ROW(zrv_chain_join, none, returns_none, handle<"seq", zrv_sequence>, int_<"indx1">,
            int_<"indx2">),
};

}  // namespace zrv::wrappers
