"""Field accessors: every exposed member of the core's records, read and
written in place.  Where a member lies is taken from the record layouts
worked out in record_layouts, never from the module, so each accessor is
checked against the record's memory as the core sees it."""
import ctypes
import math

import pytest

import record_layouts
from support import Records, run_python
from rows import Table, refusals

# Per record kind, each exposed member: its name | what the getter returns |
# the setter's value ("-": no setter); its C type is the record layouts'.
# nresdb, a gint64 count, comes back whole.
ACCESSORS = """
optimizer
    step      | int   | -
    funcs     | int   | -
    init_e    | float | -
    current_e | float | -
    shiftavr  | float | -
    shiftmax  | float | -
cg_optimizer
    opt | handle: optimizer | -
    gsq | float             | -
md_optimizer
    opt          | handle: optimizer | -
    aver_e       | float             | -
    max_e        | float             | -
    min_e        | float             | -
    stdev_e      | float             | -
    smdavr       | float             | -
    kinetic_e    | float             | -
    kinetic_temp | float             | -
    imdmax       | int               | -
    imdmin       | int               | -
    temperature  | float             | float
state_optimizer
    opt | handle: optimizer | -
qn_optimizer
    opt | handle: optimizer | -
coordinates
    natm    | int                  | -
    dirty   | int                  | -
    iresatm | handle: int1_array   | -
    iatmr1  | handle: int1_array   | -
    occ     | handle: float1_array | -
    biso    | handle: float1_array | -
    atmacc  | handle: float1_array | -
    x       | handle: float1_array | -
    y       | handle: float1_array | -
    z       | handle: float1_array | -
model
    seq_id      | float                  | float
    last_energy | float                  | float
    remark      | str                    | str only
    header      | str                    | str only
    cd          | handle: coordinates    | -
    seq         | handle: sequence       | -
    charge      | handle: float1_array   | -
    vx          | handle: float1_array   | -
    vy          | handle: float1_array   | -
    vz          | handle: float1_array   | -
    dvx         | handle: float1_array   | -
    dvy         | handle: float1_array   | -
    dvz         | handle: float1_array   | -
    iatta       | handle: int1_array     | -
    iattyp      | handle: int1_array     | -
    psd         | handle: pseudo_atoms   | -
    sched       | handle: schedule       | -
    sym         | handle: symmetry       | -
    rsr         | handle: restraints     | -
    mtp         | handle: model_topology | -
alignment
    nseq     | int                  | -
    naln     | int                  | -
    ncomment | int                  | -
    ialn     | handle: int2_array   | -
    invaln   | handle: int2_array   | -
    prof     | handle: float2_array | -
profile
    nseq     | int                   | -
    npos     | int                   | -
    iter     | handle: int1_array    | -
    neqv     | handle: int1_array    | -
    nres     | handle: int1_array    | -
    fid      | handle: float1_array  | -
    evalue   | handle: double1_array | -
    sprofile | handle: int2_array    | -
    filename | str, or None          | -
topology
    nresrt   | int                  | -
    nrtl     | int                  | -
    ntopmod  | int                  | -
    autang   | bool                 | -
    autdih   | bool                 | -
    amrt     | handle: float1_array | -
    submodel | int                  | int
density
    vox_size      | float                | -
    nx            | int                  | -
    ny            | int                  | -
    nz            | int                  | -
    px            | float                | -
    py            | float                | -
    pz            | float                | -
    grid_sqr_sum  | float                | -
    filter_type   | int                  | -
    function_type | int                  | -
    cc            | float                | -
    norm_factor   | float                | -
    grid          | handle: float3_array | -
    resolution    | float                | float
    sigma_factor  | float                | double
sequence
    name    | str, or None       | str
    source  | str, or None       | str
    prottyp | str, or None       | str
    resol   | float              | float
    rfactr  | float              | float
    nres    | int                | -
    nseg    | int                | -
    dirty   | int                | -
    irestyp | handle: int1_array | -
    iress1  | handle: int1_array | -
    iress2  | handle: int1_array | -
alnsequence
    atom_files | str, or None | str
    codes      | str, or None | str
sequence_db
    nresdb | int                | -
    nchn   | int                | -
    nseqdb | handle: int1_array | -
sequence_db_window
    resol | handle: float1_array | -
saxsdata
    ns         | int                   | -
    maxs       | int                   | -
    nr         | int                   | -
    natomtyp   | int                   | -
    nscatts    | int                   | -
    s_max      | float                 | -
    s_min      | float                 | -
    dr         | float                 | -
    intensity  | handle: double1_array | -
    int_exp    | handle: double1_array | -
    sigma_exp  | handle: double1_array | -
    s          | handle: double1_array | -
    p_r        | handle: double1_array | -
    p_r_exp    | handle: double1_array | -
    r_exp      | handle: double1_array | -
    p_r_resamp | handle: double1_array | -
    p_r_sig    | handle: double1_array | -
    s_low      | float                 | double
    s_hi       | float                 | double
    s_hybrid   | float                 | double
    c          | float                 | double
    rolloff    | float                 | double
    bfac       | float                 | double
    offset     | float                 | double
    chi_sq     | float                 | double
    rho_solv   | float                 | double
    dr_exp     | float                 | double
    nr_exp     | int                   | int
pseudo_atoms
    npseudo | int | -
symmetry
    nsegsym | int | -
restraints
    ncsr | int | -
model_topology
    nbnd | int                | -
    nang | int                | -
    ndih | int                | -
    nimp | int                | -
    iatb | handle: int2_array | -
    iata | handle: int2_array | -
    iatd | handle: int2_array | -
    iati | handle: int2_array | -
structure
    accepts | bool                 | -
    cd      | handle: coordinates  | -
    curvn   | handle: float1_array | -
libraries
    tpl | handle: topology   | -
    prm | handle: parameters | -
schedule
    step  | int                  | int
    nsch  | int                  | -
    scaln | handle: float2_array | -
atom_classes
    ngrpatm | int                | -
    nattmod | int                | -
    iattmod | handle: int1_array | -
group_restraints
    atclass | handle: atom_classes | -
"""


