"""What each function of _zorvane does: the one source of the stub's
docstrings (make_stub.py) and of the HTML reference (tools/make_docs.py).

DOCS holds the functions described by hand; every other function gets the
sentence its kind of name gives (record constructors, destructors, member
accessors, array views), or the sentence of its domain.  The domain of a
function is the rows file that declares it.
"""
import re
from pathlib import Path

SRC = Path(__file__).resolve().parent / "swig"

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

_NULL = "None passes no record."
_OWN = "The handle does not own the record: free it with {free} when done."

DOCS = {
    # ---- start-up
    "zrv_start": "Starts the core library; call it once before any other core work.",
    "zrv_end": "Ends the core library's work; call it last.",
    "zrv_fullfn": """Finds a file: the full name of `filename` looked up in each of `dirs`
with each of `exts` (a str or a list of str each).

Returns: the full name found, or None.""",
    "zrv_log_write": "Writes text to the core's log (the log function when one is set, "
                     "else standard output).",
    "zrv_log_function_set": """Sends every text the core logs to `logfunc`, a
LogFunction called with the text (str) that must return None.

Ownership: the module keeps a reference to `logfunc` until another log
function replaces it; a result other than None raises ValueError in the
call that logged.""",
    # ---- files
    "zrv_file_open": """Opens the file `filename` for the core in `mode` ("r", "w" or "a").

Returns: a FileHandle (not owned); close it with zrv_file_close.
Raises: IOError (or another core error class) when the file cannot be opened.""",
    "zrv_file_open_python": """Presents a Python object with read, readline and write
methods as a core file: a text stream (io.TextIOBase) exchanges str as UTF-8,
any other object bytes.

Returns: a FileHandle (not owned).
Ownership: the file holds the object's three bound methods until
zrv_file_close, which releases them; the object itself need not be kept.
Exceptions the object's methods raise reach the caller of the core
function that read or wrote.""",
    "zrv_file_close": """Closes a core file made by zrv_file_open or zrv_file_open_python,
releasing its Python methods; the handle is dangling afterwards (closing
twice is a caller error the module does not detect).""",
    # ---- alignments
    "zrv_alignment_new": "Makes a new, empty alignment record that carries "
                         "`scriptobj` for callbacks.\n\n"
                         "Returns: an AlignmentHandle. " + _OWN.format(free="zrv_alignment_free") +
                         "\nOwnership: `scriptobj` is stored, not referenced: keep it alive "
                         "while the record lives.",
    "zrv_alignment_free": "Frees an alignment record with its sequences and structures; "
                          "handles to it or into it are dangling afterwards.",
    "zrv_alignment_read": """Reads alignment `align_codes` from the open file `fh` in
`alignment_format` (e.g. "PIR") and appends its sequences to `aln`.

Raises: FileFormatError for text that is not a valid alignment; IOError
and others as the core reports them.""",
    "zrv_alignment_write": "Writes the alignment to the open file `fh` in "
                           "`alignment_format` (e.g. \"PIR\").",
    "zrv_alignment_append_sequence": "Appends a sequence of one-letter residue codes to "
                                     "the alignment.",
    "zrv_alignment_append_model": "Appends the sequence (and structure) of a model to "
                                  "the alignment.",
    "zrv_alignment_compare_with": "Compares two alignments of the same sequences and "
                                  "returns how far they agree.",
    # ---- aligners
    "zrv_align": """Aligns the alignment's sequences by dynamic programming with
affine gaps, in place.

Arguments: `align_what` says which groups are aligned: "BLOCK" aligns the
first `align_block` sequences with the others, "LAST" all but the last
with the last; `local_alignment` true for a local alignment, false for a
global one; `gap_penalties_1d` the (opening, extension) penalties, each 0
or negative, in the units of the substitution scores (an identity scores
5, or 8 for a rare residue; residues alike 1 or 2); `matrix_offset` is added to every
substitution score; `off_diagonal` and `overhang` must not be negative.
Weights, suboptimal alignments and the named files are the core's own
options.
Returns: None; the alignment's positions are rewritten.
Raises: ValueError for an unknown `align_what`, bad gap penalties or fewer
than two sequences; IndexError for `align_block` out of range.""",
    "zrv_align2d": "Aligns the alignment's sequences as zrv_align does, with gaps placed "
                   "by structure where the core has structures (the stand-in places them "
                   "as zrv_align).",
    "zrv_malign": """Aligns all sequences of the alignment progressively, each with
those before it ("PAIRWISE" takes exactly two).""",
    # ---- models
    "zrv_model_new": "Makes a new, empty model record that carries `scriptobj` for "
                     "callbacks.\n\nReturns: a ModelHandle. " +
                     _OWN.format(free="zrv_model_free") +
                     "\nOwnership: `scriptobj` is stored, not referenced: keep it alive "
                     "while the record lives.",
    "zrv_model_free": "Frees a model record; handles to it or into it (its coordinates, "
                      "restraints, sequence) are dangling afterwards.",
    "zrv_model_read": """Reads a model from the open file `fh` into `mdl`.

Arguments: `model_format` e.g. "PDB"; `model_segment` two strings, the
first and last residue to read as "residue:chain", where "FIRST:@" and
"LAST:" mean the first residue of the first chain and the last of the last;
`io` may be None for the defaults; `libs` gives the residue types.
Raises: FileFormatError for text that is not a model of that format;
IOError and others as the core reports them.""",
    "zrv_model_write": """Writes the model to the open file `fh` in `model_format`
(e.g. "PDB"), with `extra_data` written as remarks and `no_ter` leaving out
chain ends.""",
    # ---- selections and optimisers
    "zrv_superpose": """Fits the selected atoms of `mdl` onto their equivalents in `mdl2`
by least squares and, with `fit`, moves all of `mdl` by that fit; `mdl2`
never moves.

Arguments: `sel1` the atom indices of `mdl` to fit. With `aln`, whose
first two sequences must be `mdl`'s and `mdl2`'s in that order, an atom's
equivalent is the atom of the same name in the aligned residue; with None
it is the atom of `mdl2` of the same index. `superpose_refine` repeats the
fit on the pairs within `rms_cutoff` (Angstrom) of each other until they
stay the same. `swap_atoms_in_res`, `reference_atom`, `reference_distance`
and `refine_local` are the core's further options.
Returns: eleven items, in order:
  0 rms_before: the RMS deviation (Angstrom) before the fit;
  1 rms_after: the RMS deviation after it;
  2 rms_within_cutoff: the RMS deviation after it of the pairs within `rms_cutoff`;
  3 rotation: the 3x3 matrix of the motion x -> rotation x + translation,
    as nine floats row by row;
  4 translation: three floats;
  5 n_equivalent: the number of equivalent atom pairs;
  6 n_within_cutoff: the number of pairs within `rms_cutoff`;
  7 n_cycles: the number of refinement cycles;
  8 n_fitted: the number of pairs the last fit was made on;
  9 max_deviation: the largest deviation after the fit;
  10 mean_deviation: the mean deviation after the fit.
Raises: ValueError without two models, for a negative `rms_cutoff` or no
equivalent atoms; SequenceMismatchError when the alignment's sequences do
not match the models; IndexError for an atom index out of range.""",
    "zrv_selection_all": "The indices of all atoms of the model.\n\n"
                         "Returns: a tuple of atom indices, from 0.",
    "zrv_selection_sphere": "The indices of the atoms within `radius` (Angstrom) of the "
                            "point (`x`, `y`, `z`).",
    "zrv_selection_translate": "Moves the selected atoms by `vector` (three floats, "
                               "Angstrom).",
    "zrv_selection_rotate_axis": "Rotates the selected atoms by `angle` (degrees) about "
                                 "`axis` through their centre of mass.",
    "zrv_selection_com_get": "The centre of mass of the selected atoms.\n\n"
                             "Returns: [x, y, z].",
    "zrv_selection_objfunc": "The energy of the selected atoms, leaving the derivatives "
                             "in the model's dvx, dvy and dvz.",
    "zrv_cg_optimize": """Minimises the energy of the selected atoms by conjugate gradients,
moving them in the model, running the optimizer's actions as it goes.

Units: kcal/mol and Angstrom.""",
    "zrv_md_optimize": "Runs velocity-Verlet molecular dynamics on the selected atoms "
                       "(kcal/mol, Angstrom, fs, K), running the optimizer's actions.",
    "zrv_optimizer_action_new": """Runs `actionfunc`, an OptimizerAction called with the
optimizer's script object, every `skip` steps (and at the `first` and
`last` step when true); it must return None.

Ownership: the module keeps a reference until zrv_optimizer_actions_free
or the optimizer's free releases it.""",
    # ---- restraints and energy
    "zrv_energy": "The energy of the model's selected atoms: its restraints with at "
                  "least one selected atom and the user energy terms.",
    "zrv_energy_term_new": """Adds `evalfunc`, an EnergyTerm, to the energy: it is called
with the model's script object, whether derivatives are wanted and the
atom indices, and returns the energy (kcal/mol) or, with derivatives,
(energy, dvx, dvy, dvz), one derivative per atom.

Ownership: the module keeps a reference until the term is deleted
(zrv_energy_term_del) or the energy data freed.""",
    "zrv_restraints_make": "Makes restraints of `restraint_type` (the stand-in makes "
                           "DISTANCE only) between the atoms of `sel1` and `sel2`.",
    "zrv_restraints_read": "Appends the restraints read from the open file `fh`.\n\n"
                           "Raises: FileFormatError naming the line of a broken line.",
    "zrv_restraints_write": "Writes the model's restraints to the open file `fh`.",
    "zrv_user_feature_new": "Registers a user feature made of three callables, its value "
                            "(FeatureValue), derivatives (FeatureDerivatives) and angle "
                            "flag (FeatureIsAngle).\n\nReturns: the feature's type number "
                            "(from 1001).\nOwnership: the callables are kept for good.",
    "zrv_user_form_new": "Registers a user restraint form from its evaluation and six "
                         "measures.\n\nReturns: the form's number (from 1001).\n"
                         "Ownership: the callables are kept for good.",
    "zrv_user_simloc_new": "Sets `evalfunc`, a SimilarityFunction, as the similarity of "
                           "alignment positions.",
    "zrv_file_write_buffer": "Writes the bytes of `buffer` to the open file `fh`.\n\n"
                             "Returns: True when they were written.\n"
                             "Raises: IOError (or another core error class) on a write "
                             "failure, or the exception the Python object's write raised.",
    "zrv_file_read_buffer": "Reads up to `buffer` bytes from the open file `fh`.\n\n"
                            "Returns: [ok, data]: whether the read succeeded and the bytes "
                            "read.",
    "zrv_file_read_line": "Reads the next line of the open file `fh`; the line itself stays "
                          "the core's (`str` must be a str, and is not filled).\n\n"
                          "Returns: [ok, line_number]: whether a line was read, and the "
                          "number of the line the file is at.",
    "zrv_file_read_contents": "Reads the whole of the open file `fh`.\n\n"
                              "Returns: [ok, text] (ok alone when the core gives no text); "
                              "`filelen`, an unsigned int pointer handle or None, receives "
                              "the length.",
    "zrv_file_exists": "Whether the file `file` exists.",
    "zrv_libraries_new": "Makes a new libraries record (residue types, random state) that "
                         "carries `scriptobj`.\n\nReturns: a LibrariesHandle. " +
                         _OWN.format(free="zrv_libraries_free") +
                         "\nOwnership: `scriptobj` is stored, not referenced.",
    "zrv_alignment_sequence_get": "The sequence record of entry `indx` (from 0) of the "
                                  "alignment.\n\nReturns: a SequenceHandle into the "
                                  "alignment, valid while it lives; None past the end.",
    "zrv_align3d": "Aligns the alignment's structures by their coordinates "
                   "(`gap_penalties_3d`, Angstrom-scaled), optionally fitting them (`fit`).",
    "zrv_malign3d": "Aligns all structures of the alignment progressively by their "
                    "coordinates.",
    "zrv_salign": "Aligns the alignment's sequences and structures with every feature "
                  "weighted as the options say (the core's general aligner).",
    "zrv_alignment_consensus": "Builds the consensus alignment of the alignment's "
                               "sequences, blocks of `align_block`.",
    "zrv_compare_structures": "Compares the alignment's structures pairwise, writing the "
                              "matrix of distances to `matrix_file`.",
    "zrv_energy_term_del": "Deletes energy term `indx` and releases its callable.",
    "zrv_restraints_add": """Adds one restraint to the restraints record.

Arguments: `iform` its form (1 harmonic, 2 lower bound, 3 upper bound, or a
user form from 1001), `group` its group, `iftyp` and `modal` the type and
modality of each feature (type 1 the distance of two atoms), `natm` each
feature's atom count, `indatm` the atoms (from 0), `pcsr` the form's
parameters (mean, standard deviation).
Returns: the new restraint's index.""",
    "zrv_qn_optimize": "Minimises the energy of the selected atoms with L-BFGS and a line "
                       "search, moving them in the model (kcal/mol, Angstrom).\n\n"
                       "Returns: the final energy.",
    "zrv_state_optimizer_new": "Makes a new state optimizer record that carries `scriptobj`"
                               ".\n\nReturns: a StateOptimizerHandle. " +
                               _OWN.format(free="zrv_state_optimizer_free"),
    "zrv_state_optimizer_start": "Starts a state optimisation of the atoms `inds` of `mdl`: "
                                 "the state is their x, y and z in turn.",
    "zrv_state_optimizer_next_step": "Advances the state optimizer by one step.",
    "zrv_state_optimizer_finish": "Ends the state optimisation, leaving the atoms at the "
                                  "last state.",
    "zrv_randomize_xyz": "Moves each selected atom at random by up to `deviation` "
                         "(Angstrom) along each axis, drawing from the libraries' random "
                         "state.",
    "zrv_selection_mutate": "Changes the residues of the selected atoms to `residue_type`.",
    "zrv_model_orient": "Moves the model to its principal axes.\n\n"
                        "Returns: [rotation, translation]: nine floats row by row and three "
                        "floats.",
    "zrv_random_number": "A random number in [0, 1) from the libraries' random state.",
    # ---- residues, atoms and coordinates
    "zrv_residue_name_from_type": "The residue name of residue type `restyp` in the libraries.",
    "zrv_residue_code_from_type": "The one-letter code of residue type `restyp`.",
    "zrv_residue_pdbnam_from_type": "The PDB name of residue type `restyp`.",
    "zrv_residue_type_from_name": "The residue type of a residue name.",
    "zrv_residue_type_from_code": "The residue type of a one-letter code.",
    "zrv_residue_type_from_pdbnam": "The residue type of a PDB residue name.",
    "zrv_residue_is_hetatm": "Whether residue type `restyp` is a HETATM residue.",
    "zrv_residue_standard_type": "The standard residue type a residue type stands for.",
    "zrv_residue_group_from_type": "The group of residue type `restyp`.",
    "zrv_atom_is_hydrogen": "Whether an atom name names a hydrogen.",
    "zrv_transfer_xyz": "Builds the model's coordinates from the alignment's templates.",
    # ---- selections
    "zrv_selection_atom_types": "The selected atoms whose atom type is among "
                                "`atom_types`.\n\nReturns: a tuple of atom indices.",
    "zrv_selection_residue_types": "The selected atoms in residues whose type is among "
                                   "`residue_types`.\n\nReturns: a tuple of atom indices.",
    "zrv_selection_het_residues": "The selected atoms in HETATM residues.\n\n"
                                  "Returns: a tuple of atom indices.",
    "zrv_selection_water_residues": "The selected atoms in water residues.\n\n"
                                    "Returns: a tuple of atom indices.",
    "zrv_selection_std_residues": "The selected atoms in standard residues.\n\n"
                                  "Returns: a tuple of atom indices.",
    "zrv_selection_no_topology": "The selected atoms without topology.\n\n"
                                 "Returns: a tuple of atom indices.",
    "zrv_selection_defined": "The selected atoms whose coordinates are defined.\n\n"
                             "Returns: a tuple of atom indices.",
    "zrv_selection_transform": "Moves the selected atoms by `matrix`, nine floats row by "
                               "row.",
    "zrv_selection_unbuild": "Marks the coordinates of the selected atoms undefined.",
    "zrv_rotate_dihedrals": "Changes the selected `dihedrals` of the model at random by up "
                            "to `deviation` (degrees), or as `change` says.",
    # ---- restraints
    "zrv_restraints_make_alpha": "Restrains the CA atoms of a residue range to an ideal "
                                 "helix: i to i+3 at 5.0 and i to i+4 at 6.2 Angstrom "
                                 "(standard deviation 0.1).",
    "zrv_restraints_make_strand": "Restrains the CA atoms of a residue range to an ideal "
                                  "strand: i to i+2 at 6.4 Angstrom.",
    "zrv_restraints_make_sheet": "Pairs two strands residue by residue at 4.8 Angstrom, "
                                 "parallel for positive `sheet_h_bonds`, antiparallel for "
                                 "negative.",
    "zrv_restraints_pick": "Picks the restraints of the selected atoms for the energy.",
    "zrv_restraints_unpick": "Unpicks the restraints of the selected atoms.",
    "zrv_restraints_unpick_all": "Unpicks every restraint of the model.",
    "zrv_restraints_remove_unpicked": "Deletes the restraints that are not picked.",
    # ---- start-up and settings
    "zrv_log_get": "Whether log level `level` is on.",
    "zrv_log_set": "Turns log level `level` on (`value` 1) or off (0): 0 results, 1 each "
                   "optimiser step, 2 warnings; all are off at start.",
    "zrv_system": "Runs the shell command `command`.",
    "zrv_random_integer": "A random integer between `imin` and `imax` from the libraries' "
                          "random state.",
    "zrv_coordinates_find_residue": "The index of the residue that `res` names in the "
                                    "coordinates.",
    "zrv_coordinates_find_atom": "The index of the atom that a name gives in the "
                                 "coordinates.",
    "zrv_model_find_atoms": "Finds atoms by name in residues of the model.",
    "zrv_jobname_get": "The core's job name.",
    "zrv_jobname_set": "Sets the core's job name.",
    "zrv_uname": "The operating system's name and release.",
    "zrv_random_perturb": "Advances the libraries' random state by `n` draws.",
    "zrv_libraries_read_libs": "Reads the residue library from the open file `fh` into "
                               "the libraries record.",
    "zrv_file_delete": "Deletes the file `file`.",
    "zrv_file_clear_errors": "Forgets the errors a core file has met.",
    # ---- models and top level
    "zrv_top_optimize": "Optimises the selected atoms: method 1 conjugate gradients, 2 "
                        "L-BFGS, 3 the state optimiser.",
    "zrv_state_optimizer_energy": "The energy and derivatives at the state optimizer's "
                                  "current state.",
    "zrv_state_optimizer_energy_only": "The energy at the state optimizer's current state.",
}

