// The module's 64 type descriptors, by mangled name in byte order.  Wrappers
// index the resolved table by position, found at compile time from a name.
#ifndef ZRV_SWIG_TYPE_TABLE_H
#define ZRV_SWIG_TYPE_TABLE_H

#include "runtime.h"

#include <string_view>

namespace zrv::types {

// One row of the type table. The name is a string_view so that it can be compared by content at
// compile time, while the description is merely copied into the descriptor and stays a plain C
// string.
struct entry {
  // Must view a complete string literal, because type_table.cpp passes on data() alone as a C
  // string.
  std::string_view mangled;
  const char *str;
};

// A row's position is the type's index in every array of type_table.cpp, so inserting a row shifts
// the ones after it and code using those indices must be rebuilt. Order is by byte value, not
// alphabetical: 'G' (0x47) puts "_p_GString" before "_p_char", and '_' (0x5F) puts
// "_p_f_p_void__void" before "_p_f_p_void_int_...". A name that is a prefix of another comes
// first, as "_p_zrv_model" at 45 does before "_p_zrv_model_topology" at 46.
inline constexpr entry table[] = {
    {"_p_GString", "GString *"},
    {"_p_char", "char *"},
    {"_p_double", "double *"},
    {"_p_f_p_void__void", "cb_free|void (*)(void *)"},
    {"_p_f_p_void_int_int_p_q_const__float_int_float_p_float_p_float__int", "int (*)(void *,int,int,float const *,int,float,float *,float *)|cb_range"},
    {"_p_f_p_void_p_int__int", "int (*)(void *,int *)|cb_fangle"},
    {"_p_f_p_void_p_q_const__char__int", "int (*)(void *,char const *)|cb_log"},
    {"_p_f_p_void_p_q_const__float_p_q_const__int_p_q_const__int_int_p_q_const__float_int_int_p_float_p_float__int", "cb_reval|int (*)(void *,float const *,int const *,int const *,int,float const *,int,int,float *,float *)"},
    {"_p_f_p_void_p_q_const__float_p_q_const__int_p_q_const__int_int_p_q_const__float_int_p_float__int", "cb_rsrmin|int (*)(void *,float const *,int const *,int const *,int,float const *,int,float *)|cb_rsrheavy|cb_vmin|cb_vheavy|cb_rvmin|cb_rvheavy"},
    {"_p_f_p_void_p_q_const__struct_zrv_alignment_int_int_int_p_float__int", "int (*)(void *,struct zrv_alignment const *,int,int,int,float *)|cb_simloc"},
    {"_p_f_p_void_p_q_const__struct_zrv_model_int_p_q_const__int_int_p_float_p_float_p_float_p_float_p_struct_zrv_profile_data_p_q_const__struct_zrv_energy_data_p_q_const__struct_zrv_libraries__int", "cb_teval|int (*)(void *,struct zrv_model const *,int,int const *,int,float *,float *,float *,float *,struct zrv_profile_data *,struct zrv_energy_data const *,struct zrv_libraries const *)"},
    {"_p_f_p_void_p_q_const__struct_zrv_model_p_q_const__int_int_float_p_float_p_float_p_float__int", "cb_fderiv|int (*)(void *,struct zrv_model const *,int const *,int,float,float *,float *,float *)"},
    {"_p_f_p_void_p_q_const__struct_zrv_model_p_q_const__int_int_p_float__int", "cb_feval|int (*)(void *,struct zrv_model const *,int const *,int,float *)"},
    {"_p_f_p_void_p_void__int", "cb_action|int (*)(void *,void *)"},
    {"_p_float", "float *"},
    {"_p_gint64", "gint64 *"},
    {"_p_int", "int *|gboolean *"},
    {"_p_p_char", "char **"},
    {"_p_p_float", "float **"},
    {"_p_p_int", "int **"},
    {"_p_unsigned_char", "unsigned char *"},
    {"_p_unsigned_int", "unsigned int *"},
    {"_p_zrv_alignment", "struct zrv_alignment *"},
    {"_p_zrv_alnsequence", "struct zrv_alnsequence *"},
    {"_p_zrv_atom_classes", "struct zrv_atom_classes *"},
    {"_p_zrv_cg_optimizer", "struct zrv_cg_optimizer *"},
    {"_p_zrv_coordinates", "struct zrv_coordinates *"},
    {"_p_zrv_density", "struct zrv_density *"},
    {"_p_zrv_double1_array", "struct zrv_double1_array *"},
    {"_p_zrv_double2_array", "struct zrv_double2_array *"},
    {"_p_zrv_energy_data", "struct zrv_energy_data *"},
    {"_p_zrv_file", "struct zrv_file *"},
    {"_p_zrv_float1_array", "struct zrv_float1_array *"},
    {"_p_zrv_float2_array", "struct zrv_float2_array *"},
    {"_p_zrv_float3_array", "struct zrv_float3_array *"},
    {"_p_zrv_group_restraints", "struct zrv_group_restraints *"},
    {"_p_zrv_int1_array", "struct zrv_int1_array *"},
    {"_p_zrv_int2_array", "struct zrv_int2_array *"},
    {"_p_zrv_int3_array", "struct zrv_int3_array *"},
    {"_p_zrv_int641_array", "struct zrv_int641_array *"},
    {"_p_zrv_io_data", "struct zrv_io_data *"},
    {"_p_zrv_libraries", "struct zrv_libraries *"},
    {"_p_zrv_md_optimizer", "struct zrv_md_optimizer *"},
    {"_p_zrv_mdt", "struct zrv_mdt *"},
    {"_p_zrv_mdt_library", "struct zrv_mdt_library *"},
    {"_p_zrv_model", "struct zrv_model *"},
    {"_p_zrv_model_topology", "struct zrv_model_topology *"},
    {"_p_zrv_optimizer", "struct zrv_optimizer *"},
    {"_p_zrv_parameters", "struct zrv_parameters *"},
    {"_p_zrv_profile", "struct zrv_profile *"},
    {"_p_zrv_pseudo_atoms", "struct zrv_pseudo_atoms *"},
    {"_p_zrv_pssmdbobj", "struct zrv_pssmdbobj *"},
    {"_p_zrv_qn_optimizer", "struct zrv_qn_optimizer *"},
    {"_p_zrv_restraints", "struct zrv_restraints *"},
    {"_p_zrv_saxsdata", "struct zrv_saxsdata *"},
    {"_p_zrv_schedule", "struct zrv_schedule *"},
    {"_p_zrv_sequence", "struct zrv_sequence *"},
    {"_p_zrv_sequence_db", "struct zrv_sequence_db *"},
    {"_p_zrv_sequence_db_window", "struct zrv_sequence_db_window *"},
    {"_p_zrv_state_optimizer", "struct zrv_state_optimizer *"},
    {"_p_zrv_structure", "struct zrv_structure *"},
    {"_p_zrv_symmetry", "struct zrv_symmetry *"},
    {"_p_zrv_topology", "struct zrv_topology *"},
    {"_p_zrv_uchar1_array", "struct zrv_uchar1_array *"},
};

// Derived from the rows, so the arrays sized by it in type_table.cpp follow the table without
// further edits.
inline constexpr std::size_t count = sizeof(table) / sizeof(table[0]);
// Makes a change in the number of rows deliberate: adding or dropping one stops the build until
// this figure is changed as well.
static_assert(count == 64);

// Compares each name with the one before it. The test is strict, so two equal names fail just as a
// wrong order does, and index_of can therefore match at most one row.
constexpr bool sorted() {
  // Starts at 1 because each step looks back at i - 1; a table of one row would pass without a
  // comparison.
  for (std::size_t i = 1; i < count; ++i)
    if (!(table[i - 1].mangled < table[i].mangled)) return false;
  // Each neighbouring pair ascends, and since the order is transitive the whole table does.
  return true;
}
// Checked by the compiler, so a misplaced row shows up as a build error and not as a failed
// look-up at run time.
static_assert(sorted(), "descriptors must be sorted by mangled name");

// Turns a mangled name into its position, at compile time only, so the linear scan costs nothing
// when a wrapper runs. For example, index_of("_p_int") compares rows 0 to 16 and returns 16.
consteval int index_of(std::string_view mangled) {
  for (std::size_t i = 0; i < count; ++i)
    if (table[i].mangled == mangled) return static_cast<int>(i);
  // Not an exception anyone can catch: reaching a throw means the call is no constant expression,
  // so a misspelt or missing name stops the build.
  throw "no descriptor of that mangled name";
}

}  // namespace zrv::types

// The resolved table: this module's descriptor i, or the same-named
// descriptor of a module that registered earlier.
extern swig_type_info *swig_types[zrv::types::count + 1];

template <int I>
inline swig_type_info *swig_type() {
  // Read afresh on each call, because the slot is null before registration and may afterwards hold
  // another module's descriptor; a copy taken too early would be stale.
  return swig_types[I];
}

#endif