class Accessor:
    def __init__(self, kind, member, returns, value, setter):
        self.kind, self.member, self.returns = kind, member, returns
        self.value, self.setter = value, setter
        self.name = f"zrv_{kind}_{member}_{'set' if setter else 'get'}"
        self.record = f"zrv_{kind}"
        self.ctype = record_layouts.member_type(self.record, member)

    def __repr__(self):
        return self.name


def _accessors(text):
    found, kind = [], None
    for line in filter(str.strip, text.splitlines()):
        if not line.startswith(" "):
            kind = line.strip()
            continue
        member, returns, value = (cell.strip() for cell in line.split("|"))
        found.append(Accessor(kind, member, returns, None, False))
        if value != "-":
            found.append(Accessor(kind, member, returns, value, True))
    return found


ALL = _accessors(ACCESSORS)
GETTERS = [a for a in ALL if not a.setter]
SETTERS = [a for a in ALL if a.setter]
EMBEDDED = [a for a in GETTERS if a.returns.startswith("handle: ")]
KINDS = list(dict.fromkeys(a.kind for a in ALL))
ACCESSOR = {a.name: a for a in ALL}


def _row(accessor):
    """An accessor's row: positional only, its record first."""
    args = f"self: {accessor.kind} record"
    if accessor.setter:
        return f"{args}, value: {accessor.value}", "P", "None"
    returns = accessor.returns.replace("handle: ", "new ").replace(", or None", " or None")
    return args, "P", returns


# No core function: each accessor reads or writes its member in place, which
# the tests below check against the record layouts.
ROWS = Table({a.name: _row(a) for a in ALL}, no_core=ACCESSOR, live=ACCESSOR)
test_rows = ROWS.test


@pytest.fixture
def live(records):
    """A live record of a kind, embedded ones in their parent's."""
    return records.live


