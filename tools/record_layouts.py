"""The core's records as their declarations give them: each record's members
in order with their C types, and the places the x86-64 LP64 ABI gives them
(int, float and gboolean 4 bytes, double, gint64 and pointers 8, each
aligned to its size; arrays of a type align as the type; a record aligns
as its widest member and is padded to a multiple of that).  Worked out here
from the member lists alone, so that the build checks the headers it
compiles with against them, and tests reach a member in a live record
without any header."""
import ctypes
import math
import re

# Array descriptors: 6 + 3 x rank pointer-sized words; a zrv_derv_pt is one.
DESCRIPTOR_RANKS = {
    "zrv_int1_array": 1, "zrv_int2_array": 2, "zrv_int3_array": 3, "zrv_int641_array": 1,
    "zrv_float1_array": 1, "zrv_float2_array": 2, "zrv_float3_array": 3,
    "zrv_float4_array": 4, "zrv_double1_array": 1, "zrv_double2_array": 2,
    "zrv_bool1_array": 1, "zrv_uchar1_array": 1, "zrv_char1_array": 1, "zrv_char2_array": 2,
    "zrv_char3_array": 3, "zrv_derv1_array": 1,
}
WORD = 8

SCALARS = {"char": 1, "int": 4, "float": 4, "gboolean": 4, "double": 8, "gint64": 8}

