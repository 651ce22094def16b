"""Alignment algorithms."""
from rows import Table

ROWS = Table({
    "zrv_align": (
        "aln: alignment, libs: libraries const, off_diagonal: int, local_alignment: bool, "
        "matrix_offset: float, gap_penalties_1d: float[2], read_weights: bool, "
        "write_weights: bool, n_subopt: int, subopt_offset: float, weigh_sequences: bool, "
        "smooth_prof_weight: float, align_what: str, weights_type: str, "
        "input_weights_file: str, output_weights_file: str, rr_file: str, overhang: int, "
        "align_block: int, break_break_bonus: float", "E", "None"),
    "zrv_align2d": (
        "aln: alignment, io: io_data const, libs: libraries, overhang: int, align_block: int, "
        "rr_file: str, align_what: str, off_diagonal: int, max_gap_length: int, "
        "local_alignment: bool, matrix_offset: float, gap_penalties_1d: float[2], "
        "gap_penalties_2d: float[9], surftyp: int, fit: bool, fix_offsets: float[5], "
        "read_weights: bool, write_weights: bool, input_weights_file: str, "
        "output_weights_file: str, n_subopt: int, subopt_offset: float, read_profile: bool, "
        "input_profile_file: str, write_profile: bool, output_profile_file: str, "
        "weigh_sequences: bool, smooth_prof_weight: float, weights_type: str, "
        "break_break_bonus: float", "E", "None"),
    "zrv_align3d": (
        "aln: alignment, io: io_data const, libs: libraries, off_diagonal: int, overhang: int, "
        "local_alignment: bool, matrix_offset: float, gap_penalties_3d: float[2], fit: bool, "
        "fit_atoms: str, align3d_trf: bool, output: str, align3d_repeat: bool", "E", "None"),
    "zrv_malign": (
        "aln: alignment, libs: libraries const, rr_file: str, off_diagonal: int, "
        "local_alignment: bool, matrix_offset: float, overhang: int, align_block: int, "
        "gap_penalties_1d: float[2]", "E", "None"),
    "zrv_malign3d": (
        "aln: alignment, io: io_data const, libs: libraries, off_diagonal: int, overhang: int, "
        "local_alignment: bool, matrix_offset: float, gap_penalties_3d: float[2], fit: bool, "
        "fit_atoms: str, output: str, write_whole_pdb: bool, current_directory: bool, "
        "write_fit: bool, edit_file_ext: fstr[2]", "E", "None"),
    "zrv_salign": (
        "aln: alignment, io: io_data const, libs: libraries, residue_type2: str, no_ter: bool, "
        "overhang: int, off_diagonal: int, matrix_offset: float, gap_penalties_1d: float[2], "
        "gap_penalties_2d: float[9], gap_penalties_3d: float[2], feature_weights: float[6], "
        "rms_cutoff: float, fit: bool, surftyp: int, fit_on_first: bool, gap_function: bool, "
        "align_block: int, max_gap_length: int, align_what: str, read_weights: bool, "
        "write_weights: bool, input_weights_file: str, output_weights_file: str, "
        "weigh_sequences: bool, smooth_prof_weight: float, fix_offsets: float[5], "
        "substitution: bool, comparison_type: str, matrix_comparison: str, "
        "alignment_type: str, edit_file_ext: fstr[2], weights_type: str, [out float], "
        "similarity_flag: bool, bkgrnd_prblty_file: str, ext_tree_file: str, "
        "dendrogram_file: str, matrix_scaling_factor: float, auto_overhang: bool, "
        "overhang_factor: float, overhang_auto_limit: int, local_alignment: bool, "
        "improve_alignment: bool, fit_atoms: str, output: str, write_whole_pdb: bool, "
        "current_directory: bool, write_fit: bool, fit_pdbnam: bool, rr_file: str, "
        "n_subopt: int, subopt_offset: float, align3d_trf: bool, normalize_pp_scores: bool, "
        "gap_gap_score: float, gap_residue_score: float, [out float], nsegm: int, "
        "matrix_offset_3d: float, break_break_bonus: float", "E", "[float, float]"),
    "zrv_alignment_consensus": (
        "aln: alignment, libs: libraries const, align_block: int, gap_penalties_1d: float[2], "
        "read_weights: bool, write_weights: bool, weigh_sequences: bool, "
        "input_weights_file: str, output_weights_file: str, weights_type: str, "
        "smooth_prof_weight: float", "E", "None"),
    "zrv_compare_structures": (
        "aln: alignment, edat: energy_data const, io: io_data const, libs: libraries, "
        "compare_mode: int, fit: bool, fit_atoms: str, matrix_file: str, output: str, "
        "asgl_output: bool, refine_local: bool, rms_cutoffs: float[11], varatom: str",
        "E", "None"),
    "zrv_compare_sequences": (
        "aln: alignment const, mdl: model, libs: libraries const, rr_file: str, "
        "matrix_file: str, variability_file: str, max_gaps_match: int", "E", "None"),
    "zrv_alignment_compare_with": (
        "aln: alignment const, aln2: alignment const, [out float]", "E", "float"),
    "zrv_segment_matching": (
        "aln: alignment, libs: libraries const, rr_file: str, file: str, align_block: int, "
        "min_loop_length: int[], segment_shifts: int[], segment_growth_n: int[], "
        "segment_growth_c: int[], segment_cutoff: float, segment_report: int, root_name: str, "
        "file_id: str, file_ext: str", "E", "None"),
    "zrv_id_table": ("aln: alignment const, matrix_file: str", "E", "None"),
}, computed=[
    # the stand-in aligns and compares for real: the domain tests check results
    "zrv_align", "zrv_align2d", "zrv_alignment_compare_with", "zrv_salign",
])
test_rows = ROWS.test
