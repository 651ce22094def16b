/* Records shared with the core library.
 *
 * The module reads and writes members of these records in place, so each
 * declaration must match the core library's member for member: same order,
 * same types, natural alignment under the LP64 ABI of x86-64 Linux. Members
 * the module never touches are declared too, so that the ones it does touch
 * land at the right offsets. */

#ifndef ZRV_TYPES_H
#define ZRV_TYPES_H

#include <stddef.h>
#include <stdio.h>
#include <glib.h>

#include "x86_64-intel8/fortran-pointer-types.h"
#include "zrv_mdt_type.h"
#include "zrv_file.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Records the module only points to. */
struct zrv_bin_sdb;
struct zrv_profile_data;

/* Common head of the four optimiser records: two pointers, two ints and four floats, 40 bytes in
   all. Because it comes first in each of them, a pointer to a specific optimiser, suitably cast,
   is also a pointer to this head. */
struct zrv_optimizer {
  /* Borrowed: the constructor takes no reference, so the script object must outlive the optimiser. */
  void *scriptobj;
  void *actions;
  int step;
  int funcs;
  float init_e;
  float current_e;
  float shiftavr;
  float shiftmax;
};

struct zrv_cg_optimizer {
  struct zrv_optimizer opt;
  float gsq;
  /* A link wrapper is 8 bytes wide, the size of one pointer. That width shows in zrv_model, where
     gprsr at 4888 is followed by mtp at 4896. */
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_md_optimizer {
  struct zrv_optimizer opt;
  float aver_e;
  float max_e;
  float min_e;
  float stdev_e;
  float smdavr;
  float kinetic_e;
  float kinetic_temp;
  float temperature;
  int imdmax;
  int imdmin;
  float guide_factor;
  float guide_time;
  float friction;
  /* The array members are descriptors, not the numbers themselves. Copying the struct copies the
     descriptors, and both copies then refer to the same data. */
  struct zrv_float1_array xmin;
  struct zrv_float1_array ymin;
  struct zrv_float1_array zmin;
  struct zrv_float1_array guide_x;
  struct zrv_float1_array guide_y;
  struct zrv_float1_array guide_z;
  struct zrv_float2_array randf;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_optimize_selection {
  int n_inds;
  int n_selbody;
  int ndegf;
  struct zrv_int1_array inds;
};

struct zrv_energy_selection {
  int n_inds;
  int n_selpsd;
  struct zrv_int1_array inds;
  struct zrv_bool1_array picatm;
};

/* Keeps the model link and both selections between calls, which is why the calls after
   zrv_state_optimizer_start need only the optimiser. */
struct zrv_state_optimizer {
  struct zrv_optimizer opt;
  /* A link to the model, not a copy, so the model must stay alive until the run is finished. */
  struct zrv_derv_pt mdl;
  int ipair;
  int nphycns;
  struct zrv_optimize_selection opsel;
  struct zrv_energy_selection ensel;
  struct zrv_float1_array state;
  struct zrv_float1_array scaln;
  int nrang1;
  int nrang2;
  int rsr_dirty;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_qn_optimizer {
  struct zrv_optimizer opt;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

/* Four ints take 16 bytes and the eleven rank-1 descriptors 72 bytes each, 808 in all. An extra
   array here would shift what follows cd in zrv_model and in zrv_structure. */
struct zrv_coordinates {
  int natm;
  int natmp;
  int maxatm;
  int dirty;
  struct zrv_int1_array iresatm;
  struct zrv_int1_array iatmr1;
  struct zrv_float1_array occ;
  struct zrv_float1_array biso;
  struct zrv_float1_array x;
  struct zrv_float1_array y;
  struct zrv_float1_array z;
  struct zrv_float1_array atmacc;
  struct zrv_char1_array atmnam;
  struct zrv_char1_array element;
  struct zrv_char1_array resnum;
};

/* Five ints end at offset 20, so 4 bytes of padding come before segid at 24. A sixth int would fit
   into that gap without moving the arrays, and the asserts below would not notice it. */
struct zrv_sequence {
  int nres;
  int maxres;
  int nseg;
  int maxseg;
  int dirty;
  struct zrv_char1_array segid;
  struct zrv_int1_array irestyp;
  struct zrv_int1_array iress1;
  struct zrv_int1_array iress2;
  float resol;
  float rfactr;
  char *name;
  char *source;
  char *prottyp;
  /* One char per end leaves no room for a terminating null, so never pass an entry to strlen or
     print it with a plain %s. */
  char chnrng[2][1];
  /* Fixed fields of 5 chars, to be copied by width. They end at offset 356, and padding to a
     multiple of 8 makes the record 360 bytes long. */
  char rng[2][5];
};

struct zrv_alnsequence {
  gboolean codein;
  char *codes;
  char *atmfull;
  char *atom_files;
  char *mematmfull[6];
  /* C runs the last index fastest, so the six entries of memchnrng[0] lie before those of
     memchnrng[1]. A Fortran declaration of the same memory lists the dimensions in reverse order. */
  char memchnrng[2][6][1];
  char memrng[2][6][5];
};

struct zrv_structure {
  gboolean accepts;
  gboolean read_from_file;
  /* Embedded by value, as in zrv_model, so code that takes a zrv_coordinates pointer can serve
     both records. */
  struct zrv_coordinates cd;
  struct zrv_int2_array idihc;
  struct zrv_int1_array imnchw;
  struct zrv_int1_array idsta1;
  struct zrv_int1_array idsta2;
  struct zrv_int1_array neigh;
  struct zrv_int2_array ineigh;
  struct zrv_int1_array isstruc;
  struct zrv_float2_array dih;
  struct zrv_float1_array acc;
  struct zrv_float1_array curvn;
};

struct zrv_alignment {
  int nseq;
  int maxseq;
  int naln;
  int maxaln;
  int ncomment;
  int maxcomment;
  struct zrv_int2_array ialn;
  struct zrv_uchar1_array fix_position;
  struct zrv_int2_array iconf;
  struct zrv_char2_array pred_ss;
  struct zrv_int2_array invaln;
  struct zrv_char2_array caln;
  struct zrv_char1_array comment;
  struct zrv_float1_array alnacc;
  struct zrv_float2_array prof;
  /* struc, seq and alnseq share one descriptor type although they are separate lists. The C type
     does not tell what the elements are, so a wrong cast compiles silently. */
  struct zrv_derv1_array struc;
  struct zrv_derv1_array seq;
  struct zrv_derv1_array alnseq;
  struct zrv_float2_array fractglsim;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_pseudo_atoms {
  int npsdatm;
  int maxpsdatm;
  int npsdsv;
  int maxpsdsv;
  int npseudo;
  int maxpseudo;
  struct zrv_float1_array psdsv;
  struct zrv_int1_array iatpsd;
  struct zrv_int1_array indpsd;
  struct zrv_int1_array ipsd;
  struct zrv_int1_array ipsdsv;
  struct zrv_int1_array ipstyp;
  struct zrv_int1_array npsdef;
};

/* Twelve 4-byte members fill the first 48 bytes exactly. One more ahead of norm_factor would end
   at 52, and alignment would push the double to 56. */
struct zrv_density {
  float resolution;
  float vox_size;
  int nx;
  int ny;
  int nz;
  float px;
  float py;
  float pz;
  float grid_sqr_sum;
  int filter_type;
  int function_type;
  float cc;
  double norm_factor;
  double sigma_factor;
  /* A lone int before a pointer: it ends at 68, and 4 bytes of padding put scriptobj at 72. */
  int cc_func_type;
  void *scriptobj;
  struct zrv_float1_array filter_values;
  struct zrv_float3_array grid;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_saxsdata {
  int ns;
  int maxs;
  int natomtyp;
  int nscatts;
  double s_max;
  double s_min;
  double s_mesh;
  double s_low;
  double s_hi;
  double s_hybrid;
  double normsq_exp;
  double c;
  double offset;
  double bfac;
  double rolloff;
  double chi_sq;
  double rho_solv;
  double dr;
  double dr_exp;
  int nr_exp;
  int mesh_sinc;
  double sinc_dens;
  struct zrv_int1_array atmindx;
  struct zrv_double1_array s;
  struct zrv_double1_array w_s;
  struct zrv_double1_array intensity;
  struct zrv_double1_array p_r;
  struct zrv_double2_array formfactor;
  struct zrv_int1_array isaxsatm;
  /* These two ints go together: they fill 680 to 687, so int_exp starts at 688 with no gap. */
  int n_isaxsatm;
  int nr;
  struct zrv_double1_array int_exp;
  struct zrv_double1_array sigma_exp;
  struct zrv_double1_array p_r_exp;
  struct zrv_double1_array r_exp;
  struct zrv_double1_array p_r_sig;
  struct zrv_double1_array p_r_resamp;
  gboolean use_lookup;
  gboolean use_offset;
  gboolean use_rolloff;
  gboolean use_conv;
  gboolean mixflag;
  gboolean pr_smooth;
  gboolean autocorr;
  struct zrv_double1_array sinc_lookup;
  struct zrv_double1_array cos_lookup;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
  /* The text lives inside the record, five fields of 600 bytes or 3000 in total. Writers must stay
     within 600, or they run into the next field. */
  char scorespace[600];
  char spaceflag[600];
  char represtyp[600];
  char wswitch[600];
  char formfac_file[600];
};

struct zrv_symmetry {
  int natmsym;
  int maxatmsym;
  int nsegsym;
  int maxsegsym;
  struct zrv_float1_array wghsym;
  struct zrv_int1_array isegsym;
  struct zrv_int1_array iatsym1;
  struct zrv_int1_array iatsym2;
};

struct zrv_hash_contacts {
  int nbuckets;
  int maxbuckets;
  struct zrv_int1_array nentries;
  /* Followed by 4 bytes of padding, because the descriptor after it needs 8-byte alignment. */
  int maxentries;
  struct zrv_int2_array ientry;
  struct zrv_int2_array jentry;
};

/* The step tables have a fixed size, so a step index must stay within 0 to 49 in C. scaln has to
   stay first, as asserted below. */
struct zrv_schedule {
  struct zrv_float2_array scaln;
  int imethn[50];
  /* Two runs of 50 ints: nrangn[0][i] and nrangn[1][i] belong to the same step i but lie 200 bytes
     apart. */
  int nrangn[2][50];
  int nsch;
  int step;
};

struct zrv_model_topology {
  int nang;
  int nbnd;
  int ndih;
  int nimp;
  int maxang;
  int maxbnd;
  int maxdih;
  int maximp;
  struct zrv_int2_array iata;
  struct zrv_int2_array iatb;
  struct zrv_int2_array iatd;
  struct zrv_int2_array iati;
  struct zrv_int1_array natc;
  struct zrv_int2_array iatc;
};

/* Eighteen ints take 72 bytes, so the first descriptor needs no padding. The whole record takes
   840 bytes. */
struct zrv_restraints {
  int natmcns;
  int maxatmcns;
  int ncsr;
  int maxcsr;
  int nspec;
  int maxspec;
  int nexcl;
  int maxexcl;
  int nicsr;
  int npairs;
  int maxpairs;
  int nprmcns;
  int maxprmcns;
  int dirty;
  int nrang1;
  int nrang2;
  int narray;
  int maxarray;
  struct zrv_derv1_array arrays;
  struct zrv_float1_array pcsr;
  struct zrv_int2_array iapairs;
  struct zrv_int1_array iatm;
  struct zrv_int1_array indatm;
  struct zrv_int1_array indcsr;
  struct zrv_int1_array ipcsr;
  struct zrv_int1_array itcsr;
  struct zrv_int1_array ispec;
  struct zrv_int2_array iexcl;
};

struct zrv_atom_classes {
  int nattmod;
  int ngrpatm;
  int maxattmod;
  int maxgrpatm;
  struct zrv_int1_array iatmgrp;
  struct zrv_int1_array iattmod;
  struct zrv_char2_array attmod;
  struct zrv_char1_array grpatm;
};

/* atclass comes first, so the address of this record is also that of its atom classes. */
struct zrv_group_restraints {
  struct zrv_atom_classes atclass;
  int nspec;
  int maxspec;
  int nacsr;
  int nattacns;
  int maxattacns;
  int maxacsr;
  int nprmacns;
  int maxprmacns;
  struct zrv_float1_array pacsr;
  struct zrv_int1_array iarsr;
  struct zrv_int2_array iarsr2;
  struct zrv_int1_array iatt;
  struct zrv_int1_array indatt;
  struct zrv_int1_array ipacsr;
  struct zrv_int1_array itacsr;
  struct zrv_int1_array ispec;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_intcoor_vec {
  struct zrv_derv1_array d;
  int dim;
};

/* Coordinates, sequence, schedule, restraints and topology are embedded by value, so pointers to
   them are valid only while the model exists. gprsr and rigbod are links to data held outside the
   record. */
struct zrv_model {
  int nss;
  int maxss;
  struct zrv_file *fh_deb;
  float seq_id;
  float last_energy;
  /* A GLib string: calls that lengthen it may move its text, so fetch the char pointer again after
     each change instead of keeping it. */
  GString *remark;
  struct zrv_coordinates cd;
  struct zrv_sequence seq;
  GString *header;
  GHashTable *extra_data;
  struct zrv_float1_array charge;
  struct zrv_float1_array vx;
  struct zrv_float1_array vy;
  struct zrv_float1_array vz;
  struct zrv_float1_array dvx;
  struct zrv_float1_array dvy;
  struct zrv_float1_array dvz;
  struct zrv_int1_array iatta;
  struct zrv_int1_array iattyp;
  struct zrv_int3_array idihres;
  struct zrv_int1_array natngh;
  struct zrv_int2_array iss;
  struct zrv_pseudo_atoms psd;
  struct zrv_hash_contacts hashc;
  struct zrv_intcoor_vec intcr;
  struct zrv_schedule sched;
  struct zrv_symmetry sym;
  struct zrv_restraints rsr;
  struct zrv_derv_pt gprsr;
  struct zrv_model_topology mtp;
  struct zrv_derv_pt rigbod;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

/* The residue counts are 64-bit, and iseq holds 64-bit values as well, so positions can pass
   2147483647. Storing them in an int would cut them off. */
struct zrv_sequence_db_window {
  gint64 nres;
  gint64 maxres;
  int nchn;
  int maxchn;
  int window_start;
  struct zrv_int641_array iseq;
  struct zrv_char1_array codep;
  struct zrv_char1_array prottyp;
  struct zrv_uchar1_array seq;
  struct zrv_float1_array resol;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_sequence_db {
  int nchn;
  int maxchn;
  gint64 nresdb;
  struct zrv_int1_array nseqdb;
  struct zrv_bin_sdb *fh_hdf5;
  struct zrv_derv_pt whole_db_window;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_profile {
  int nseq;
  int npos;
  int maxseq;
  int maxpos;
  struct zrv_int1_array iprofile;
  struct zrv_int2_array sprofile;
  struct zrv_char1_array code;
  struct zrv_char1_array prottyp;
  struct zrv_int1_array iter;
  struct zrv_int1_array i1res;
  struct zrv_int1_array i2res;
  struct zrv_int1_array j1res;
  struct zrv_int1_array j2res;
  struct zrv_int1_array neqv;
  struct zrv_int1_array nres;
  struct zrv_float1_array fid;
  struct zrv_double1_array evalue;
  /* Four 4-byte values, counting the two gap penalties, run from 976 to 991 and leave the rr_file
     pointer aligned at 992. */
  float matrix_offset;
  int n_prof_iterations;
  float gap_penalties_1d[2];
  char *rr_file;
  char *filename;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_topology {
  int submodel;
  int nresrt;
  int nrtl;
  int ntopmod;
  gboolean autang;
  gboolean autdih;
  int npatch;
  int maxpatch;
  struct zrv_derv1_array restyp;
  struct zrv_derv1_array patchtyp;
  struct zrv_float1_array amrt;
  struct zrv_char1_array element;
  void *patch_names;
};

struct zrv_parameters {
  int nbnd;
  int maxbnd;
  int nang;
  int maxang;
  int ndih;
  int maxdih;
  int nimp;
  int maximp;
  struct zrv_char2_array bnd;
  struct zrv_char2_array ang;
  struct zrv_char2_array dih;
  struct zrv_char2_array imp;
  struct zrv_float1_array fbnd;
  struct zrv_float1_array fang;
  struct zrv_float1_array fdih;
  struct zrv_float1_array fimp;
  struct zrv_float1_array abnd;
  struct zrv_float1_array aang;
  struct zrv_float1_array adih;
  struct zrv_float1_array aimp;
  struct zrv_int1_array idih;
  struct zrv_int1_array iimp;
  struct zrv_float1_array eminat;
  struct zrv_float1_array eminat2;
  struct zrv_float1_array rminat;
  struct zrv_float1_array rminat2;
};

/* Generator state kept per libraries record instead of in globals, so two records do not disturb
   each other's sequence. It is 158 plain ints with no pointers, so struct assignment takes a full
   snapshot. */
struct zrv_randstate {
  int seed;
  int ran3_inext;
  int ran3_inextp;
  int ran3_iff;
  int ran3_ma[55];
  int iran1_iy;
  int iran1_iff;
  int iran1_ir[97];
};

struct zrv_wilmot_data {
  /* 36 * 36 * 21 ints come to 108864 bytes, stored inline. This makes zrv_libraries larger than
     100 kB, a poor fit for the stack. */
  int iwilmot[36][36][21];
  char mnchcls[64];
};

struct zrv_resdih_data {
  int ndihc;
  int ndiht;
  /* Entries are 4 bytes wide, so a name of four chars has no terminating null; compare with an
     explicit length. */
  char dihnam[9][4];
};

struct zrv_libraries {
  int nrestyp;
  int maxrestyp;
  int natmtyp;
  int maxatmtyp;
  int maxdihopt;
  int nsstyp;
  int maxsstyp;
  int maxresss;
  struct zrv_int1_array nresss;
  struct zrv_int1_array itypss;
  struct zrv_float3_array dstss;
  struct zrv_float2_array sscut;
  int iblktyp;
  int igaptyp;
  int iwattyp;
  struct zrv_randstate rstat;
  struct zrv_char1_array brkres;
  struct zrv_char1_array chmres;
  struct zrv_char1_array modres;
  struct zrv_bool1_array hetatm;
  struct zrv_uchar1_array stdres;
  struct zrv_uchar1_array stdres_nodef;
  int default_stdres;
  int modmap[256];
  int nmnch;
  struct zrv_wilmot_data wilmot;
  struct zrv_resdih_data resdih;
  struct zrv_float3_array amnch;
  struct zrv_float3_array smnch;
  struct zrv_float2_array rmnch;
  struct zrv_float2_array wmnch;
  struct zrv_float2_array rrwght;
  struct zrv_float3_array adihlib;
  struct zrv_float4_array dihcls;
  struct zrv_float3_array sdihlib;
  struct zrv_float3_array wdihlib;
  struct zrv_int1_array ndihlib;
  struct zrv_int2_array ndihopt;
  struct zrv_char3_array dihlib;
  struct zrv_float2_array vdwcnt;
  struct zrv_float2_array vdwcnt14;
  struct zrv_char1_array chmatm;
  int nvdwmod;
  int nresgrp;
  int nrescls[5];
  /* tpl and prm are embedded, so the calls that take a zrv_parameters can be given the address of
     prm here. That address is valid only as long as the libraries record. */
  struct zrv_topology tpl;
  struct zrv_parameters prm;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
  char resgrp[22][5][64];
};

struct zrv_energy_data {
  float lennard_jones_switch[2];
  float coulomb_switch[2];
  float contact_shell;
  float relative_dielectric;
  float radii_factor;
  gboolean dynamic_pairs;
  gboolean dynamic_sphere;
  gboolean dynamic_coulomb;
  gboolean dynamic_lennard;
  gboolean dynamic_zorvane;
  gboolean dynamic_access;
  float update_dynamic;
  int nonbonded_sel_atoms;
  gboolean covalent_cys;
  /* A gboolean is an int, so the four flags take 16 bytes. Declaring them as char or C++ bool
     would shrink the record and move what follows. */
  gboolean excl_local[4];
  int nlogn_use;
  int max_nlogn_grid_cells;
  /* Ends at offset 92; the pointer after it needs 8-byte alignment and therefore starts at 96. */
  float sphere_stdev;
  /* the core library's own bookkeeping */
  void *user_terms;
  void *user_simloc;
  void *user_distsimloc;
  /* A borrowed, read-only view: the density must outlive its use here and cannot be changed
     through this pointer. */
  const struct zrv_density *den;
  void *saxslst;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_io_data {
  gboolean hetatm;
  gboolean hydrogen;
  gboolean water;
  gboolean convert_modres;
  /* NULL-terminated GLib string vector owned by the record */
  char **atom_files_directory;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

struct zrv_pssmdbobj {
  int npssm;
  struct zrv_int1_array ipssm;
  void *scriptobj;
  struct zrv_derv_pt prev;
  struct zrv_derv_pt next;
};

/* Multi-dimensional tables; their records are made outside the module. */

struct zrv_mdt_bin {
  float rang1;
  float rang2;
  char *symbol;
};

/* Uses plain C pointers instead of descriptors, so lengths travel as separate members, nbins for
   bins and ndatfil for idatfil. */
struct zrv_mdt_libfeature {
  int *idatfil;
  int iknown;
  zrv_mdt_scan iresfeat;
  int idatfeat;
  int isymm;
  int ndatfil;
  char *name;
  int itsymb;
  int nbins;
  struct zrv_mdt_bin *bins;
};

struct zrv_mdt_library {
  int nfeat;
  int maxfeat;
  struct zrv_mdt_libfeature *features;
  /* The unused members still occupy 16 bytes. Dropping them would change the size of the record
     that both sides agree on. */
  int unused1;
  int unused2;
  char unused3[2][4];
};

struct zrv_mdt_feature {
  int istart;
  int iend;
  int nbins;
  int ifeat;
  int stride;
};

struct zrv_mdt {
  int nelems;
  int maxelems;
  int nbinx;
  int nfeat;
  int maxfeat;
  struct zrv_mdt_feature *features;
  int nfeat1;
  gboolean readin[14];
  int nprotcmp;
  int bin_type;
  /* Raw storage whose element type depends on bin_type. Indexing the char pointer directly steps
     by bytes, so cast it to the element type first. */
  char *bindata;
};

/* The module never looks inside a file record; it is declared so that the
 * record is complete on both sides. */
struct zrv_file {
  FILE *filept;
  cb_readfunc readfunc;
  cb_readlinefunc readlinefunc;
  cb_writefunc writefunc;
  cb_free freefunc;
  void *data;
  fpos_t *fpos;
  char *name;
  char *realname;
  char *action;
  int error_num;
  int linenum;
  int truncwarns;
  gboolean noend;
  gboolean discarded;
  gboolean compressed;
  /* Owned text can move when GLib extends it, so read it through this member each time. */
  GString *last_line_read;
  int last_line_start;
  int prev_last_line_start;
};

#ifdef __cplusplus
}
#endif

/* Places the core library has these members at, which the module's field
 * accessors read and write in place: a change to any declaration above that
 * moves them must fail here, not at run time. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_cg_optimizer, opt) == 0,
                  "zrv_cg_optimizer.opt must come first");
ZRV_STATIC_ASSERT(offsetof(struct zrv_md_optimizer, opt) == 0,
                  "zrv_md_optimizer.opt must come first");
ZRV_STATIC_ASSERT(offsetof(struct zrv_state_optimizer, opt) == 0,
                  "zrv_state_optimizer.opt must come first");
ZRV_STATIC_ASSERT(offsetof(struct zrv_qn_optimizer, opt) == 0,
                  "zrv_qn_optimizer.opt must come first");
ZRV_STATIC_ASSERT(offsetof(struct zrv_schedule, scaln) == 0,
                  "zrv_schedule.scaln must come first");
ZRV_STATIC_ASSERT(offsetof(struct zrv_group_restraints, atclass) == 0,
                  "zrv_group_restraints.atclass must come first");
/* The 40-byte head plus seven floats, aver_e to kinetic_temp, gives 40 + 28 = 68. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_md_optimizer, temperature) == 68,
                  "zrv_md_optimizer.temperature must be at offset 68");
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, remark) == 24,
                  "zrv_model.remark must be at offset 24");
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, cd) == 32,
                  "zrv_model.cd must be at offset 32");
/* 32 for the start of cd plus its 808 bytes, so this also checks the size of zrv_coordinates. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, seq) == 840,
                  "zrv_model.seq must be at offset 840");
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, header) == 1200,
                  "zrv_model.header must be at offset 1200");
/* Covers the run from header on: two pointers, eleven rank-1 descriptors counting natngh, idihres
   at 120 bytes and iss at 96 come to 952, and 1200 + 952 = 2152 when the ranks are unchanged. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, psd) == 2152,
                  "zrv_model.psd must be at offset 2152");
/* psd takes 528 bytes, hashc 280 and intcr 80, so sched starts at 2152 + 888 = 3040. A change of
   size in one of the three shows up here. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, sched) == 3040,
                  "zrv_model.sched must be at offset 3040");
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, rsr) == 4048,
                  "zrv_model.rsr must be at offset 4048");
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, mtp) == 4896,
                  "zrv_model.mtp must be at offset 4896");
/* Close to the end of the model, so it catches a size change in mtp: 4896 + 584 for the topology +
   8 for rigbod = 5488. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_model, scriptobj) == 5488,
                  "zrv_model.scriptobj must be at offset 5488");
ZRV_STATIC_ASSERT(offsetof(struct zrv_sequence, name) == 320,
                  "zrv_sequence.name must be at offset 320");
ZRV_STATIC_ASSERT(offsetof(struct zrv_structure, cd) == 8,
                  "zrv_structure.cd must be at offset 8");
/* Six ints (24), five rank-2 descriptors of 96 bytes (480) and three rank-1 of 72 (216) add up to
   720. A wrong rank on one array moves the sum by 24. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_alignment, prof) == 720,
                  "zrv_alignment.prof must be at offset 720");
ZRV_STATIC_ASSERT(offsetof(struct zrv_alignment, scriptobj) == 1128,
                  "zrv_alignment.scriptobj must be at offset 1128");
ZRV_STATIC_ASSERT(offsetof(struct zrv_density, norm_factor) == 48,
                  "zrv_density.norm_factor must be at offset 48");
ZRV_STATIC_ASSERT(offsetof(struct zrv_density, grid) == 152,
                  "zrv_density.grid must be at offset 152");
ZRV_STATIC_ASSERT(offsetof(struct zrv_saxsdata, rho_solv) == 112,
                  "zrv_saxsdata.rho_solv must be at offset 112");
ZRV_STATIC_ASSERT(offsetof(struct zrv_saxsdata, int_exp) == 688,
                  "zrv_saxsdata.int_exp must be at offset 688");
ZRV_STATIC_ASSERT(offsetof(struct zrv_sequence_db, nresdb) == 8,
                  "zrv_sequence_db.nresdb must be at offset 8");
ZRV_STATIC_ASSERT(offsetof(struct zrv_profile, rr_file) == 992,
                  "zrv_profile.rr_file must be at offset 992");
/* The inline tables make up most of this distance. nrescls ends at 113092, and 4 bytes of padding
   follow. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_libraries, tpl) == 113096,
                  "zrv_libraries.tpl must be at offset 113096");
/* The difference from tpl, 328 bytes, is the size of zrv_topology: 32 for its eight 4-byte
   members, 288 for four descriptors and 8 for patch_names. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_libraries, prm) == 113424,
                  "zrv_libraries.prm must be at offset 113424");
ZRV_STATIC_ASSERT(offsetof(struct zrv_energy_data, user_terms) == 96,
                  "zrv_energy_data.user_terms must be at offset 96");
/* Four gboolean flags of 4 bytes each come first, so the pointer needs no padding. */
ZRV_STATIC_ASSERT(offsetof(struct zrv_io_data, atom_files_directory) == 16,
                  "zrv_io_data.atom_files_directory must be at offset 16");

#endif /* ZRV_TYPES_H */