def address(live, accessor):
    """Where the accessor's member lies in its live record."""
    return int(live(accessor.kind)) + record_layouts.offset_of(accessor.record, accessor.member)


# ---- the record's memory, through ctypes -------------------------------------

SCALAR_CTYPES = record_layouts.SCALAR_CTYPES

libc = ctypes.CDLL(None)
libc.strdup.restype = ctypes.c_void_p
libc.strdup.argtypes = [ctypes.c_char_p]
glib = ctypes.CDLL("libglib-2.0.so.0")
glib.g_string_assign.restype = ctypes.c_void_p
glib.g_string_assign.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
glib.g_string_free.argtypes = [ctypes.c_void_p, ctypes.c_int]
glib.g_string_free.restype = ctypes.c_void_p


def pointer_at(address):
    return ctypes.c_void_p.from_address(address).value


def text_at(accessor, address):
    """The bytes a char * or GString * member holds, None for NULL."""
    p = pointer_at(address)
    if accessor.ctype == "GString *":
        p = pointer_at(p)  # the GString's text comes first
    return ctypes.string_at(p) if p else None


def stored(accessor, address):
    if accessor.ctype in SCALAR_CTYPES:
        return SCALAR_CTYPES[accessor.ctype].from_address(address).value
    return text_at(accessor, address)


@pytest.fixture
def arrays(core):
    lib = core.lib
    lib.zrvdev_array_dimension.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 5
    lib.zrvdev_array_element.restype = ctypes.c_void_p
    lib.zrvdev_array_element.argtypes = [ctypes.c_void_p] + [ctypes.c_int] * 5
    lib.zrvdev_array_blocks.restype = ctypes.c_long
    return lib


# ---- every accessor ------------------------------------------------------------

def test_the_table_holds_every_accessor():
    assert (len(KINDS), len(GETTERS), len(SETTERS)) == (25, 156, 27)


def test_a_handle_carrying_null_reaches_no_member(z):
    import _zrvpeer
    h = _zrvpeer.make("_p_zrv_model", 8)
    ctypes.c_void_p.from_address(id(h) + 16).value = None  # the handle's pointer
    assert int(h) == 0
    for call in (lambda: z.zrv_model_seq_id_get(h), lambda: z.zrv_model_remark_set(h, "x"),
                 lambda: z.zrv_model_cd_get(h)):
        with pytest.raises(ValueError, match="the record is NULL"):
            call()


# ---- getters: the member in place ----------------------------------------------

# Values written into the record, each with what the getter must return.
READS = {
    "int": [(-123456789, -123456789), (2**31 - 1, 2**31 - 1)],
    "gboolean": [(2, True), (0, False)],
    "gint64": [(2**33 + 7, 2**33 + 7), (-2**40, -2**40)],
    "float": [(0.1, 0.10000000149011612), (-3.4028234663852886e38, -3.4028234663852886e38)],
    "double": [(1e300, 1e300), (-0.1, -0.1)],
    "char *": [(b"caf\xc3\xa9", "café"), (b"\xff\xfe", "\udcff\udcfe"), (None, None)],
    "GString *": [(b"h\xc3\xa9llo", "héllo"), (b"", "")],
}


def write(accessor, address, raw):
    if accessor.ctype in SCALAR_CTYPES:
        SCALAR_CTYPES[accessor.ctype].from_address(address).value = raw
    elif accessor.ctype == "GString *":
        glib.g_string_assign(pointer_at(address), raw)
    else:
        # the record owns its strings and frees them with free
        old = pointer_at(address)
        ctypes.c_void_p.from_address(address).value = libc.strdup(raw) if raw is not None else None
        libc.free(ctypes.c_void_p(old))


@pytest.mark.parametrize("accessor", [a for a in GETTERS if a not in EMBEDDED], ids=str)
def test_getter_reads_the_member_where_the_layout_puts_it(z, live, accessor):
    f = getattr(z, accessor.name)
    where = address(live, accessor)
    for raw, expected in READS[accessor.ctype]:
        write(accessor, where, raw)
        result = f(live(accessor.kind))
        assert result == expected and type(result) is type(expected), raw


