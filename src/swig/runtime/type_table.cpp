/*
 * Builds one descriptor and one cast list for each row of the type table, plus the two pointer
 * arrays through which registration picks them up. The four arrays and swig_module are
 * constant-initialised, so their contents are in place before any dynamic initialiser or import
 * code runs. They depend on each other by address: casts and swig_type_initial point into
 * descriptors, and swig_cast_initial points into casts. Position i means the same type in each of
 * them and in the name table. They stay mutable because the runtime works on these records in
 * place.
 */
#include "type_table.h"

#include <array>
#include <utility>

namespace {

using zrv::types::count;
using zrv::types::table;

template <std::size_t... I>
constexpr std::array<swig_type_info, count> make_descriptors(std::index_sequence<I...>) {
  // data() drops the view's length, and name is read as a C string. That works because each row's
  // view covers a whole string literal, with its NUL just behind it; a view cut from a longer
  // string would give a wrong name. The cast head starts null, since the list itself is built
  // separately in casts.
  return {{{table[I].mangled.data(), table[I].str, nullptr, nullptr, nullptr, 0}...}};
}

// Not const: dcast, cast, clientdata and owndata start out empty and are fields other code may
// fill in later.
constinit std::array<swig_type_info, count> descriptors =
    make_descriptors(std::make_index_sequence<count>{});

// Every cast list names only its own descriptor: no type converts to another.
template <std::size_t... I>
constexpr std::array<std::array<swig_cast_info, 2>, count> make_casts(
    std::index_sequence<I...>) {
  // The first element names the type itself with a null converter, as the pointer needs no
  // adjustment. The second, with its null type, ends the list, which is passed on as a bare
  // pointer without a length. For I = 1, casts[1][0].type is &descriptors[1], the entry for
  // "_p_char".
  return {{{{{&descriptors[I], nullptr, nullptr, nullptr},
             {nullptr, nullptr, nullptr, nullptr}}}...}};
}

// Addresses of static objects are constant expressions, so this can be constinit although
// descriptors itself is mutable.
constinit std::array<std::array<swig_cast_info, 2>, count> casts =
    make_casts(std::make_index_sequence<count>{});

// Gives the table as pointers, the form in which SWIG_module_tables passes descriptors on.
template <std::size_t... I>
constexpr std::array<swig_type_info *, count> make_initial(std::index_sequence<I...>) {
  // Keeps table order, so the sorting checked in the header holds for this array too.
  return {{&descriptors[I]...}};
}

template <std::size_t... I>
constexpr std::array<swig_cast_info *, count> make_cast_initial(std::index_sequence<I...>) {
  // data() points at the first of the two elements, which makes each entry the start of a list
  // that runs to its null type.
  return {{casts[I].data()...}};
}

}  // namespace

// Starts out all null, so a descriptor read from here before registration is a null pointer. The
// slot after the last type, index 64, is spare and lies outside the size given in swig_module.
swig_type_info *swig_types[count + 1];
constinit std::array<swig_type_info *, count> swig_type_initial =
    make_initial(std::make_index_sequence<count>{});
// Entry i must be the cast list of descriptor i in swig_type_initial; the two arrays are walked by
// the same index.
constinit std::array<swig_cast_info *, count> swig_cast_initial =
    make_cast_initial(std::make_index_sequence<count>{});

// size is count, 64, without the spare slot of swig_types. The two initial-table pointers are null
// here, and SWIG_module_tables supplies those arrays instead. next is null until the record is
// linked to another module's.
constinit swig_module_info swig_module = {swig_types, count, nullptr, nullptr, nullptr,
                                          nullptr};

// Both results point to static arrays that the caller must not free. Neither array has a
// terminator, so the caller has to bound its loop by swig_module.size.
void SWIG_module_tables(swig_type_info ***type_initial, swig_cast_info ***cast_initial) {
  *type_initial = swig_type_initial.data();
  *cast_initial = swig_cast_initial.data();
}
