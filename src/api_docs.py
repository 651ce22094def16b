"""What each function of _zorvane does: the one source of the stub's
docstrings (make_stub.py) and of the HTML reference (tools/make_docs.py).

A docstring is put together from what the interface fixes about the
function, never from its name alone:

- the summary: the text of DOCS where a function has a meaning of its own,
  else a rule's sentence (member accessors from the record layouts of
  include/zrv_types.h, array views, record setters, constructors and frees),
  else the text of the row group it stands in (GROUPS);
- Arguments: every keyword in order, from the module's stub line, described
  by ARGS (per function), then KEYWORDS (the same meaning wherever the
  keyword appears), else by its kind;
- Returns: from the stub line's result, a list's items named in order
  (ITEMS, else the core function's result and its out_ parameters);
- Raises: from the row's kinds and flags (the row files of src/swig);
- Stand-in: what the project's stand-in core does where the contract
  leaves it to the core; each such claim has a test (tests/module/test_docs.py).

DOCS holds no claim about the real core that the contract does not make.
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
SRC = ROOT / "src" / "swig"
INCLUDE = ROOT / "include"
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(ROOT / "src"))
import c_headers  # noqa: E402

# The rows files, in the reference's order, and their domains' titles.
DOMAINS = {
    "wrappers/startup.cpp": "Start-up, environment and utilities",
    "bridges/file_bridge.cpp": "Files and the file bridge",
    "wrappers/alignments.cpp": "Alignments and sequences",
    "wrappers/aligners.cpp": "Alignment algorithms",
    "wrappers/models.cpp": "Models",
    "wrappers/coordinates.cpp": "Coordinates, residues and atoms",
    "wrappers/selections.cpp": "Selections, superposition and optimisers",
    "wrappers/restraints.cpp": "Restraints and energy",
    "bridges/callback_bridge.cpp": "Callbacks",
    "wrappers/profiles.cpp": "Profiles and sequence databases",
    "wrappers/density.cpp": "Density maps, SAXS and assessment",
    "wrappers/top.cpp": "Top-level functions",
    "views/arrays.cpp": "Array views",
    "views/alignment_members.cpp": "Record members: alignments and sequences",
    "views/model_members.cpp": "Record members: models and coordinates",
    "views/library_members.cpp": "Record members: libraries, energy and restraints",
    "views/optimizer_members.cpp": "Record members: optimisers",
    "views/profile_members.cpp": "Record members: profiles and databases",
    "views/density_members.cpp": "Record members: density and SAXS",
}

# Said once per page: what the interface leaves to the core.
PAGE_NOTE = ("The interface fixes what each function here takes, returns and raises; "
             "what it computes, its option codes, index base and bounds are the core's. "
             "Where an entry says no more than its arguments and result, nothing more "
             "is known of it.")

# ---- rows groups: the headings under which the rows stand, and what the
# interface says of each group
GROUPS = {
    "Lifecycle, comments and codes": "Part of an alignment's lifecycle, comments and codes.",
    "Reading, writing, describing and appending":
        "Reads, writes, describes or appends to an alignment.",
    "Sequences, residues and gaps of an alignment":
        "Works on the sequences, residues and gaps of an alignment.",
    "Structures of an alignment's sequences":
        "Attaches or checks the structures of an alignment's sequences.",
    "Records held by an alignment":
        "Hands out a record the alignment holds; the record belongs to the alignment.",
    "Sequences": "Works on a sequence record.",
    "Chains of a sequence":
        "Works on the chains of a sequence, numbered as the core numbers them.",
    "Lifecycle and links": "Part of a model's lifecycle or its link to a group of restraints.",
    "Reading and writing":
        "Reads or writes a model; a file name and an option text are plain strings "
        "handed to the core, as the core reads them.",
    "Building, topology and editing": "Builds or edits a model's atoms or topology.",
    "Queries and comparisons": "Looks atoms or dihedrals up in a model, or compares two models.",
    "Symmetry and volume": "Defines or reports a model's symmetry, or computes volumes and "
                           "cavities.",
    "Parameter and topology libraries": "Works on the topology and parameter libraries.",
    "Trajectories": "Writes a trajectory, which `unitnum` names.",
    "Pseudo atoms and excluded pairs": "Works on a model's pseudo atoms or excluded atom pairs.",
    "Atom text columns of a coordinates record":
        "Reads or writes one entry, chosen by the position `indx`, of a text column of a "
        "coordinates record (there are no views of text arrays).",
    "Dihedrals and atom types": "Works on dihedrals or atom types of a coordinates record.",
    "Finding atoms and residues": "Looks an atom or a residue up in a coordinates record.",
    "Residue types": "Translates residue types of the libraries.",
    "Atom types and names": "Translates atom types and names.",
    "Selections": "Works on a selection, a sequence of atom indices; what an index denotes "
                  "is the core's.",
    "Superposition and perturbation": "Superposes two models or perturbs coordinates.",
    "Optimisers": "Runs or sets up an optimiser; the run may call the optimiser's Python "
                  "actions.",
    "Rigid bodies": "Works on rigid bodies of a model.",
    "Groups of restraints and atom classes": "Works on a group of restraints or its atom "
                                             "classes.",
    "Restraints": "Works on the restraints of a model.",
    "Schedules": "Works on an optimisation schedule.",
    "Energy data and input data": "Works on the records that configure energy evaluation "
                                  "(energy_data) and input (io_data).",
    "Features of restraints": "Works on the features of restraints.",
    "Energy evaluation": "Evaluates the energy function; the core may call registered "
                         "Python energy terms.",
    "Built-in energy terms": "Sets up one of the core's built-in energy terms.",
    "Aligners and consensus": "Aligns sequences or structures, or builds a consensus.",
    "Comparisons, matching and tables": "Compares or matches sequences or structures, or "
                                        "writes tables of them.",
    "Sequence databases": "Works on a sequence database.",
    "Profiles": "Works on a sequence profile.",
    "PSSM databases": "Works on a position-specific scoring matrix database.",
    "Density maps": "Works on an electron-density map.",
    "Small-angle scattering": "Works on small-angle X-ray scattering data.",
    "Assessment": "Assesses a model.",
    "Table hooks; the records are made and owned by other code":
        "A table hook; its records are made and owned by other code.",
    "Input/output units and control":
        "Works on a numbered input/output unit, or on error and stop control.",
    "Operations by file name": "Reads, writes or computes by file name.",
}

# ---- what a keyword means wherever it appears
KEYWORDS = {
    "fh": "an open core file, from zrv_file_open or zrv_file_open_python",
    "libs": "the libraries record: residue types, topology, parameters and the random state",
    "scriptobj": "any object, stored by the core as a bare address and handed back to "
                 "callbacks; not referenced: keep it alive while the record lives",
    "io": "the input options record",
    "file": "a file name, handed to the core as it reads it",
    "filename": "a file name, handed to the core as it reads it",
    "edat": "the energy data record that configures energy evaluation",
    "ene": "the energy data record that configures energy evaluation",
    "mdl": "the model",
    "mdl2": "the second model",
    "aln": "the alignment",
    "aln2": "the second alignment",
    "sel1": "a selection: atom indices",
    "sel": "a selection: atom indices",
    "inds": "a selection: atom indices",
    "indatm": "a selection: atom indices",
    "ptarr": "the array view",
    "rr_file": "the name of a file the core reads",
    "matrix_file": "the name of a matrix file the core reads or writes",
    "input_weights_file": "the name of a file the core reads weights from",
    "output_weights_file": "the name of a file the core writes weights to",
    "dendrogram_file": "the name of a file the core writes the dendrogram to",
    "self": "the record",
}

# Kinds as Python sees them in the stub line.
_KIND_TEXT = [
    (r"int", "an int (C int)"),
    (r"float", "a number"),
    (r"str \| None", "a str, or None for a null pointer"),
    (r"str", "a str"),
    (r"bool", "True or False"),
    (r"bytes", "a bytes object"),
    (r"object|Any", "any object"),
    (r"Sequence\[int\] \| int", "a sequence of ints, or one int"),
    (r"Sequence\[int\]", "a sequence of ints of the fixed length"),
    (r"Sequence\[float\] \| float", "a sequence of numbers, or one number"),
    (r"Sequence\[float\]", "a sequence of numbers of the fixed length"),
    (r"Sequence\[bool\] \| bool", "a sequence of True or False, or one"),
    (r"Sequence\[bool\]", "a sequence of True or False of the fixed length"),
    (r"Sequence\[str\] \| str", "a sequence of str, or one str (a blank-padded block or "
                                "a string list)"),
    (r"Sequence\[str\]", "a sequence of str of the fixed length (a blank-padded block)"),
    (r"FileLike", "an object with read, readline and write methods"),
]

# ---- hand-written: functions with a meaning of their own
DOCS = {
    "SWIG_PyInstanceMethod_New": "Wraps `func` in a new instance-method object (the "
                                 "interpreter's PyInstanceMethod_New): stored in a class, "
                                 "it binds to the instance as a function does. The one "
                                 "method-table entry that is not a core function; it "
                                 "converts nothing and never raises on its own.",
    # ---- start-up
    "zrv_start": "Starts the core's run; the module neither checks nor records whether it "
                 "was called.",
    "zrv_end": "Ends the core's run.",
    "zrv_fullfn": "Finds a file: the full name of `filename` looked up in `dirs` with "
                  "`exts`; the core's string is the caller's and is released after "
                  "conversion.",
    "zrv_log_write": "Writes `str` to the core's log.",
    "zrv_log_function_set": "Sends every text the core logs to `logfunc`.\n\n"
                            "Ownership: the module keeps a reference to `logfunc` until "
                            "the core releases it (another log function replaces it); a "
                            "result other than None raises ValueError \"Log functions "
                            "should return nothing\" in the call that logged.",
    "zrv_log_get": "The core's integer log setting of `level`; what levels and values "
                   "mean is the core's.",
    "zrv_log_set": "Sets the core's integer log setting of `level` to `value`; what levels "
                   "and values mean is the core's.",
    "zrv_libraries_read_libs": "Fills the libraries record from the open core file "
                               "`restyp_lib_file`.",
    "zrv_read_restyp_lib": "Fills the libraries record's residue types from the open "
                           "core file `fh`.",
    "zrv_random_number": "A random number from the libraries record's random state.",
    "zrv_random_integer": "A random integer between `imin` and `imax`, from the libraries "
                          "record's random state.",
    "zrv_random_perturb": "Draws `n` times from the libraries record's random state.",
    "zrv_libraries_serialize": "Writes the libraries record to the open core file `fh`, "
                               "which may wrap a Python file object.",
    "zrv_libraries_unserialize": "Reads the libraries record from the open core file `fh`, "
                                 "which may wrap a Python file object.",
    "zrv_system": "Hands the command text `command` and the output name `output` to the "
                  "core, which runs the command.",
    "zrv_jobname_get": "The core's job name; the string stays the core's.",
    "zrv_jobname_set": "Sets the core's job name.",
    "zrv_uname": "The operating system's name, as the core reports it.",
    "zrv_file_exists": "Whether the file `file` exists, as the core sees it.",
    "zrv_file_delete": "Deletes the file `file`.",
    "zrv_file_prep": "Prepares the file `infil` for `action` (what `action` selects is "
                     "the core's); the name it returns is the caller's and is released "
                     "after conversion.",
    # start-up: the run-level functions; "kept" strings stay the core's,
    # "released" ones are the caller's and the module frees them
    "zrv_init_cmdline": "Hands the core the command-line argument count `numarg`; the "
                        "strings it gives back are the caller's and are released after "
                        "conversion (what they hold is the core's).",
    "zrv_incdir_get": "The core's include directory; the string stays the core's.",
    "zrv_dynlibdir_get": "The core's directory of dynamic libraries; the string stays "
                         "the core's.",
    "zrv_libdir_get": "The core's library directory; the string stays the core's.",
    "zrv_bindir_get": "The core's directory of executables; the string is the caller's "
                      "and is released after conversion.",
    "zrv_inifil_get": "The name of the core's initialisation file; the string is the "
                      "caller's and is released after conversion.",
    "zrv_install_dir_set": "Sets the core's installation directory to `dir`.",
    "zrv_ga341libs_get": "The two library names of the core's GA341 assessment; the "
                         "strings stay the core's.",
    "zrv_debug_get": "Whether the core was built for debugging.",
    "zrv_embedded_set": "Sets the core's embedded flag.",
    "zrv_embedded_get": "The core's embedded flag.",
    "zrv_oquera_get": "The core's oquera flag (its meaning is the core's).",
    "zrv_build_date_get": "The core's build date; the string stays the core's.",
    "zrv_exe_type_get": "The core's executable type; the string stays the core's.",
    "zrv_current_time_get": "The current time as the core writes it; the string is the "
                            "caller's and is released after conversion.",
    "zrv_time_mark": "Writes a time mark to the core's log.",
    "zrv_header_get": "The core's run header; the string is the caller's and is released "
                      "after conversion.",
    "zrv_header_write": "Writes the core's run header to its log.",
    "zrv_short_version_get": "The core's short version; the string is the caller's and "
                             "is released after conversion.",
    "zrv_long_version_get": "The core's long version; the string is the caller's and is "
                            "released after conversion.",
    "zrv_top_pre": "Run-level set-up the core does before top-level work.",
    "zrv_top_post": "Run-level tidy-up the core does after top-level work.",
    "zrv_libraries_rand_seed_get": "The seed of the libraries record's random state.",
    "zrv_libraries_rand_seed_set": "Sets the seed of the libraries record's random state "
                                   "to `rand_seed`.",
    "zrv_principal_components": "Analyses the matrix file `matrix_file` into principal "
                                "components, written to `file`.",
    "zrv_dendrogram": "Clusters the matrix file `matrix_file` into a dendrogram, cut at "
                      "`cluster_cut`.",
    "zrv_pssmdb_make": "Builds the position-specific scoring matrix database "
                       "`pssmdb_name` from the profiles listed in `profile_list_file`.",
    "zrv_file_expand": "The file name `filename` expanded by the core; the string is the "
                       "caller's and is released after conversion.",
    "zrv_inquire": "Asks the core about the file `file`; the output flag is its answer.",
    "zrv_file_unprep": "Undoes zrv_file_prep for `fname` (the real name `realname`), "
                       "by `action` and `compressed`.",
    "zrv_file_exists_z": "Whether the file `filename` exists, compressed or not, as the "
                         "core sees it.",
    "zrv_file_exists_z_path": "Finds `filename`, compressed or not, in `dirs` with "
                              "`exts`; the string is the caller's and is released after "
                              "conversion.",
    "zrv_pdb_filename_get": "Finds the PDB file of the code `filename` in `dirs`; the "
                            "string is the caller's and is released after conversion.",
    # ---- what the interface says of single functions
    "zrv_alignment_read_one": "Reads one alignment entry from the open core file `fh` into "
                              "the alignment; whether handles of its records stay valid "
                              "afterwards is the core's.",
    "zrv_alignment_check_structures": "Checks the structures of the alignment's sequences.",
    "zrv_alignment_check_seqstruc": "Checks the alignment's sequences against their "
                                    "structures.",
    "zrv_alignment_edit": "Edits the alignment; the positions come back as a tuple built "
                          "from an array the core allocates and the module releases.",
    "zrv_alignment_find_code": "The entry of the alignment whose code is `code`, as the "
                               "core numbers entries.",
    "zrv_alignment_next_insert": "Finds the next insertion of the alignment from `pos`.",
    "zrv_alignment_next_delete": "Finds the next deletion of the alignment from `pos`.",
    "zrv_alnsequence_del": "Deletes the entries `indices` of the alignment; whether handles "
                           "of its records stay valid afterwards is the core's.",
    "zrv_alnsequence_has_structure": "Whether entry `iseq` of the alignment has a "
                                     "structure.",
    "zrv_alnstructure_invalidate": "Invalidates a structure record of an alignment; it "
                                   "acts only on the core's records.",
    "zrv_sequence_chain_for_res": "The chain of residue `indx` of the sequence, as the "
                                  "core numbers residues and chains.",
    "zrv_sequence_find_chain": "The chain of the sequence whose segment identifier is "
                               "`segid`, as the core numbers chains.",
    "zrv_chain_filter": "Whether a chain of the sequence passes the filter the arguments "
                        "give.",
    "zrv_assess_ga341": "The GA341 assessment scores of the model; what the eight values "
                        "mean is the core's.",
    "zrv_assess_model": "An assessment score of the model, returned as a plain float.",
    "zrv_atom_classes_name_get": "The name of atom class `indx`; the string stays the "
                                 "core's.",
    "zrv_atom_classes_residue_get": "The residue of entry `indx` of the atom classes; the "
                                    "string stays the core's.",
    "zrv_atom_classes_atom_get": "The atom of entry `indx` of the atom classes; the string "
                                 "stays the core's, None where the core gives none.",
    "zrv_coordinates_dihatoms_get": "The atoms of a dihedral of the coordinates, as a "
                                    "tuple built from an array the core allocates and the "
                                    "module releases (empty for a count of 0).",
    "zrv_coordinates_dihedral_get": "The value of a dihedral of the coordinates, a bare "
                                    "float.",
    "zrv_residue_sidechain_biso": "The side-chain temperature factor of a residue and a "
                                  "count, float first.",
    "zrv_density_read": "Reads an electron-density map from the open core file `fh` into "
                        "the density record.",
    "zrv_density_forces": "The density forces on the model from the map, a plain float.",
    "zrv_density_grid_search": "Docks models into the density map by a grid search.",
    "zrv_energy_data_density_set": "Gives the energy data a density record to use (the "
                                   "record's member `den`).",
    "zrv_energy_data_density_unset": "Takes the density record away from the energy data.",
    "zrv_saxsdata_pt_new": "Gives the energy data a scattering record at position `indx`.",
    "zrv_saxsdata_pt_del": "Removes the energy data's scattering record at position "
                           "`indx`.",
    "zrv_saxs_ini": "Sets scattering data up from the selected atoms `sel1` of a model.",
    "zrv_excluded_pair_set": "Excludes a pair of atoms from the energy; `indatm` holds "
                             "exactly two atom indices.",
    "zrv_excluded_pair_get": "The atoms of excluded pair `indx`, a tuple (empty for a "
                             "count of 0).",
    "zrv_feature_eval": "The value of a feature of the atoms `indatm`.",
    "zrv_feature_delta": "A feature's delta, worked out by the core from `feat`, `rmean` "
                         "and the feature type `iftyp`.",
    "zrv_feature_deriv": "The derivatives of a feature of the atoms `indatm`: three tuples "
                         "(x, y, z), each with one float per item of `indatm`.",
    "zrv_feature_isangle": "Whether a feature is an angle.",
    "zrv_make_chains": "Writes the chains of the model that pass the filter (structure "
                       "types, minimal resolution, limits on chain length and "
                       "non-standard residues) to `file`, in `alignment_format`.",
    "zrv_mdt_init": "Hands a table record made and owned by other code to the core's "
                    "initialisation.",
    "zrv_mdt_library_init": "Hands a table feature library made and owned by other code "
                            "to the core's initialisation.",
    "zrv_mdt_dealloc": "Hands a table record made and owned by other code to the core's "
                       "release.",
    "zrv_mdt_library_dealloc": "Hands a table feature library made and owned by other code "
                               "to the core's release.",
    "zrv_mdt_getdata": "Fills the table from the alignment, through the core.",
    "zrv_mdt_precalc": "Precomputes the table's features, through the core.",
    "zrv_mdt_setup_check": "Checks the table against its feature library.",
    "zrv_model_fast_rmsd": "The RMS deviation between two models, a bare float.",
    "zrv_model_find_atoms": "Finds the atoms `atms` in residues `resnam` of the model, "
                            "from `start`.",
    "zrv_model_find_dihedrals": "Finds dihedrals by residue and atom names in the model.",
    "zrv_model_nexcl_get": "The number of the model's excluded atom pairs.",
    "zrv_model_npairs_get": "The number of the model's atom pairs, as the core counts "
                            "them.",
    "zrv_model_nrigid_get": "The number of the model's rigid bodies.",
    "zrv_model_patch": "Applies the patch `residue_type` to the residues `residue_ids` of "
                       "the model.",
    "zrv_profile_code_get": "The code of entry `indx` of the profile; None where the core "
                            "gives none.",
    "zrv_profile_read_text": "Reads a profile as text from the open core file `fh`, which "
                             "may wrap a Python file object.",
    "zrv_profile_write_text": "Writes the profile as text to the open core file `fh`, "
                              "which may wrap a Python file object.",
    "zrv_profile_read_binary": "Reads a profile in binary form from the file named "
                               "`file`.",
    "zrv_profile_write_binary": "Writes the profile in binary form to the file named "
                                "`file`.",
    "zrv_profile_to_aln": "Turns the profile into an alignment.",
    "zrv_pseudo_atom_append": "Appends a pseudo atom to the model, returning its number.",
    "zrv_pseudo_atom_get": "Pseudo atom `indx` of the model: an int, then a tuple of ints "
                           "(a tuple even when empty).",
    "zrv_restraints_get": "The restraint `indx` of the restraints record.",
    "zrv_restraints_unpick_redundant": "Unpicks redundant restraints; the count comes back "
                                       "as a plain int.",
    "zrv_rigid_body_get": "Rigid body `indx` of the model: its atom indices and a float.",
    "zrv_schedule_optimizer_get": "The optimiser the schedule names, as the core numbers "
                                  "optimisers.",
    "zrv_segment_matching": "Matches segments of the alignment's structures; each of "
                            "`min_loop_length`, `segment_shifts`, `segment_growth_n` and "
                            "`segment_growth_c` is a sequence of ints of any length.",
    "zrv_sequence_db_read": "Reads a sequence database into the record.",
    "zrv_sequence_db_close": "Closes the sequence database's files; separate from "
                             "zrv_sequence_db_free, in either order.",
    "zrv_sequence_db_chain_get": "Reads chain `ichndb` of the database `sdb` into the "
                                 "window `wnd`.",
    "zrv_sequence_db_restype_get": "A residue type of a chain of the database.",
    "zrv_sequence_db_search": "Searches the sequence database for the alignment's "
                              "sequences.",
    "zrv_state_optimizer_state_get": "The state optimizer's current state.",
    "zrv_state_optimizer_state_set": "Sets the state optimizer's current state.",
    "zrv_top_open": "Opens the numbered input/output unit `io_unit` on `objects_file`; the "
                    "core keeps the unit's state, the module none.",
    "zrv_top_read": "Reads from input/output unit `io_unit`; the text is the caller's, "
                    "decoded as strict UTF-8 and released.",
    "zrv_top_write": "Writes the lines `objects` to input/output unit `io_unit`.",
    "zrv_top_close": "Closes input/output unit `io_unit`.",
    "zrv_top_error": "Error control: what it does to the process is the core's.",
    "zrv_top_stop": "Stop control: what it does to the process is the core's.",
    "zrv_top_read_schedule": "Reads the model's optimisation schedule from the file named "
                             "`file`.",
    "zrv_top_write_schedule": "Writes the model's optimisation schedule to the file named "
                              "`file`.",
    "zrv_top_make_schedule": "Makes the model's optimisation schedule.",
    "zrv_top_pick_atoms": "Picks atoms of the model as the selection options say; the "
                          "picked atoms come back as a tuple (empty for a count of 0).",
    "zrv_top_switch_trace": "Switches the trace output of the model to the file named "
                            "`file`.",
    "zrv_top_write_model2": "Writes a second model to the file named `file` in "
                            "`model_format`.",
    "zrv_top_read_model2": "Reads a second model from the file named `file` in "
                           "`model_format`.",
    "zrv_top_read_parameters": "Reads parameters and a group of restraints from the file "
                               "named `file`.",
    "zrv_top_read_alignment2": "Reads a second alignment from the file named `file`.",
    "zrv_top_expand_alignment": "Expands the alignment as `expand_control` says.",
    "zrv_top_write_pdb_xref": "Writes the model's PDB cross-reference, as the core "
                              "writes it.",
    "zrv_selection_hot_atoms": "The atoms of the selection the core judges hot, by "
                               "`pick_hot_cutoff`.",
    "zrv_md_optimizer_guide_f_get": "A guiding value (guide_f) of the molecular-dynamics "
                                    "optimiser, as the core works it out.",
    # ---- text columns and entries chosen by `indx`
    "zrv_alignment_comment_set": "Sets entry `indx` of the alignment's text column, member "
                                 "`comment`, to `val`.",
    "zrv_alignment_ncomment_set": "Sets the alignment's count of comment entries to `val`.",
    "zrv_sequence_segid_set": "Sets entry `indx` of the sequence's segment identifiers, "
                              "member `segid`, to `val`.",
    "zrv_sequence_rng_set": "Sets entry `indx` of the sequence's residue range, member "
                            "`rng` (two entries of five characters), to `val`.",
    "zrv_coordinates_atmnam_get": "The atom name at position `indx` of the coordinates "
                                  "(the `atmnam` column); None for a null pointer.",
    "zrv_coordinates_element_get": "The element at position `indx` of the coordinates "
                                   "(the `element` column); None for a null pointer.",
    "zrv_coordinates_element_set": "Sets the element at position `indx` of the coordinates "
                                   "(the `element` column) to `val`.",
    "zrv_coordinates_resnum_get": "The residue number text at position `indx` of the "
                                  "coordinates (the `resnum` column).",
    "zrv_coordinates_resnum_set": "Sets the residue number text at position `indx` of the "
                                  "coordinates (the `resnum` column) to `val`.",
    "zrv_atom_classes_name_set": "Sets the name of atom class `indx` to `val`.",
    "zrv_atom_classes_residue_set": "Sets the residue of entry `indx` of the atom classes "
                                    "to `val`.",
    "zrv_atom_classes_atom_set": "Sets the atom of entry `indx` of the atom classes to "
                                 "`val`.",
    "zrv_atom_classes_read": "Reads atom classes into the group of restraints `gprsr` from "
                             "the open core file `fh`.",
    "zrv_profile_code_set": "Sets the code of entry `indx` of the profile to `code`.",
    "zrv_profile_prottyp_get": "The protein type of entry `indx` of the profile; None for a "
                               "null pointer.",
    "zrv_sequence_db_code_get": "The code of entry `indx` of the database window `wnd`.",
    "zrv_sequence_db_prottyp_get": "The protein type of entry `indx` of the database window "
                                   "`wnd`.",
    "zrv_model_nexcl_set": "Sets the number of the model's excluded atom pairs to `num`.",
    "zrv_model_nrigid_set": "Sets the number of the model's rigid bodies to `num`.",
    "zrv_rigid_body_set": "Makes rigid body `indx` of the model from the atoms `indatm`, "
                          "with `scale_factor`.",
    # ---- alignment residues and structures
    "zrv_alnresidue_add_gaps": "Adds `ngap` gaps at residue `ires` of entry `iseq` of the "
                               "alignment, where the core places them.",
    "zrv_alnresidue_remove_gaps": "Removes `ngap` gaps at residue `ires` of entry `iseq` "
                                  "of the alignment, where the core finds them.",
    "zrv_alnresidue_type_set": "Sets the type of residue `ires` of entry `iseq` of the "
                               "alignment to the residue type `irestyp`.",
    "zrv_alnsequence_check_model": "Checks that the model `mdl` matches the sequence `seq` "
                                   "of the alignment.",
    "zrv_alnstructure_read": "Reads the structure of entry `iseq` of the alignment, "
                             "as the core finds it.",
    "zrv_alnstructure_read_pdb": "Reads the structure of entry `iseq` of the alignment from "
                                 "the open core file `fh`.",
    "zrv_alnstructure_write": "Writes the structure made of the coordinates `cd` and the "
                              "sequence `seq` to the open core file `fh`.",
    "zrv_alignment_describe": "Describes the alignment, as the core writes it.",
    "zrv_alignment_consensus": "Builds the consensus of the alignment's sequences, in "
                               "blocks of `align_block`.",
    "zrv_compare_sequences": "Compares the alignment's sequences with one another.",
    "zrv_chain_join": "Joins chains `indx1` and `indx2` of the sequence.",
    "zrv_chain_write": "Writes chain `indx` of the sequence, with its coordinates `cd`, to "
                       "the open core file `fh` in `format`, under `atom_file`, "
                       "`align_code` and `comment`.",
    # ---- atoms and residues
    "zrv_atom_name_from_type": "The atom name of atom type `atmtyp` in the libraries.",
    "zrv_atom_type_from_name": "The atom type of the atom name `chmnam` in the libraries.",
    "zrv_coordinates_atom_type_get": "The atom type of the atom at position `indx` of the "
                                     "coordinates.",
    "zrv_coordinates_find_atom": "The index of the atom named `atm` in the coordinates, "
                                 "as the core numbers atoms.",
    "zrv_coordinates_find_atom_from_offset": "The index of the atom named `atm`, looked up "
                                             "from `offset`, as the core numbers atoms.",
    "zrv_coordinates_find_residue": "The index of the residue `res` names in the "
                                    "coordinates, as the core numbers residues.",
    "zrv_coordinates_has_dihedral": "Whether the coordinates have a dihedral of type "
                                    "`idihtyp` at `indx`.",
    "zrv_residue_find_atom": "The index of the atom named `atmnam` in residue `ir`.",
    "zrv_residue_group_from_type": "The group of residue type `restyp` in the grouping "
                                   "`residue_grouping`.",
    "zrv_residue_standard_type": "The standard residue type that residue type `restyp` "
                                 "stands for.",
    "zrv_residue_type_from_code": "The residue type of the one-letter code `resnam`.",
    "zrv_residue_type_from_name": "The residue type of the residue name `resnam`.",
    "zrv_residue_type_from_pdbnam": "The residue type of the PDB residue name `resnam`.",
    # ---- selections filtered
    "zrv_selection_atom_types": "The atoms of the selection `indatm` whose atom type is "
                                "among `atom_types`.",
    "zrv_selection_residue_types": "The atoms of the selection `indatm` in residues whose "
                                   "type is among `residue_types`.",
    "zrv_selection_het_residues": "The atoms of the selection `indatm` in HETATM residues.",
    "zrv_selection_water_residues": "The atoms of the selection `indatm` in water "
                                    "residues.",
    "zrv_selection_std_residues": "The atoms of the selection `indatm` in standard "
                                  "residues.",
    "zrv_selection_no_topology": "The atoms of the selection `indatm` without topology.",
    "zrv_selection_defined": "The atoms of the selection `indatm` whose coordinates are "
                             "defined.",
    # ---- models: building, topology, editing, volume
    "zrv_model_build": "Builds the model's atoms by `build_method`, with `initialize_xyz` "
                       "saying whether coordinates are set afresh.",
    "zrv_model_build_ic": "Builds the model's atoms from internal coordinates, with "
                          "`initialize_xyz` saying whether coordinates are set afresh.",
    "zrv_model_color": "Colours the model from the alignment `aln`, as the core does.",
    "zrv_model_make_region": "Makes a region of the model of `region_size`, by "
                             "`atom_accessibility`.",
    "zrv_model_patch_ss": "Applies the core's ss patches to the model.",
    "zrv_model_patch_ss_templates": "Applies the core's ss patches to the model from the "
                                    "alignment's templates.",
    "zrv_model_rename_segments": "Renames the model's segments to `segment_ids`, "
                                 "renumbering residues from `renumber_residues`.",
    "zrv_model_reorder_atoms": "Reorders the model's atoms, as the core orders them.",
    "zrv_model_res_num_from": "Numbers the residues of `mdl` as those of `mdl2`, paired by "
                              "the alignment `aln`.",
    "zrv_model_to_iupac": "Converts the model to IUPAC naming, as the core does.",
    "zrv_model_topology_clear": "Clears the model's topology.",
    "zrv_model_topology_generate": "Generates the model's topology for entry `iseq` of the "
                                   "alignment, with the default patches when "
                                   "`patch_default` is true.",
    "zrv_model_write_data": "Writes data the core works out for the model (`output` says "
                            "which) to the file named `file`.",
    "zrv_symmetry_define": "Defines a symmetry of the model between the atoms `sel2` and "
                           "`sel3`, weighted by `symmetry_weight`.",
    "zrv_symmetry_report": "Reports the model's symmetry, with `deviation`.",
    "zrv_volume": "Computes the model's volume on a grid of `grid_unit` and writes it to "
                  "the file named `file`.",
    "zrv_volume_cavity": "Computes the model's cavities on a grid of `grid_unit` and "
                         "writes them to the file named `file`.",
    "zrv_transfer_res_prop": "Transfers residue properties to entry `iseq` of the "
                             "alignment.",
    "zrv_atom_find_equiv": "The atom of residue `ires2` of the second coordinates `cd2` "
                           "that is equivalent to atom `iatm` of `cd`.",
    "zrv_sequence_dihclass_get": "The class of the dihedral value `dih` of type `idihtyp` "
                                 "at `indx` of the sequence.",
    "zrv_pseudo_atom_update": "Updates pseudo atom `indx` of the model from its atoms.",
    # ---- libraries
    "zrv_parameters_clear": "Clears the parameter library `prm`.",
    "zrv_parameters_read": "Reads the parameter library `prm` from the open core file `fh`.",
    "zrv_topology_clear": "Clears the topology library `tpl`.",
    "zrv_topology_read": "Reads the topology library `tpl` from the open core file `fh`.",
    "zrv_topology_model_make": "Makes the topology library's model topology.",
    "zrv_topology_model_write": "Writes the topology library's model topology to the open "
                                "core file `fh`.",
    "zrv_group_restraints_clear": "Clears the group of restraints `gprsr`.",
    "zrv_group_restraints_read": "Reads the group of restraints `gprsr` from the open core "
                                 "file `fh`.",
    # ---- restraints and energy terms
    "zrv_restraints_clear": "Removes every restraint of the model.",
    "zrv_restraints_reindex": "Reindexes the restraints between `mdl` and `mdl2`.",
    "zrv_restraints_spline": "Turns the model's restraints into splines of step "
                             "`spline_dx` over `spline_range`.",
    "zrv_restraints_top_add": "Adds restraints of the model with `restraint_parameters` on "
                              "the atoms `atom_ids`.",
    "zrv_gbsa_create": "Adds the core's GB/SA term at `indx` of the energy data, from the library"
                       " `library` with `solvation_model`.",
    "zrv_soap_access_create": "Adds the core's SOAP access term at `indx` of the energy data, "
                              "from the library `library`.",
    "zrv_soap_od_create": "Adds the core's SOAP od term at `indx` of the energy data, from the "
                          "library `library`.",
    "zrv_soap_pair_create": "Adds the core's SOAP pair term at `indx` of the energy data, from "
                            "the library `library`.",
    "zrv_rms_profile": "The energy and violation profiles of the selected atoms `sel1`.",
    "zrv_debug_function": "Runs the core's energy-function debugging on the selected atoms "
                          "`sel1`, with `debug_function_cutoff`.",
    "zrv_schedule_check": "Checks the schedule `sched`.",
    "zrv_schedule_update": "Updates the schedule `sched` for `residue_span_range`.",
    # ---- profiles, databases, scattering, aligners
    "zrv_profile_build": "Builds the profile from the sequence database `sdb`.",
    "zrv_profile_from_aln": "Makes the profile `prf` from the alignment `aln`.",
    "zrv_profile_prottyp_set": "Sets the protein type of entry `indx` of the profile to "
                               "`prottyp`.",
    "zrv_profile_scan": "Scans the profile against the PSSM database `pssmdb`.",
    "zrv_pssmdbobj_read": "Reads the PSSM database `pssmdb_name` in `pssmdb_format`.",
    "zrv_sequence_db_convert": "Converts the sequence database file `seq_database_file` "
                               "from `seq_database_format` to `outfile`.",
    "zrv_sequence_db_filter": "Filters the sequence database by sequence identity "
                              "`seqid_cut`, writing groups and codes to the files named.",
    "zrv_sequence_db_write": "Writes the sequence database to `seq_database_file` in "
                             "`seq_database_format`.",
    "zrv_saxs_read": "Reads experimental scattering data into `saxsd` from the file named "
                     "`filename`.",
    "zrv_saxs_pr_read": "Reads an experimental distance distribution into `saxsd` from the "
                        "file named `filename`.",
    "zrv_saxs_intens": "Computes the model's scattering intensities into `saxsd`, writing "
                       "them to the file named `filename`.",
    "zrv_saxs_pr": "Computes the model's distance distribution into `saxsd`, writing it to "
                   "the file named `filename`.",
    "zrv_saxs_chifun": "Computes the fit of the model's scattering to the data of the "
                       "energy data `enedata`.",
    "zrv_compare_structures": "Compares the alignment's structures by `compare_mode`, "
                              "writing the matrix to the file named `matrix_file`.",
    "zrv_id_table": "Writes the table of sequence identities of the alignment's sequences "
                    "to the file named `matrix_file`.",
    # ---- files
    "zrv_file_open": "Opens the file `path` for the core in `mode`.\n\n"
                     "Ownership: close it with zrv_file_close.",
    "zrv_file_open_python": "Presents a Python object with read, readline and write "
                            "methods as a core file: a text stream (io.TextIOBase) "
                            "exchanges str as UTF-8, any other object bytes.\n\n"
                            "Ownership: the file holds the object's three bound methods "
                            "until zrv_file_close releases them; the object itself need "
                            "not be kept. Exceptions the object's methods raise reach the "
                            "caller of the core function that read or wrote.",
    "zrv_file_close": "Closes a core file made by zrv_file_open or zrv_file_open_python, "
                      "releasing its Python methods; the handle is dangling afterwards "
                      "(closing twice is a caller error the module does not detect).",
    "zrv_file_write_buffer": "Writes the bytes of `buffer` to the open core file `fh`.",
    "zrv_file_read_buffer": "Reads up to `buffer` bytes from the open core file `fh` into "
                            "a buffer of exactly that size.",
    "zrv_file_read_line": "Reads the next line of the open core file `fh`; the line itself "
                          "stays the core's (`str` must be a str and is not filled).",
    "zrv_file_read_contents": "Reads the whole of the open core file `fh`; `filelen`, an "
                              "unsigned int pointer handle or None, receives the length.",
    "zrv_file_clear_errors": "Forgets the errors the core file `fh` has met.",
    "zrv_file_check_errors": "Raises the first error the core file `fh` has met, if any.",
    # ---- alignments
    "zrv_alignment_new": "Makes a new, empty alignment record that carries `scriptobj` for "
                         "callbacks.",
    "zrv_alignment_free": "Frees an alignment record; its handle and the handles of the "
                          "sequence, structure and per-sequence records taken from it are "
                          "dangling afterwards.",
    "zrv_alignment_clear": "Empties a live alignment record (only zrv_alignment_free "
                           "releases one).",
    "zrv_alignment_read": "Reads the entries `align_codes` from the open core file `fh` in "
                          "`alignment_format` and adds their sequences to `aln`.",
    "zrv_alignment_write": "Writes the alignment to the open core file `fh` in "
                           "`alignment_format`.",
    "zrv_alignment_append_sequence": "Appends a sequence of one-letter residue codes to "
                                     "the alignment.",
    "zrv_alignment_append_model": "Appends the sequence of a model to the alignment.",
    "zrv_alignment_compare_with": "Compares two alignments of the same sequences.",
    "zrv_alignment_sequence_get": "The sequence record of entry `indx` of the alignment.\n\n"
                                  "Ownership: the record belongs to the alignment; the "
                                  "handle is valid at most while the alignment lives.",
    "zrv_alignment_structure_get": "The structure record of entry `indx` of the alignment; "
                                   "zrv_structure_cd_get reaches its coordinates.\n\n"
                                   "Ownership: the record belongs to the alignment; the "
                                   "handle is valid at most while the alignment lives.",
    "zrv_alignment_alnsequence_get": "The per-sequence record (codes, atom files) of entry "
                                     "`indx` of the alignment.\n\n"
                                     "Ownership: the record belongs to the alignment; the "
                                     "handle is valid at most while the alignment lives.",
    "zrv_alignment_comment_get": "Entry `indx` of the alignment's text column, member `comment`; "
                                 "the string stays the core's.",
    "zrv_sequence_segid_get": "Entry `indx` of the sequence's segment identifiers, member "
                              "`segid` (one per segment); the string stays the core's.",
    "zrv_sequence_rng_get": "Entry `indx` of the sequence's residue range, member `rng` "
                            "(two entries of five characters); the string stays the core's.",
    "zrv_sequence_mark_dirty": "Marks the sequence record as changed.",
    "zrv_coordinates_mark_dirty": "Marks the coordinates record as changed.",
    "zrv_chain_atom_file_and_code": "The atom file and the code of a chain; both strings "
                                    "are the caller's and are released after conversion.",
    # ---- aligners
    "zrv_align": "Aligns the alignment's sequences in place, by the core's sequence aligner "
                 "with the options given.",
    "zrv_align2d": "Aligns the alignment's sequences as zrv_align does, with gaps placed "
                   "by structure where the core has structures.",
    "zrv_malign": "Aligns all sequences of the alignment with one another, in place.",
    "zrv_align3d": "Aligns the alignment's structures by their coordinates.",
    "zrv_malign3d": "Aligns all structures of the alignment by their coordinates.",
    "zrv_salign": "The core's general aligner of sequences and structures, with every "
                  "feature weighted as the options say.",
    # ---- models
    "zrv_model_new": "Makes a new, empty model record that carries `scriptobj` for "
                     "callbacks.",
    "zrv_model_free": "Frees a model record; handles to it or into it (its coordinates, "
                      "sequence, pseudo atoms, symmetry, model topology) are dangling "
                      "afterwards.",
    "zrv_model_read": "Reads a model from the open core file `fh` in `model_format` into "
                      "`mdl`; `model_segment` is two strings, the first and last residue "
                      "to read.",
    "zrv_model_write": "Writes the selected atoms `sel1` of the model to the open core file "
                       "`fh` in `model_format`.",
    "zrv_model_gprsr_set": "Links the model to the group of restraints `val`.",
    "zrv_model_gprsr_unset": "Removes the model's link to a group of restraints.",
    "zrv_model_orient": "Moves the model to its principal axes.",
    "zrv_parameters_in_memory": "Whether the parameter library is in memory.",
    "zrv_topology_in_memory": "Whether the topology library is in memory.",
    "zrv_topology_element_get": "The element name stored at position `indx` of the "
                                "topology library; the string stays the core's.",
    "zrv_topology_element_set": "Stores an element name at position `indx` of the "
                                "topology library.",
    "zrv_traj_write_header": "Starts a trajectory in the file `file`.",
    "zrv_traj_write_set": "Writes the selected atoms `sel` of the model as the next set of "
                          "the trajectory `unitnum`.",
    "zrv_traj_close": "Closes the trajectory `unitnum`.",
    "zrv_find_ss": "Finds secondary structure in a structure record `struc` with its "
                   "sequence; `iss` is a raw int ** handle that no function makes (None "
                   "passes a null pointer).",
    "zrv_transfer_xyz": "Builds the model's coordinates from the alignment's templates.",
    # ---- selections and optimisers
    "zrv_superpose": "Fits the selected atoms `sel1` of `mdl` onto their equivalents in "
                     "`mdl2` by least squares and, with `fit`, moves `mdl` by that fit.",
    "zrv_selection_all": "The indices of all atoms of the model.",
    "zrv_selection_sphere": "The atoms within `radius` of the point (`x`, `y`, `z`).",
    "zrv_selection_translate": "Moves the selected atoms by `vector` (three numbers).",
    "zrv_selection_rotate_axis": "Rotates the selected atoms by `angle` about `axis`.",
    "zrv_selection_com_get": "The centre of mass of the selected atoms.",
    "zrv_selection_transform": "Moves the selected atoms by `matrix`, nine numbers.",
    "zrv_selection_unbuild": "Marks the coordinates of the selected atoms undefined.",
    "zrv_selection_mutate": "Changes the residues of the selected atoms to "
                            "`residue_type`.",
    "zrv_selection_objfunc": "The energy of the selected atoms.",
    "zrv_cg_optimize": "Minimises the energy of the selected atoms by conjugate gradients, "
                       "running the optimizer's actions as it goes.",
    "zrv_md_optimize": "Runs molecular dynamics on the selected atoms, running the "
                       "optimizer's actions as it goes.",
    "zrv_qn_optimize": "Minimises the energy of the selected atoms by a quasi-Newton "
                       "method, running the optimizer's actions as it goes.",
    "zrv_state_optimizer_start": "Starts a state optimisation of the atoms `inds` of "
                                 "`mdl`.",
    "zrv_state_optimizer_next_step": "Advances the state optimizer by one step.",
    "zrv_state_optimizer_finish": "Ends the state optimisation.",
    "zrv_state_optimizer_energy": "The energy and derivatives at the state optimizer's "
                                  "current state.",
    "zrv_state_optimizer_energy_only": "The energy at the state optimizer's current state.",
    "zrv_randomize_xyz": "Moves each selected atom at random by up to `deviation`, drawing "
                         "from the libraries record's random state.",
    "zrv_rotate_dihedrals": "Changes the selected `dihedrals` of the model by up to "
                            "`deviation`, or as `change` says.",
    "zrv_optimizer_action_new": "Runs `actionfunc` with the optimizer's script object "
                                "every `skip` steps while the optimizer runs; it must "
                                "return None (else ValueError \"Optimizer actions should "
                                "return nothing\").\n\n"
                                "Ownership: the module keeps a reference until the core "
                                "releases it (zrv_optimizer_actions_free, the optimizer's "
                                "free).",
    "zrv_optimizer_actions_free": "Releases every action of the optimizer, and the "
                                  "module's references to their callables.",
    # ---- restraints and energy
    "zrv_energy": "The energy of the model's selected atoms.",
    "zrv_energy_data_set": "Writes the options of an energy data record, each into the "
                           "record's member of that name; the record's other members "
                           "(user terms and similarity functions, density, SAXS data) stay "
                           "as they are. The module writes the record itself; no core "
                           "function is called.",
    "zrv_io_data_set": "Writes every option of an input options record (io_data), each "
                       "into the record's member of that name; `atom_files_directory` "
                       "replaces the list the record held. The module writes the record "
                       "itself; no core function is called.",
    "zrv_energy_term_new": "Adds `evalfunc`, a Python energy term, to the energy data "
                           "record at `indx` with `cutoff`: the core calls it with the "
                           "model's script object, whether derivatives are wanted and the "
                           "atom indices.\n\n"
                           "Ownership: the module keeps a reference until the core "
                           "releases it (zrv_energy_term_del, or the energy data freed).",
    "zrv_energy_term_del": "Deletes energy term `indx` of the energy data record; the core "
                           "releases its callable.",
    "zrv_user_simloc_new": "Sets `evalfunc` as the energy data record's similarity of "
                           "alignment positions; it must return a float (an int is "
                           "refused).\n\n"
                           "Ownership: referenced until the core releases it.",
    "zrv_user_distsimloc_new": "Sets `evalfunc` as the energy data record's distance "
                               "similarity of alignment positions; it must return a float "
                               "(an int is refused).\n\n"
                               "Ownership: referenced until the core releases it.",
    "zrv_user_feature_new": "Registers a user feature made of three callables: its value "
                            "`evalfunc`, derivatives `derivfunc` and angle flag "
                            "`anglefunc`.\n\nOwnership: the callables are kept for the "
                            "rest of the process.",
    "zrv_user_form_new": "Registers a user restraint form from its evaluation `evalfunc` "
                         "and six measures.\n\nOwnership: the callables are kept for the "
                         "rest of the process.",
    "zrv_user_form_new2": "Registers a user restraint form as zrv_user_form_new does, with "
                          "a feature range `rangefunc` besides.\n\nOwnership: the callables "
                          "are kept for the rest of the process.",
    "zrv_restraints_make": "Makes restraints of `restraint_type` between the atoms of "
                           "`sel1` and `sel2`.",
    "zrv_restraints_read": "Adds the restraints read from the open core file `fh`.",
    "zrv_restraints_write": "Writes the model's restraints to the open core file `fh`.",
    "zrv_restraints_add": "Adds one restraint to the restraints record.",
    "zrv_restraints_pick": "Picks the restraints of the selected atoms for the energy.",
    "zrv_restraints_unpick": "Unpicks the restraints of the selected atoms.",
    "zrv_restraints_unpick_all": "Unpicks every restraint of the model.",
    "zrv_restraints_remove_unpicked": "Deletes the restraints that are not picked.",
    "zrv_restraints_make_alpha": "Restrains a residue range to an ideal helix.",
    "zrv_restraints_make_strand": "Restrains a residue range to an ideal strand.",
    "zrv_restraints_make_sheet": "Restrains two strands to a sheet.",
    # ---- residues and atoms
    "zrv_residue_name_from_type": "The residue name of residue type `restyp` in the "
                                  "libraries.",
    "zrv_residue_code_from_type": "The one-letter code of residue type `restyp`.",
    "zrv_residue_pdbnam_from_type": "The PDB name of residue type `restyp`.",
    "zrv_residue_is_hetatm": "Whether residue type `restyp` is a HETATM residue.",
    "zrv_atom_is_hydrogen": "Whether an atom name names a hydrogen.",
    "zrv_top_optimize": "Optimises the selected atoms in one call by "
                        "`optimization_method`; the run may call Python callables "
                        "registered with the core, on the same thread.",
}

# Arguments described by hand, per function, where more is fixed than
# KEYWORDS and the kind say.
ARGS = {
    "zrv_fullfn": {"dirs": "the directories", "exts": "the extensions"},
    "zrv_file_open": {"path": "the file's name", "mode": "the mode, as the core reads it"},
    "zrv_file_open_python": {"fileobj": "an object with read, readline and write methods"},
    "zrv_file_read_line": {"str": "must be a str (TypeError \"Expected a string for "
                                  "argument number 2\" else); not filled"},
    "zrv_log_function_set": {"logfunc": "called with each text (str); must return None"},
    "zrv_model_read": {"model_segment": "two strings: the first and last residue to read"},
    "zrv_superpose": {"fit": "true to move `mdl` by the fit, false to leave it",
                      "mdl": "the model fitted (moved with `fit`)",
                      "mdl2": "the model fitted onto (never moved)"},
    "zrv_energy_term_new": {"evalfunc": "an EnergyTerm: returns the energy or, with "
                                        "derivatives, (val, dvx, dvy, dvz)"},
    "zrv_user_simloc_new": {"evalfunc": "a SimilarityFunction, called with the "
                                        "alignment's script object and three ints"},
    "zrv_user_distsimloc_new": {"evalfunc": "a SimilarityFunction, called with the "
                                            "alignment's script object and three ints"},
    "zrv_optimizer_action_new": {"actionfunc": "an OptimizerAction, called with the "
                                               "optimizer's script object"},
}

# Result items named in order, where the core function's out_ names say less.
ITEMS = {
    "zrv_superpose": [
        ("rms_before", "the RMS deviation before the fit"),
        ("rms_after", "the RMS deviation after the fit; without `fit` the model does "
                      "not move, and this equals rms_before"),
        ("rms_within_cutoff", "the RMS deviation after the fit of the pairs within "
                              "`rms_cutoff`"),
        ("rotation", "the 3x3 matrix of the motion x -> rotation x + translation, "
                     "row by row"),
        ("translation", "the translation"),
        ("n_equivalent", "the number of equivalent atom pairs"),
        ("n_within_cutoff", "the number of pairs within `rms_cutoff`"),
        ("n_cycles", "the number of refinement cycles"),
        ("n_fitted", "the number of pairs the last fit was made on"),
        ("max_deviation", "the largest deviation after the fit"),
        ("mean_deviation", "the mean deviation after the fit"),
    ],
    "zrv_model_orient": [("rotation", "nine floats, row by row"),
                         ("translation", "three floats")],
    "zrv_selection_com_get": [("x", "the centre's x"), ("y", "its y"), ("z", "its z")],
    "zrv_file_read_buffer": [("ok", "whether the read succeeded"),
                             ("data", "the buffer, of exactly the size asked for")],
    "zrv_file_read_contents": [("ok", "whether the read succeeded"),
                               ("contents", "the text, when the core gives one")],
    "zrv_file_read_line": [("ok", "whether a line was read"),
                           ("line_number", "the number of the line the file is at")],
}

# What the stand-in core does where the contract leaves it to the core; each
# claim is checked by test_docs.py (STANDIN_CLAIMS).
STANDIN = {
    "zrv_superpose": "`mdl2` never moves; the items are as named, in Angstrom; with "
                     "`aln` None an atom's equivalent is the atom of `mdl2` of the same "
                     "index.",
    "zrv_selection_all": "atom indices count from 0.",
    "zrv_model_read": "reads \"PDB\"; \"FIRST:@\" and \"LAST:\" name the first residue of "
                      "the first chain and the last of the last.",
    "zrv_random_number": "the number lies in [0, 1).",
    "zrv_int1_get": "indices count from 0.",
    "zrv_float1_get": "indices count from 0.",
    "zrv_coordinates_x_get": "the view has one element per atom, member `natm` of the record.",
    "zrv_coordinates_y_get": "the view has one element per atom, member `natm` of the record.",
    "zrv_coordinates_z_get": "the view has one element per atom, member `natm` of the record.",
}

# The frees whose second call the stand-in refuses.
STANDIN_FREES = ["zrv_libraries_free", "zrv_alignment_free", "zrv_model_free",
                 "zrv_energy_data_free", "zrv_io_data_free", "zrv_group_restraints_free",
                 "zrv_sequence_db_free", "zrv_sequence_db_window_free", "zrv_profile_free",
                 "zrv_pssmdbobj_free", "zrv_density_free", "zrv_saxsdata_free",
                 "zrv_md_optimizer_free", "zrv_cg_optimizer_free", "zrv_state_optimizer_free",
                 "zrv_qn_optimizer_free"]
for _free in STANDIN_FREES:
    STANDIN[_free] = (f"a second free raises ValueError \"{_free}: no such record (freed "
                      f"already?)\".")
STANDIN["zrv_file_close"] = ("closing a closed file raises ValueError \"zrv_file_close: the "
                             "file is closed\".")

# Members whose meaning the interface gives: (record, member) -> meaning.
MEMBERS = {
    ("coordinates", "natm"): "the atom count",
    ("coordinates", "iresatm"): "the per-atom residue index",
    ("coordinates", "x"): "the atoms' x coordinates",
    ("coordinates", "y"): "the atoms' y coordinates",
    ("coordinates", "z"): "the atoms' z coordinates",
    ("sequence", "nres"): "the residue count",
    ("sequence", "nseg"): "the segment count",
    ("sequence", "irestyp"): "the residue types",
    ("alignment", "nseq"): "one of the alignment's counts",
    ("alignment", "naln"): "one of the alignment's counts",
    ("alignment", "ncomment"): "the count of the entries of member `comment`",
    ("model", "cd"): "the model's coordinates",
    ("model", "seq"): "the model's sequence",
    ("model", "psd"): "the model's pseudo atoms",
    ("model", "sym"): "the model's symmetry",
    ("model", "mtp"): "the model's topology",
    ("model", "rsr"): "the model's restraints",
    ("model", "sched"): "the model's optimisation schedule",
    ("structure", "cd"): "the structure's own coordinates",
    ("libraries", "tpl"): "the topology library",
    ("libraries", "prm"): "the parameter library",
    ("cg_optimizer", "opt"): "the common optimizer record, first in the record (same "
                             "address)",
    ("md_optimizer", "opt"): "the common optimizer record, first in the record (same "
                             "address)",
    ("qn_optimizer", "opt"): "the common optimizer record, first in the record (same "
                             "address)",
    ("state_optimizer", "opt"): "the common optimizer record, first in the record (same "
                                "address)",
    ("schedule", "scaln"): "first in the record (same address)",
    ("group_restraints", "atclass"): "the atom classes, first in the record (same "
                                     "address)",
    ("sequence_db", "nresdb"): "a gint64 read as a C int: the low 32 bits, signed",
}

ERRORS = ("on a core failure, the class its error code maps to with the core's message "
          "(FileFormatError 8, StatisticsError 10, SequenceMismatchError 11, IOError 1, "
          "MemoryError 2, IndexError 6, ValueError 7, ...; ZorvaneError for 13 and codes not "
          "in the table), or unchanged the exception a Python callback or file method "
          "raised during the call")

ARRAY_ELEMENT = {"int": "int", "int64": "gint64", "float": "float", "double": "double",
                 "uchar": "unsigned char"}

LINE = re.compile(r"def (\w+)\((.*)\) -> (.*): \.\.\.$")


# ---- the facts of the sources

def _split(text):
    """Top-level comma-separated parts."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch in "[(<":
            depth += 1
        elif ch in "])>":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def parse_line(line):
    """(name, [(keyword, type)], result) of a stub line."""
    m = LINE.match(line)
    params = [p for p in _split(m.group(2)) if p != "/"]
    return m.group(1), [tuple(p.split(": ", 1)) for p in params], m.group(3)


def _row_files():
    return {path: (SRC / path).read_text() for path in DOMAINS}


def row_facts():
    """{name: facts} of the rows: flags, the group heading, and for an
    accessor its record, member and whether it has a setter."""
    facts = {}
    for path, text in _row_files().items():
        heading, current = None, {}
        for line in text.splitlines():
            for kind, kw in re.findall(r'\b(\w+)<"(\w+)"', line):
                current.setdefault(kw, kind)
            for kw, n in re.findall(r'\b\w+_n<"(\w+)", (\d+)>', line):
                current.setdefault(f"{kw}:n", int(n))
            m = re.match(r"\s+// ([A-Z][^.]*?)\.?$", line)
            if m:
                heading = m.group(1) if m.group(1) in GROUPS else heading
                continue
            m = re.search(r'ZRV_ROW(?:_AS)?\("?(zrv_\w+)"?,(?: (zrv_\w+),)? ([\w |]+),', line)
            if m:
                current = {}
                facts[m.group(1)] = {"flags": m.group(3).strip(), "group": heading,
                                     "callee": m.group(2) or m.group(1), "kinds": current}
                for kind, kw in re.findall(r'\b(\w+)<"(\w+)"', line):
                    current.setdefault(kw, kind)
                continue
            m = re.search(r"ZRV_MEMBER_GET(_SET)?\((\w+), (\w+), ", line)
            if m:
                rec, member = m.group(2), m.group(3)
                for op in ("get", "set") if m.group(1) else ("get",):
                    facts[f"zrv_{rec}_{member}_{op}"] = {
                        "flags": "none", "record": rec, "member": member, "op": op}
                continue
            m = re.search(r'(?:form_row|record_setter)<\s*"(zrv_\w+)"', line) or \
                re.search(r'^\s+"(zrv_\w+)", handle<', line)
            if m:
                current = {}
                facts[m.group(1)] = {"flags": "none", "group": heading,
                                     "callee": m.group(1), "kinds": current}
                for kind, kw in re.findall(r'\b(\w+)<"(\w+)"', line):
                    current.setdefault(kw, kind)
    for name, fields in record_setters().items():
        facts.setdefault(name, {"flags": "none"})["fields"] = fields
    return facts


def record_setters():
    """{setter: [(keyword, member)]} of the setters that write a record's
    members themselves."""
    text = (SRC / "wrappers" / "restraints.cpp").read_text()
    out = {}
    for m in re.finditer(r'"(zrv_\w+_set)", handle<[^>]*>,(.*?)>;', text, re.S):
        out[m.group(1)] = re.findall(r'field<&zrv_\w+::(\w+), \w+<"(\w+)"', m.group(2))
    return {k: [(kw, member) for member, kw in v] for k, v in out.items()}


def record_members():
    """{record: {member: C type}} of include/zrv_types.h."""
    text = (INCLUDE / "zrv_types.h").read_text()
    out = {}
    for m in re.finditer(r"struct zrv_(\w+) \{(.*?)\};", text, re.S):
        members = {}
        for decl in m.group(2).split(";"):
            decl = " ".join(re.sub(r"/\*.*?\*/", "", decl, flags=re.S).split())
            d = re.match(r"(.*?)\s*\b(\w+)((?:\[\w+\])*)$", decl)
            if d:
                members[d.group(2)] = (d.group(1) + d.group(3)).replace(" *", " *").strip()
        out[m.group(1)] = members
    return out


def prototypes():
    return c_headers.parse(sorted(INCLUDE.glob("*.h")))


# ---- the parts of a docstring

def _handle_class(c_type):
    # the stub's own class names; imported here, as make_stub imports this module
    import make_stub
    return make_stub.class_name(c_type)


def _record(c_type):
    m = re.fullmatch(r"struct zrv_(\w+) \*", c_type)
    return m.group(1).replace("_", " ") if m else None


def _article(word):
    # "md" is read out letter by letter
    return "an" if word[:1].lower() in "aeiou" or word.startswith(("md ", "md_")) else "a"


def kind_text(py_type):
    """What an argument of this stub type takes."""
    m = re.fullmatch(r"<([^<>]+)>( \| None)?", py_type)
    if m:
        cls, rec = _handle_class(m.group(1)), _record(m.group(1))
        what = f"{_article(rec)} {rec} record" if rec else f"a raw {m.group(1)} handle"
        return f"{what} ({cls}; None passes a null pointer)" if m.group(2) else \
            f"{what} ({cls})"
    m = re.fullmatch(r"<(cb_\w+)>", py_type)
    if m:
        return f"a callable ({m.group(1)})"
    for pattern, text in _KIND_TEXT:
        if re.fullmatch(pattern, py_type):
            return text
    return py_type


def _items(result):
    """The item types of a list result, in order."""
    inner = re.fullmatch(r"list\[(.*)\]", result).group(1)
    out = []
    for part in inner.split(" | "):
        if part == "None" and out:
            out[-1] += " | None"
        else:
            out.append(part)
    return out


def _type_text(t):
    m = re.fullmatch(r"<([^<>]+)>( \| None)?", t)
    if m:
        return _handle_class(m.group(1)) + (" or None" if m.group(2) else "")
    m = re.fullmatch(r"tuple\[(\w+), \.\.\.\]", t)
    if m:
        return f"a tuple of {m.group(1)}s, built from an output array"
    m = re.fullmatch(r"tuple\[(\w+)(?:, \1)*\]", t)
    if m:
        return f"a tuple of {t.count(',') + 1} {m.group(1)}s"
    return {"str | None": "a str or None", "int": "an int", "float": "a float",
            "bool": "a bool", "str": "a str", "bytes": "bytes", "Any": "any value"}.get(t, t)


def _outputs(proto):
    """The core function's result and its out_ parameters, as item names."""
    names = []
    if proto is not None:
        if proto.ret != "void":
            names.append("result")
        names += [p.name[4:] for p in proto.params
                  if p.name and p.name.startswith("out_") and not p.name.endswith(
                      ("_len", "_width"))]
    return names


def returns_text(name, result, proto, facts):
    """The Returns: section, or None for a function that returns None."""
    if result == "None":
        return None
    if result.startswith("list["):
        types = _items(result)
        named = ITEMS.get(name)
        if named is None:
            outs = _outputs(proto)
            outs = outs if len(outs) == len(types) else [f"item{i}" for i in range(len(types))]
            named = [(n, "the core function's result" if n == "result" else
                      f"the core's `out_{n}`") for n in outs]
        lines = [f"Returns: a list of {len(types)} items, in order:"]
        lines += [f"  {i} {n}: {_type_text(t)}, {what};" for i, ((n, what), t) in
                  enumerate(zip(named, types))]
        lines[-1] = lines[-1][:-1] + "."
        return "\n".join(lines)
    text = _type_text(result)
    m = re.fullmatch(r"<([^<>]+)>( \| None)?", result)
    if m and facts.get("member"):
        return None  # the accessor's own sentence says it
    if m:
        rec = _record(m.group(1))
        own = ("a new handle that does not own the record" if rec else
               "a raw pointer handle that does not own its target")
        none = "; None for a null pointer" if m.group(2) else ""
        return f"Returns: {_article(text)} {text}, {own}{none}."
    if result == "Any":
        outs = ITEMS.get(name) or [(n, f"the core's `out_{n}`") for n in _outputs(proto)
                                   if n != "result"]
        lines = ["Returns: the items that are present, in order: all of them a list, one "
                 "alone that item, none None:"]
        lines += [f"  {i} {n}: {what};" for i, (n, what) in enumerate(outs)]
        lines[-1] = lines[-1][:-1] + "."
        return "\n".join(lines)
    # a lone output slot stands for the result: name it
    outs = _outputs(proto)
    slot = f", the core's `out_{outs[0]}`" if outs and outs[0] != "result" else ""
    if result == "str | None":
        return f"Returns: a str, or None for a null pointer{slot}."
    return f"Returns: {text}{slot}."


def raises_text(params, facts):
    """The Raises: section, from the kinds and the flags of the row."""
    out = []
    types = [t for _, t in params]
    if any(t.startswith("<") and not t.startswith("<cb_") for t in types):
        out.append("TypeError for a handle of another kind or an object that is no handle")
    if any(t in ("int", "float", "bool") for t in types):
        out.append("TypeError for a number of the wrong type, OverflowError for one out of "
                   "the C range (each message names the argument's C position and type)")
    if any(t.startswith("Sequence[") for t in types):
        out.append("ValueError for a sequence argument that is not one, has the wrong "
                   "length or a wrong item (\"Expected a sequence for <name>\", "
                   "\"<name>[<i>] must be ...\")")
    if any(t == "str | None" for t in types):
        out.append("TypeError for a str argument that is neither a str nor None")
    if any(t.startswith("<cb_") for t in types):
        out.append("TypeError \"Need a callable object!\" for an argument that is not "
                   "callable")
    if facts.get("member"):
        numeric = facts["op"] == "set" and facts.get("c_type") in ("int", "float", "double")
        out.append("None (or a handle carrying a null pointer) for the record stores nothing"
                   if numeric else
                   f"ValueError \"{facts['name']}: the record is NULL\" for None or a "
                   f"handle carrying a null pointer")
    flags = facts.get("flags", "none")
    if "E" in flags or "pending" in flags or facts.get("null_fails"):
        out.append(ERRORS)
    elif not facts.get("member") and facts.get("callee"):
        out.append("the core reports no failure through this function")
    if not out:
        return None
    return "Raises: " + "; ".join(out) + "."


def accessor_text(facts, members, names):
    rec, member, op = facts["record"], facts["member"], facts["op"]
    c_type = members.get(rec, {}).get(member, "?")
    meaning = MEMBERS.get((rec, member))
    what = f"member `{member}` ({c_type}{', ' + meaning if meaning else ''}) of " \
           f"{_article(rec)} {rec.replace('_', ' ')} record (struct zrv_{rec})"
    if op == "set":
        return f"Writes {what} in place; no core function is called."
    desc = re.fullmatch(r"struct zrv_(int641|int|float|double|uchar)(\d)?_array", c_type)
    text = f"Reads {what}; no core function is called."
    if desc:
        prefix = desc.group(1) + (desc.group(2) or "")
        elem, rank = ("int64", "1") if prefix == "int641" else (desc.group(1), desc.group(2))
        cls = _handle_class(f"struct zrv_{prefix}_array *")
        text += (f"\n\nReturns: {_article(cls)} {cls}, a view of the rank-{rank} "
                 f"{ARRAY_ELEMENT[elem]} array; "
                 + "".join(f"{what} with {fn}, " for what, fn in (
                     ("read an element", f"zrv_{prefix}_get"),
                     ("write one", f"zrv_{prefix}_set"),
                     ("take its data address", f"zrv_{prefix}_pt")) if fn in names)
                 + "it points into the record and is valid while the record lives. Its "
                 "extent is the core's: the interface names no member as its length.")
    elif c_type.startswith("struct zrv_"):
        cls = _handle_class(c_type + " *")
        text += (f"\n\nReturns: {_article(cls)} {cls} to the embedded record; it points "
                 f"into the record and is valid while the record lives.")
    elif c_type == "char *":
        text += "\n\nReturns: a str (decoded with surrogateescape), or None for NULL; " \
                "the string stays the record's."
    elif c_type == "GString *":
        text += "\n\nReturns: a str, the text up to its first NUL."
    else:
        py = {"int": "an int", "float": "a float", "double": "a float",
              "gboolean": "a bool", "gint64": "an int"}.get(c_type, "its value")
        text += f"\n\nReturns: {py}."
    return text


def view_text(name):
    m = re.fullmatch(r"zrv_(int641|int|float|double|uchar)(\d)?_(get|set|pt|dimension)",
                     name)
    if not m:
        return None
    kind, rank, op = m.groups()
    if kind == "int641":
        kind, rank = "int64", "1"
    elem = ARRAY_ELEMENT[kind]
    what = f"a rank-{rank} {elem} array view (an array member of a record)"
    return {
        "get": f"Reads one element of {what}, one index per dimension; the core "
               f"addresses the element, and an index outside the array is not detected "
               f"by the module.",
        "set": f"Writes one element of {what}, one index per dimension; the core "
               f"addresses the element, and an index outside the array is not detected "
               f"by the module.",
        "pt": f"The address of the data of {what}, as a raw pointer handle: valid while "
              f"the record lives and until the core re-dimensions or re-allocates the "
              f"array; int() of it is the address.",
        "dimension": f"Gives {what} the extents `dim1`, `dim2` and `dim3`; `retain` is "
                     f"passed as a gboolean and its meaning is the core's.",
    }[op]


_LIFECYCLE = [
    (r"_new$", "Makes a new {obj} record, which lives until {free} releases it; "
               "dropping the handle releases nothing."),
    (r"_(free|dealloc)$", "Frees the {obj} record; every handle to it or into it is "
                          "dangling afterwards (a double free is a caller error the module "
                          "does not detect)."),
]


def summary(name, facts, members, names):
    if name in DOCS:
        return DOCS[name]
    if facts.get("member"):
        return accessor_text(facts, members, names)
    text = view_text(name)
    if text:
        return text
    for pattern, rule in _LIFECYCLE:
        if re.search(pattern, name):
            stem = re.sub(r"_new$", "", name)
            free = next((f"{stem}{s}" for s in ("_free", "_dealloc", "_close")
                         if f"{stem}{s}" in names), "its free function")
            obj = re.sub(r"^zrv_|_(new|free|dealloc)$", "", name).replace("_", " ")
            return rule.format(obj=obj, free=free)
    group = facts.get("group")
    if group:
        return GROUPS[group]
    return None


ROW_KINDS = {
    "bool_": "True or False (a gboolean; an int passes too)",
    "double_": "a number (a C double)",
    "float_": "a number (a C float, range-checked)",
    "ints_n": "a sequence of exactly {n} ints",
    "floats_n": "a sequence of exactly {n} numbers",
    "bools_n": "a sequence of exactly {n} of True or False",
    "fstrs_n": "a sequence of exactly {n} str (passed as a blank-padded block)",
    "fstrs": "a sequence of str, or one str (passed as a blank-padded block)",
    "strs": "a sequence of str, or one str (passed as a NULL-terminated list)",
}


def row_kind_text(kind, length, py_type):
    """What an argument takes, from its kind in the row where that says
    more than its stub type."""
    if kind in ROW_KINDS:
        return ROW_KINDS[kind].format(n=length)
    return kind_text(py_type)


def arguments_text(name, params, facts):
    if not params:
        return None
    fields = dict(facts.get("fields", []))
    lines = ["Arguments:"]
    kinds = facts.get("kinds", {})
    for kw, t in params:
        kind = row_kind_text(kinds.get(kw), kinds.get(f"{kw}:n"), t)
        desc = ARGS.get(name, {}).get(kw) or KEYWORDS.get(kw)
        handle = re.fullmatch(r"<(struct [^<>]+)>( \| None)?", t)
        if desc and handle and kw not in ("self", "ptarr"):
            desc += f" ({_handle_class(handle.group(1))})"
        if desc and t.startswith("Sequence[") and kw not in ARGS.get(name, {}):
            desc += f"; {kind}"
        desc = desc or kind
        if kw in fields:
            desc = f"stored in member `{fields[kw]}`, {kind}"
        elif kw == "self" and facts.get("record"):
            desc = f"the {facts['record'].replace('_', ' ')} record"
        lines.append(f"  {kw}: {desc}")
    return "\n".join(lines)


def docstring(name, line, facts, members, protos, names):
    """The docstring of one function from its stub line."""
    _, params, result = parse_line(line)
    if name == "zrv_file_open":
        facts = dict(facts, null_fails=True)
    if facts.get("member"):
        facts = dict(facts, name=name, c_type=members.get(facts["record"], {}).get(
            facts["member"]))
    head = summary(name, facts, members, names) or \
        "Calls the core function of this name."
    # the first paragraph, then the row's facts, then the rest of the text
    head, _, own_returns = head.partition("\n\nReturns: ")
    head, _, rest = head.partition("\n\n")
    parts = [head, arguments_text(name, params, facts)]
    if own_returns:
        parts.append("Returns: " + own_returns)
    else:
        parts.append(returns_text(name, result, protos.get(facts.get("callee", name)),
                                  facts))
    parts += [raises_text(params, facts), rest]
    if name in STANDIN:
        parts.append("Stand-in: " + STANDIN[name])
    return "\n\n".join(p for p in parts if p)


def _rows(path):
    text = (SRC / path).read_text()
    return re.findall(r'(?:ZRV_ROW\(|")(zrv_\w+)', text)


def domains(names):
    """{domain title: [names]} in the reference's order; a name no rows file
    declares falls in the last domain that fits its prefix."""
    out = {title: [] for title in DOMAINS.values()}
    placed = set()
    members = row_facts()
    for path, title in DOMAINS.items():
        for n in _rows(path) + [m for m, f in members.items() if f.get("member")
                                and _member_file(m, f) == path]:
            if n in names and n not in placed:
                out[title].append(n)
                placed.add(n)
    for n in names:
        if n not in placed:
            out.setdefault(TABLE_ENTRIES.get(n, "Other functions"), []).append(n)
    return {t: sorted(v) for t, v in out.items() if v}


# The method table's own entry, which no rows file declares, stands with
# start-up.
TABLE_ENTRIES = {"SWIG_PyInstanceMethod_New": "Start-up, environment and utilities"}


def _member_file(name, facts):
    for path, text in _row_files().items():
        if re.search(rf"ZRV_MEMBER_GET(_SET)?\({facts['record']}, {facts['member']}, ",
                     text):
            return path
    return None


INSTANCE_METHOD_LINE = "def SWIG_PyInstanceMethod_New(func: Any, /) -> Any: ..."


def docstrings(names, lines=None):
    """{name: docstring} for every name; `lines` maps each name to its stub
    line as the module leaves it (with <C type> kinds)."""
    names = set(names)
    lines = dict(lines or {})
    lines.setdefault("SWIG_PyInstanceMethod_New", INSTANCE_METHOD_LINE)
    facts, members, protos = row_facts(), record_members(), prototypes()
    out = {}
    for n in names | {"SWIG_PyInstanceMethod_New"}:
        if n == "SWIG_PyInstanceMethod_New":
            out[n] = DOCS[n] + "\n\nArguments:\n  func: any object\n\n" \
                     "Returns: an instance-method object whose wrapped function is `func`."
        elif n in lines:
            out[n] = docstring(n, lines[n], facts.get(n, {}), members, protos, names)
        else:
            out[n] = DOCS.get(n) or "Calls the core function of this name."
    return out