def test_a_gstring_is_read_as_strict_utf8_up_to_its_first_nul(z, live):
    header = pointer_at(address(live, ACCESSOR["zrv_model_header_get"]))
    glib.g_string_assign(header, b"ab\xff")
    with pytest.raises(UnicodeDecodeError):
        z.zrv_model_header_get(live("model"))
    glib.g_string_assign(header, b"ok")
    ctypes.c_char.from_address(pointer_at(header) + 1).value = b"\0"
    assert z.zrv_model_header_get(live("model")) == "o"


def test_sequence_db_counts_more_than_two_to_the_32_residues(z, live):
    sdb = live("sequence_db")
    count = ctypes.c_int64.from_address(address(live, ACCESSOR["zrv_sequence_db_nresdb_get"]))
    for n in (2**32 + 5, 2**62, 2**31):
        count.value = n
        assert z.zrv_sequence_db_nresdb_get(sdb) == n


# ---- embedded members: handles into the parent -----------------------------------

# Array kinds: rank, element type and view functions.
VIEWS = {
    "int1_array": (1, ctypes.c_int, "zrv_int1", -9),
    "int2_array": (2, ctypes.c_int, "zrv_int2", -9),
    "float1_array": (1, ctypes.c_float, "zrv_float1", 2.5),
    "float2_array": (2, ctypes.c_float, "zrv_float2", 2.5),
    "float3_array": (3, ctypes.c_float, "zrv_float3", 2.5),
    "double1_array": (1, ctypes.c_double, "zrv_double1", 1e300),
}


def first_scalar_getter(kind):
    return next((a for a in GETTERS if a.kind == kind and a.ctype in ("int", "float")), None)


@pytest.mark.parametrize("accessor", EMBEDDED, ids=str)
def test_embedded_member_is_a_handle_to_its_place_in_the_parent(z, live, arrays, accessor):
    kind = accessor.returns.removeprefix("handle: ")
    where = address(live, accessor)
    h = getattr(z, accessor.name)(live(accessor.kind))
    assert int(h) == where
    assert repr(h) == f"<Swig Object of type 'struct zrv_{kind} *' at {id(h):#x}>"
    assert h.own() is False
    if kind in VIEWS:
        # the view functions reach the storage the core keeps behind the descriptor
        rank, ctype, view, value = VIEWS[kind]
        last = [2, 1, 1][:rank]  # the last element of a 3 x 2 x 2 array
        arrays.zrvdev_array_dimension(where, rank, ctypes.sizeof(ctype), 3, 2, 2)
        getattr(z, view + "_set")(h, *last, value)
        element = arrays.zrvdev_array_element(where, rank, ctypes.sizeof(ctype),
                                              *(last + [0] * (3 - rank)))
        assert element and ctype.from_address(element).value == value
        assert getattr(z, view + "_get")(h, *last) == value
    elif first_scalar_getter(kind):
        # the accessors of the member's own kind read inside it
        inner = first_scalar_getter(kind)
        spot = SCALAR_CTYPES[inner.ctype].from_address(
            where + record_layouts.offset_of(inner.record, inner.member))
        spot.value = 77
        assert getattr(z, inner.name)(h) == 77
    else:
        assert z.zrv_parameters_in_memory(h) is False


def test_descriptor_storage_goes_with_the_record(z, arrays):
    before = arrays.zrvdev_array_blocks()
    records = Records(z)
    for accessor in EMBEDDED:
        kind = accessor.returns.removeprefix("handle: ")
        if kind in VIEWS:
            rank, ctype, _, _ = VIEWS[kind]
            arrays.zrvdev_array_dimension(address(records.live, accessor), rank,
                                          ctypes.sizeof(ctype), 3, 2, 2)
    assert arrays.zrvdev_array_blocks() > before
    records.close()
    assert arrays.zrvdev_array_blocks() == before