LAYOUTS = """
zrv_optimizer
    scriptobj  void *
    actions    void *
    step       int
    funcs      int
    init_e     float
    current_e  float
    shiftavr   float
    shiftmax   float
zrv_cg_optimizer
    opt   struct zrv_optimizer
    gsq   float
    prev  struct zrv_derv_pt
    next  struct zrv_derv_pt
zrv_md_optimizer
    opt           struct zrv_optimizer
    aver_e        float
    max_e         float
    min_e         float
    stdev_e       float
    smdavr        float
    kinetic_e     float
    kinetic_temp  float
    temperature   float
    imdmax        int
    imdmin        int
    guide_factor  float
    guide_time    float
    friction      float
    xmin          struct zrv_float1_array
    ymin          struct zrv_float1_array
    zmin          struct zrv_float1_array
    guide_x       struct zrv_float1_array
    guide_y       struct zrv_float1_array
    guide_z       struct zrv_float1_array
    randf         struct zrv_float2_array
    prev          struct zrv_derv_pt
    next          struct zrv_derv_pt
zrv_state_optimizer
    opt        struct zrv_optimizer
    mdl        struct zrv_derv_pt
    ipair      int
    nphycns    int
    opsel      struct zrv_optimize_selection
    ensel      struct zrv_energy_selection
    state      struct zrv_float1_array
    scaln      struct zrv_float1_array
    nrang1     int
    nrang2     int
    rsr_dirty  int
    prev       struct zrv_derv_pt
    next       struct zrv_derv_pt
zrv_optimize_selection
    n_inds     int
    n_selbody  int
    ndegf      int
    inds       struct zrv_int1_array
zrv_energy_selection
    n_inds    int
    n_selpsd  int
    inds      struct zrv_int1_array
    picatm    struct zrv_bool1_array
zrv_qn_optimizer
    opt   struct zrv_optimizer
    prev  struct zrv_derv_pt
    next  struct zrv_derv_pt
zrv_coordinates
    natm     int
    natmp    int
    maxatm   int
    dirty    int
    iresatm  struct zrv_int1_array
    iatmr1   struct zrv_int1_array
    occ      struct zrv_float1_array
    biso     struct zrv_float1_array
    x        struct zrv_float1_array
    y        struct zrv_float1_array
    z        struct zrv_float1_array
    atmacc   struct zrv_float1_array
    atmnam   struct zrv_char1_array
    element  struct zrv_char1_array
    resnum   struct zrv_char1_array
zrv_sequence
    nres     int
    maxres   int
    nseg     int
    maxseg   int
    dirty    int
    segid    struct zrv_char1_array
    irestyp  struct zrv_int1_array
    iress1   struct zrv_int1_array
    iress2   struct zrv_int1_array
    resol    float
    rfactr   float
    name     char *
    source   char *
    prottyp  char *
    chnrng   char[2][1]
    rng      char[2][5]
zrv_alnsequence
    codein      gboolean
    codes       char *
    atmfull     char *
    atom_files  char *
    mematmfull  char *[6]
    memchnrng   char[2][6][1]
    memrng      char[2][6][5]
zrv_structure
    accepts         gboolean
    read_from_file  gboolean
    cd              struct zrv_coordinates
    idihc           struct zrv_int2_array
    imnchw          struct zrv_int1_array
    idsta1          struct zrv_int1_array
    idsta2          struct zrv_int1_array
    neigh           struct zrv_int1_array
    ineigh          struct zrv_int2_array
    isstruc         struct zrv_int1_array
    dih             struct zrv_float2_array
    acc             struct zrv_float1_array
    curvn           struct zrv_float1_array
zrv_alignment
    nseq          int
    maxseq        int
    naln          int
    maxaln        int
    ncomment      int
    maxcomment    int
    ialn          struct zrv_int2_array
    fix_position  struct zrv_uchar1_array
    iconf         struct zrv_int2_array
    pred_ss       struct zrv_char2_array
    invaln        struct zrv_int2_array
    caln          struct zrv_char2_array
    comment       struct zrv_char1_array
    alnacc        struct zrv_float1_array
    prof          struct zrv_float2_array
    struc         struct zrv_derv1_array
    seq           struct zrv_derv1_array
    alnseq        struct zrv_derv1_array
    fractglsim    struct zrv_float2_array
    scriptobj     void *
    prev          struct zrv_derv_pt
    next          struct zrv_derv_pt
zrv_pseudo_atoms
    npsdatm    int
    maxpsdatm  int
    npsdsv     int
    maxpsdsv   int
    npseudo    int
    maxpseudo  int
    psdsv      struct zrv_float1_array
    iatpsd     struct zrv_int1_array
    indpsd     struct zrv_int1_array
    ipsd       struct zrv_int1_array
    ipsdsv     struct zrv_int1_array
    ipstyp     struct zrv_int1_array
    npsdef     struct zrv_int1_array
zrv_density
    resolution     float
    vox_size       float
    nx             int
    ny             int
    nz             int
    px             float
    py             float
    pz             float
    grid_sqr_sum   float
    filter_type    int
    function_type  int
    cc             float
    norm_factor    double
    sigma_factor   double
    cc_func_type   int
    scriptobj      void *
    filter_values  struct zrv_float1_array
    grid           struct zrv_float3_array
    prev           struct zrv_derv_pt
    next           struct zrv_derv_pt
zrv_saxsdata
    ns            int
    maxs          int
    natomtyp      int
    nscatts       int
    s_max         double
    s_min         double
    s_mesh        double
    s_low         double
    s_hi          double
    s_hybrid      double
    normsq_exp    double
    c             double
    offset        double
    bfac          double
    rolloff       double
    chi_sq        double
    rho_solv      double
    dr            double
    dr_exp        double
    nr_exp        int
    mesh_sinc     int
    sinc_dens     double
    atmindx       struct zrv_int1_array
    s             struct zrv_double1_array
    w_s           struct zrv_double1_array
    intensity     struct zrv_double1_array
    p_r           struct zrv_double1_array
    formfactor    struct zrv_double2_array
    isaxsatm      struct zrv_int1_array
    n_isaxsatm    int
    nr            int
    int_exp       struct zrv_double1_array
    sigma_exp     struct zrv_double1_array
    p_r_exp       struct zrv_double1_array
    r_exp         struct zrv_double1_array
    p_r_sig       struct zrv_double1_array
    p_r_resamp    struct zrv_double1_array
    use_lookup    gboolean
    use_offset    gboolean
    use_rolloff   gboolean
    use_conv      gboolean
    mixflag       gboolean
    pr_smooth     gboolean
    autocorr      gboolean
    sinc_lookup   struct zrv_double1_array
    cos_lookup    struct zrv_double1_array
    prev          struct zrv_derv_pt
    next          struct zrv_derv_pt
    scorespace    char[600]
    spaceflag     char[600]
    represtyp     char[600]
    wswitch       char[600]
    formfac_file  char[600]
zrv_symmetry
    natmsym    int
    maxatmsym  int
    nsegsym    int
    maxsegsym  int
    wghsym     struct zrv_float1_array
    isegsym    struct zrv_int1_array
    iatsym1    struct zrv_int1_array
    iatsym2    struct zrv_int1_array
zrv_hash_contacts
    nbuckets    int
    maxbuckets  int
    nentries    struct zrv_int1_array
    maxentries  int
    ientry      struct zrv_int2_array
    jentry      struct zrv_int2_array
zrv_schedule
    scaln   struct zrv_float2_array
    imethn  int[50]
    nrangn  int[2][50]
    nsch    int
    step    int
zrv_model_topology
    nang    int
    nbnd    int
    ndih    int
    nimp    int
    maxang  int
    maxbnd  int
    maxdih  int
    maximp  int
    iata    struct zrv_int2_array
    iatb    struct zrv_int2_array
    iatd    struct zrv_int2_array
    iati    struct zrv_int2_array
    natc    struct zrv_int1_array
    iatc    struct zrv_int2_array
zrv_restraints
    natmcns    int
    maxatmcns  int
    ncsr       int
    maxcsr     int
    nspec      int
    maxspec    int
    nexcl      int
    maxexcl    int
    nicsr      int
    npairs     int
    maxpairs   int
    nprmcns    int
    maxprmcns  int
    dirty      int
    nrang1     int
    nrang2     int
    narray     int
    maxarray   int
    arrays     struct zrv_derv1_array
    pcsr       struct zrv_float1_array
    iapairs    struct zrv_int2_array
    iatm       struct zrv_int1_array
    indatm     struct zrv_int1_array
    indcsr     struct zrv_int1_array
    ipcsr      struct zrv_int1_array
    itcsr      struct zrv_int1_array
    ispec      struct zrv_int1_array
    iexcl      struct zrv_int2_array
zrv_atom_classes
    nattmod    int
    ngrpatm    int
    maxattmod  int
    maxgrpatm  int
    iatmgrp    struct zrv_int1_array
    iattmod    struct zrv_int1_array
    attmod     struct zrv_char2_array
    grpatm     struct zrv_char1_array
zrv_group_restraints
    atclass     struct zrv_atom_classes
    nspec       int
    maxspec     int
    nacsr       int
    nattacns    int
    maxattacns  int
    maxacsr     int
    nprmacns    int
    maxprmacns  int
    pacsr       struct zrv_float1_array
    iarsr       struct zrv_int1_array
    iarsr2      struct zrv_int2_array
    iatt        struct zrv_int1_array
    indatt      struct zrv_int1_array
    ipacsr      struct zrv_int1_array
    itacsr      struct zrv_int1_array
    ispec       struct zrv_int1_array
    scriptobj   void *
    prev        struct zrv_derv_pt
    next        struct zrv_derv_pt
zrv_intcoor_vec
    d    struct zrv_derv1_array
    dim  int
zrv_model
    nss          int
    maxss        int
    fh_deb       struct zrv_file *
    seq_id       float
    last_energy  float
    remark       GString *
    cd           struct zrv_coordinates
    seq          struct zrv_sequence
    header       GString *
    extra_data   GHashTable *
    charge       struct zrv_float1_array
    vx           struct zrv_float1_array
    vy           struct zrv_float1_array
    vz           struct zrv_float1_array
    dvx          struct zrv_float1_array
    dvy          struct zrv_float1_array
    dvz          struct zrv_float1_array
    iatta        struct zrv_int1_array
    iattyp       struct zrv_int1_array
    idihres      struct zrv_int3_array
    natngh       struct zrv_int1_array
    iss          struct zrv_int2_array
    psd          struct zrv_pseudo_atoms
    hashc        struct zrv_hash_contacts
    intcr        struct zrv_intcoor_vec
    sched        struct zrv_schedule
    sym          struct zrv_symmetry
    rsr          struct zrv_restraints
    gprsr        struct zrv_derv_pt
    mtp          struct zrv_model_topology
    rigbod       struct zrv_derv_pt
    scriptobj    void *
    prev         struct zrv_derv_pt
    next         struct zrv_derv_pt
zrv_sequence_db_window
    nres          gint64
    maxres        gint64
    nchn          int
    maxchn        int
    window_start  int
    iseq          struct zrv_int641_array
    codep         struct zrv_char1_array
    prottyp       struct zrv_char1_array
    seq           struct zrv_uchar1_array
    resol         struct zrv_float1_array
    prev          struct zrv_derv_pt
    next          struct zrv_derv_pt
zrv_sequence_db
    nchn             int
    maxchn           int
    nresdb           gint64
    nseqdb           struct zrv_int1_array
    fh_hdf5          struct zrv_bin_sdb *
    whole_db_window  struct zrv_derv_pt
    scriptobj        void *
    prev             struct zrv_derv_pt
    next             struct zrv_derv_pt
zrv_profile
    nseq               int
    npos               int
    maxseq             int
    maxpos             int
    iprofile           struct zrv_int1_array
    sprofile           struct zrv_int2_array
    code               struct zrv_char1_array
    prottyp            struct zrv_char1_array
    iter               struct zrv_int1_array
    i1res              struct zrv_int1_array
    i2res              struct zrv_int1_array
    j1res              struct zrv_int1_array
    j2res              struct zrv_int1_array
    neqv               struct zrv_int1_array
    nres               struct zrv_int1_array
    fid                struct zrv_float1_array
    evalue             struct zrv_double1_array
    matrix_offset      float
    n_prof_iterations  int
    gap_penalties_1d   float[2]
    rr_file            char *
    filename           char *
    scriptobj          void *
    prev               struct zrv_derv_pt
    next               struct zrv_derv_pt
zrv_topology
    submodel     int
    nresrt       int
    nrtl         int
    ntopmod      int
    autang       gboolean
    autdih       gboolean
    npatch       int
    maxpatch     int
    restyp       struct zrv_derv1_array
    patchtyp     struct zrv_derv1_array
    amrt         struct zrv_float1_array
    element      struct zrv_char1_array
    patch_names  void *
zrv_parameters
    nbnd     int
    maxbnd   int
    nang     int
    maxang   int
    ndih     int
    maxdih   int
    nimp     int
    maximp   int
    bnd      struct zrv_char2_array
    ang      struct zrv_char2_array
    dih      struct zrv_char2_array
    imp      struct zrv_char2_array
    fbnd     struct zrv_float1_array
    fang     struct zrv_float1_array
    fdih     struct zrv_float1_array
    fimp     struct zrv_float1_array
    abnd     struct zrv_float1_array
    aang     struct zrv_float1_array
    adih     struct zrv_float1_array
    aimp     struct zrv_float1_array
    idih     struct zrv_int1_array
    iimp     struct zrv_int1_array
    eminat   struct zrv_float1_array
    eminat2  struct zrv_float1_array
    rminat   struct zrv_float1_array
    rminat2  struct zrv_float1_array
zrv_randstate
    seed         int
    ran3_inext   int
    ran3_inextp  int
    ran3_iff     int
    ran3_ma      int[55]
    iran1_iy     int
    iran1_iff    int
    iran1_ir     int[97]
zrv_wilmot_data
    iwilmot  int[36][36][21]
    mnchcls  char[64]
zrv_resdih_data
    ndihc   int
    ndiht   int
    dihnam  char[9][4]
zrv_energy_data
    lennard_jones_switch  float[2]
    coulomb_switch        float[2]
    contact_shell         float
    relative_dielectric   float
    radii_factor          float
    dynamic_pairs         gboolean
    dynamic_sphere        gboolean
    dynamic_coulomb       gboolean
    dynamic_lennard       gboolean
    dynamic_zorvane       gboolean
    dynamic_access        gboolean
    update_dynamic        float
    nonbonded_sel_atoms   int
    covalent_cys          gboolean
    excl_local            gboolean[4]
    nlogn_use             int
    max_nlogn_grid_cells  int
    sphere_stdev          float
    user_terms            void *
    user_simloc           void *
    user_distsimloc       void *
    den                   const struct zrv_density *
    saxslst               void *
    prev                  struct zrv_derv_pt
    next                  struct zrv_derv_pt
zrv_io_data
    hetatm                gboolean
    hydrogen              gboolean
    water                 gboolean
    convert_modres        gboolean
    atom_files_directory  char **
    prev                  struct zrv_derv_pt
    next                  struct zrv_derv_pt
zrv_libraries
    nrestyp         int
    maxrestyp       int
    natmtyp         int
    maxatmtyp       int
    maxdihopt       int
    nsstyp          int
    maxsstyp        int
    maxresss        int
    nresss          struct zrv_int1_array
    itypss          struct zrv_int1_array
    dstss           struct zrv_float3_array
    sscut           struct zrv_float2_array
    iblktyp         int
    igaptyp         int
    iwattyp         int
    rstat           struct zrv_randstate
    brkres          struct zrv_char1_array
    chmres          struct zrv_char1_array
    modres          struct zrv_char1_array
    hetatm          struct zrv_bool1_array
    stdres          struct zrv_uchar1_array
    stdres_nodef    struct zrv_uchar1_array
    default_stdres  int
    modmap          int[256]
    nmnch           int
    wilmot          struct zrv_wilmot_data
    resdih          struct zrv_resdih_data
    amnch           struct zrv_float3_array
    smnch           struct zrv_float3_array
    rmnch           struct zrv_float2_array
    wmnch           struct zrv_float2_array
    rrwght          struct zrv_float2_array
    adihlib         struct zrv_float3_array
    dihcls          struct zrv_float4_array
    sdihlib         struct zrv_float3_array
    wdihlib         struct zrv_float3_array
    ndihlib         struct zrv_int1_array
    ndihopt         struct zrv_int2_array
    dihlib          struct zrv_char3_array
    vdwcnt          struct zrv_float2_array
    vdwcnt14        struct zrv_float2_array
    chmatm          struct zrv_char1_array
    nvdwmod         int
    nresgrp         int
    nrescls         int[5]
    tpl             struct zrv_topology
    prm             struct zrv_parameters
    scriptobj       void *
    prev            struct zrv_derv_pt
    next            struct zrv_derv_pt
    resgrp          char[22][5][64]
"""