_RECORD_ACTION = [
    (r"_new$", "Makes a new {obj} record.\n\nReturns: its handle (not owned); free it "
               "with {free}."),
    (r"_(free|dealloc)$", "Frees the {obj} record; every handle to it or into it is "
                          "dangling afterwards (a double free is a caller error the module "
                          "does not detect)."),
    (r"_clear$", "Empties the {obj} record."),
    (r"^zrv_(model|alignment|profile|density|restraints|parameters|topology|sequence_db|"
     r"group_restraints|alnstructure|pssmdbobj|saxs)_read\w*$",
     "Reads {obj} data into the record."),
    (r"^zrv_(model|alignment|profile|restraints|sequence_db|alnstructure|topology)"
     r"_write\w*$", "Writes the {obj} record's data out."),
]


def _rows(path):
    text = (SRC / path).read_text()
    return re.findall(r'(?:ZRV_ROW\(|")(zrv_\w+)', text)


def domains(names):
    """{domain title: [names]} in the reference's order; a name no rows file
    declares falls in the last domain that fits its prefix."""
    out = {title: [] for title in DOMAINS.values()}
    placed = set()
    for path, title in DOMAINS.items():
        for n in _rows(path):
            if n in names and n not in placed:
                out[title].append(n)
                placed.add(n)
    for n in names:
        if n not in placed:
            out.setdefault("Other functions", []).append(n)
    return {t: sorted(v) for t, v in out.items() if v}