def test_optimizer_part_of_an_optimizer_is_its_first_member(z, live):
    cg = live("cg_optimizer")
    opt = z.zrv_cg_optimizer_opt_get(cg)
    assert int(opt) == int(cg) and opt == cg
    funcs = int(cg) + record_layouts.offset_of("zrv_optimizer", "funcs")
    ctypes.c_int.from_address(funcs).value = 12
    assert z.zrv_optimizer_funcs_get(opt) == 12
    # the optimizer handle is not a cg_optimizer, whatever its address
    with pytest.raises(TypeError, match=r"struct zrv_cg_optimizer \*"):
        z.zrv_cg_optimizer_gsq_get(opt)


def test_each_get_of_an_embedded_member_is_a_new_equal_handle(z, live):
    a = z.zrv_model_cd_get(live("model"))
    b = z.zrv_model_cd_get(live("model"))
    assert a is not b and a == b and not (a != b)


def test_an_embedded_record_is_changed_in_place_by_the_cores_functions(z, live):
    # no copy: what the coordinates' own function stores, the model holds
    cd = z.zrv_model_cd_get(live("model"))
    assert z.zrv_coordinates_dirty_get(cd) == 0
    z.zrv_coordinates_mark_dirty(cd)
    assert z.zrv_coordinates_dirty_get(z.zrv_model_cd_get(live("model"))) == 1


# ---- setters ---------------------------------------------------------------------

# Values given to a setter, each with what the getter then returns and the
# bytes or number the member then holds.
WRITES = {
    "int": [(2**31 - 1, 2**31 - 1, 2**31 - 1), (-7, -7, -7), (True, 1, 1)],
    "float": [(0.1, 0.10000000149011612, 0.10000000149011612), (3, 3.0, 3.0),
              (math.inf, math.inf, math.inf)],
    "double": [(1e300, 1e300, 1e300), (-2, -2.0, -2.0)],
    "str": [("hé", "hé", b"h\xc3\xa9"), (None, None, None), ("", "", b"")],
    "str only": [("abc", "abc", b"abc"), ("a\0bc", "a", b"a"), ("é", "é", b"\xc3\xa9")],
}


@pytest.mark.parametrize("accessor", SETTERS, ids=str)
def test_setter_value_is_read_back_and_held_by_the_record(z, live, accessor):
    record = live(accessor.kind)
    setter, getter = getattr(z, accessor.name), getattr(z, accessor.name[:-3] + "get")
    where = address(live, accessor)
    for value, read, held in WRITES[accessor.value]:
        assert setter(record, value) is None
        result = getter(record)
        assert result == read and type(result) is type(read), value
        assert stored(accessor, where) == held, value


@pytest.mark.parametrize("accessor", SETTERS, ids=str)
def test_a_refused_value_leaves_the_member(z, live, records, accessor):
    record, setter = live(accessor.kind), getattr(z, accessor.name)
    setter(record, ROWS.good(accessor.name)["value"])
    before = stored(accessor, address(live, accessor))
    for value, error, _ in refusals(ROWS.rows[accessor.name].args[1], accessor.name, records):
        with pytest.raises(error):
            setter(record, value)
    assert stored(accessor, address(live, accessor)) == before


def test_a_c_string_setter_copies_a_char_pointer_handle(z, live):
    import _zrvpeer
    text = ctypes.create_string_buffer(b"from a handle")
    seq = live("sequence")
    z.zrv_sequence_source_set(seq, _zrvpeer.make("_p_char", ctypes.addressof(text)))
    held = pointer_at(address(live, ACCESSOR["zrv_sequence_source_set"]))
    assert held != ctypes.addressof(text)
    text.value = b"changed"
    assert z.zrv_sequence_source_get(seq) == "from a handle"


def test_a_record_without_its_gstring_reads_empty_and_gets_one_when_set(z, live):
    mdl = live("model")
    place = ctypes.c_void_p.from_address(address(live, ACCESSOR["zrv_model_remark_get"]))
    own = place.value
    place.value = None
    try:
        assert z.zrv_model_remark_get(mdl) == ""
        z.zrv_model_remark_set(mdl, "fresh")
        assert place.value and z.zrv_model_remark_get(mdl) == "fresh"
    finally:
        glib.g_string_free(own, 1)