def _records(text):
    records, current = {}, None
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = records.setdefault(line.strip(), [])
        else:
            name, ctype = line.split(None, 1)
            current.append((name, ctype.strip()))
    return records


RECORDS = _records(LAYOUTS)


def descriptor_words(name):
    return 1 if name == "zrv_derv_pt" else 6 + 3 * DESCRIPTOR_RANKS[name]


def split_type(ctype):
    """("int", [2, 50]) for "int[2][50]"."""
    m = re.fullmatch(r"(.+?)\s*((?:\[\d+\])*)", ctype)
    return m.group(1), [int(n) for n in re.findall(r"\d+", m.group(2))]


def size_and_alignment(ctype):
    base, extents = split_type(ctype)
    if base.endswith("*"):
        size = align = WORD
    elif base in SCALARS:
        size = align = SCALARS[base]
    else:
        name = base.removeprefix("struct ")
        if name == "zrv_derv_pt" or name in DESCRIPTOR_RANKS:
            size, align = WORD * descriptor_words(name), WORD
        else:
            size, align = layout(name)[1:]
    return size * math.prod(extents), align


_layouts = {}


def layout(record):
    """({member: offset}, size, alignment) of a record."""
    if record not in _layouts:
        offsets, at, widest = {}, 0, 1
        for name, ctype in RECORDS[record]:
            size, align = size_and_alignment(ctype)
            at = -(-at // align) * align
            offsets[name] = at
            at += size
            widest = max(widest, align)
        _layouts[record] = (offsets, -(-at // widest) * widest, widest)
    return _layouts[record]


def offset_of(record, member):
    return layout(record)[0][member]


def member_type(record, member):
    """The C type of a record's member, as its list gives it."""
    return dict(RECORDS[record])[member]


SCALAR_CTYPES = {"char": ctypes.c_char, "int": ctypes.c_int, "float": ctypes.c_float,
                 "gboolean": ctypes.c_int, "double": ctypes.c_double, "gint64": ctypes.c_int64}


def ctype_of(ctype):
    """The ctypes type of a member's C type: C strings and string vectors as
    such, other pointers as void *, descriptors as their words."""
    base, extents = split_type(ctype)
    if base.endswith("*"):
        target = " ".join(base[:-1].removeprefix("const ").split())
        made = {"char": ctypes.c_char_p, "char *": ctypes.POINTER(ctypes.c_char_p)}.get(
            target, ctypes.c_void_p)
    elif base in SCALAR_CTYPES:
        made = SCALAR_CTYPES[base]
    else:
        name = base.removeprefix("struct ")
        if name == "zrv_derv_pt" or name in DESCRIPTOR_RANKS:
            made = ctypes.c_void_p * descriptor_words(name)
        else:
            made = structure(name)
    for n in reversed(extents):
        made = made * n
    return made


_structures = {}


def structure(record):
    """A ctypes Structure of a record, built from its member list, so that a
    test can reach its members in a live record or make one of its own."""
    if record not in _structures:
        fields = [(name, ctype_of(ctype)) for name, ctype in RECORDS[record]]
        _structures[record] = type(record, (ctypes.Structure,), {"_fields_": fields})
    return _structures[record]


def assertions(header="zrv_types.h"):
    """C11 assertions of every place and type above, for a file that
    includes `header`, which declares the records."""
    lines = ["#include <stddef.h>", f'#include "{header}"', ""]
    for name in DESCRIPTOR_RANKS | {"zrv_derv_pt": 0}:
        size = WORD * descriptor_words(name)
        lines.append(f'_Static_assert(sizeof(struct {name}) == {size}, "{name} is {size} bytes");')
    for record, members in RECORDS.items():
        offsets, size, _ = layout(record)
        for name, ctype in members:
            lines.append(f"_Static_assert(offsetof(struct {record}, {name}) == {offsets[name]}, "
                         f'"{record}.{name} at {offsets[name]}");')
            lines.append("_Static_assert(__builtin_types_compatible_p("
                         f"__typeof__(((struct {record} *)0)->{name}), {ctype}), "
                         f'"{record}.{name} is {ctype}");')
        lines.append(f"_Static_assert(sizeof(struct {record}) == {size}, "
                     f'"{record} is {size} bytes");')
    return "\n".join(lines) + "\n"