def _obj(name):
    return name[4:].rsplit("_", 1)[0].replace("_", " ")


def generated(name, names):
    """The sentence a name gives."""
    m = re.fullmatch(r"zrv_(int|int64|float|double|uchar)(\d)_(get|set|pt)", name)
    if m:
        kind, rank, op = m.groups()
        what = f"a {rank}-dimensional {kind} array view"
        return {"get": f"Reads one element of {what} (indices from 0).",
                "set": f"Writes one element of {what} (indices from 0).",
                "pt": f"A raw pointer to the data of {what}."}[op]
    m = re.fullmatch(r"zrv_(\w+?)_(\w+)_(get|set)", name)
    if m and not name.startswith("zrv_selection_com"):
        rec, member, op = m.groups()
        verb = "Reads" if op == "get" else "Writes"
        return (f"{verb} member `{member}` of a {rec.replace('_', ' ')} record. "
                "A handle that comes back points into the record and lives as long as it.")
    m = re.fullmatch(r"zrv_([a-z0-9]+)_(get|set)", name)
    if m:
        verb = "Reads" if m.group(2) == "get" else "Sets"
        return f"{verb} the core's `{m.group(1)}` setting."
    obj = _obj(name)
    for pattern, text in _RECORD_ACTION:
        if re.search(pattern, name):
            stem = re.sub(r"_new$", "", name)
            free = next((f"{stem}{s}" for s in ("_free", "_dealloc", "_close")
                         if f"{stem}{s}" in names), "its free function")
            return text.format(obj=obj, free=free)
    words = name[4:].replace("_", " ")
    return f"Runs the core's {words} operation."


def docstrings(names):
    """{name: docstring} for every name."""
    names = set(names)
    return {n: DOCS.get(n) or generated(n, names) for n in names}