# ---- what the core's own functions store and read ----------------------------------

def test_an_appended_model_passes_its_sequence_members_to_the_alignment(z, live):
    seq = live("sequence")
    z.zrv_sequence_name_set(seq, "1abc")
    z.zrv_sequence_source_set(seq, "human")
    z.zrv_sequence_prottyp_set(seq, "structureX")
    z.zrv_sequence_resol_set(seq, 2.5)
    z.zrv_sequence_rfactr_set(seq, 0.25)
    aln = live("alignment")
    n = z.zrv_alignment_nseq_get(aln)
    z.zrv_alignment_append_model(aln, live("model"), None, "1abc.pdb", "1abcA")
    assert z.zrv_alignment_nseq_get(aln) == n + 1
    copied = z.zrv_alignment_sequence_get(aln, n)
    assert copied != seq
    assert [z.zrv_sequence_name_get(copied), z.zrv_sequence_source_get(copied),
            z.zrv_sequence_prottyp_get(copied), z.zrv_sequence_resol_get(copied),
            z.zrv_sequence_rfactr_get(copied)] == ["1abc", "human", "structureX", 2.5, 0.25]
    aseq = z.zrv_alignment_alnsequence_get(aln, n)
    assert [z.zrv_alnsequence_codes_get(aseq), z.zrv_alnsequence_atom_files_get(aseq)] == [
        "1abcA", "1abc.pdb"]
    assert z.zrv_alignment_alnsequence_get(aln, n + 1) is None
    z.zrv_alignment_clear(aln)
    assert z.zrv_alignment_nseq_get(aln) == 0
    assert z.zrv_alignment_sequence_get(aln, 0) is None


def test_what_saxs_set_up_stores_is_what_the_getters_read(z, live):
    saxs = live("saxsdata")
    z.zrv_saxs_ini(saxs, live("model"), [], 0.0, 0.5, 100, 51, 15, "heav", "formfactors",
                   "uniform", 0.1, 0.01, 2.0, "real", 0.334, 1, 500, 0.5, 300, 1.0,
                   0, 0, 0, 0, 0)
    got = {m: getattr(z, f"zrv_saxsdata_{m}_get")(saxs)
           for m in ("s_min", "s_max", "maxs", "ns", "natomtyp", "s_hybrid", "s_low", "s_hi",
                     "rho_solv", "nr", "dr", "nr_exp", "dr_exp")}
    assert got == dict(s_min=0.0, s_max=0.5, maxs=100, ns=51, natomtyp=15, s_hybrid=0.1,
                       s_low=0.01, s_hi=2.0, rho_solv=0.334, nr=500, dr=0.5, nr_exp=300,
                       dr_exp=1.0)


def test_appended_pseudo_atoms_are_counted_in_the_model(z, live):
    psd = live("pseudo_atoms")
    for n in (1, 2):
        z.zrv_pseudo_atom_append(live("model"), 3, [1, 2])
        assert z.zrv_pseudo_atoms_npseudo_get(psd) == n


# ---- handles of live records ------------------------------------------------------

def test_repr_of_a_record_handle_shows_its_appended_handles(z, live):
    cd = z.zrv_model_cd_get(live("model"))
    seq = z.zrv_model_seq_get(live("model"))
    x = z.zrv_coordinates_x_get(cd)
    cd.append(seq)
    seq.append(x)
    shown = [f"<Swig Object of type 'struct zrv_{kind} *' at {id(h):#x}>"
             for kind, h in (("coordinates", cd), ("sequence", seq), ("float1_array", x))]
    assert repr(cd) == "".join(shown)
    assert repr(seq) == "".join(shown[1:])


def test_ownership_of_a_record_handle(z, live):
    opt = z.zrv_md_optimizer_opt_get(live("md_optimizer"))
    assert opt.own() is False
    opt.acquire()
    assert opt.own() is True
    opt.disown()
    assert opt.own() is False
    assert opt.own(True) is False and opt.own() is True
    opt.disown()


def test_records_convert_through_this_attributes_and_appended_handles(z, live):
    mdl = live("model")
    cd = z.zrv_model_cd_get(mdl)
    # the model's first member lies where no coordinates are
    ctypes.c_int.from_address(int(mdl)).value = 3
    ctypes.c_int.from_address(int(cd)).value = 7

    class Holder:
        def __init__(self, this):
            self.this = this

    assert z.zrv_coordinates_natm_get(Holder(cd)) == 7
    assert z.zrv_coordinates_natm_get(Holder(Holder(cd))) == 7
    other = z.zrv_model_seq_get(mdl)
    other.append(z.zrv_model_cd_get(mdl))
    assert z.zrv_coordinates_natm_get(other) == 7
    z.zrv_model_seq_id_set(Holder(mdl), 1.5)
    assert z.zrv_model_seq_id_get(mdl) == 1.5


def test_an_owning_record_handle_prints_the_leak_message_and_frees_nothing():
    out = run_python("""
import _zorvane as z
m = z.zrv_model_new(None)
cd = z.zrv_model_cd_get(m)
cd.acquire()
del cd
kept = z.zrv_model_seq_get(m)
kept.acquire()
kept.disown()
del kept
z.zrv_sequence_name_set(z.zrv_model_seq_get(m), "still here")
print(z.zrv_sequence_name_get(z.zrv_model_seq_get(m)))
z.zrv_model_free(m)
""")
    assert out == ("swig/python detected a memory leak of type 'struct zrv_coordinates *', "
                   "no destructor found.\nstill here\n")



# ---- through a stale handle ---------------------------------------------------

# What a freed record's members read: the stand-in keeps its slot as a
# tombstone, zeros throughout (a NULL char * reads as None, a NULL GString
# as empty, a zeroed descriptor as an empty array).
TOMBSTONE = {"int": 0, "float": 0.0, "bool": False, "str": "", "str, or None": None}
APART = {"alignment"}  # an alignment's records live apart from it


def freed(records, accessor, fill):
    """A handle to the accessor's record once the record (or the one it lies
    in) has been freed; fill(member's address) gives the member a value
    before."""
    kind, key = accessor.kind, "stale"
    parent = records.INSIDE.get(kind, (kind,))[0]
    if parent in APART:
        pytest.skip("the record lies apart from the alignment it belongs to")
    handle = records.live(kind, key)
    fill(int(handle) + record_layouts.offset_of(accessor.record, accessor.member))
    owner = records.of(parent, key)
    records.free(parent, owner)
    records.forget(owner)
    return handle


@pytest.mark.parametrize("accessor", [a for a in GETTERS if a not in EMBEDDED], ids=str)
def test_a_stale_handle_reads_the_tombstone(z, records, accessor):
    # the getter reads the record in place, with no core call that could
    # refuse it: a freed record reads as zeros, never as the memory it had
    handle = freed(records, accessor, lambda at: write(accessor, at, READS[accessor.ctype][0][0]))
    result = getattr(z, accessor.name)(handle)
    want = TOMBSTONE[accessor.returns]
    assert result == want and type(result) is type(want)


@pytest.mark.parametrize("accessor", [a for a in EMBEDDED
                                      if a.returns.removeprefix("handle: ") in VIEWS], ids=str)
def test_a_stale_handle_views_empty_arrays(z, records, arrays, accessor):
    rank, ctype, view, value = VIEWS[accessor.returns.removeprefix("handle: ")]

    def fill(at):
        arrays.zrvdev_array_dimension(at, rank, ctypes.sizeof(ctype), 3, 2, 2)
        ctype.from_address(arrays.zrvdev_array_element(at, rank, ctypes.sizeof(ctype),
                                                       0, 0, 0)).value = value

    member = getattr(z, accessor.name)(freed(records, accessor, fill))
    assert getattr(z, view + "_get")(member, *[0] * rank) == 0
