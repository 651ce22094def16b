// Coordinates, residues and atoms.
#include "method_table.h"
#include "zorvane_core_headers.h"

namespace zrv::wrappers {
using namespace rows;

// Exposes the core library's coordinate, residue and atom functions to Python as rows of one
// table. A row names a core function, a mode such as none, a result converter and one item per
// argument; methods() in method_table.cpp then copies each entry's definition and vectorcall entry
// into the module's method table. The two setters and mark_dirty take a non-const zrv_coordinates
// handle, while the lookups take const ones. Residue numbers travel as text both ways, not as
// integers. Argument order differs between functions, so check it before copying a row: libs comes
// before idihtyp in the dihedral rows but after indx in zrv_coordinates_atom_type_get.
const table coordinates = {
    // Atom text columns of a coordinates record.
    ZRV_ROW(zrv_coordinates_atmnam_get, none, returns_kept_str,
            handle<"cd", const zrv_coordinates>, int_<"indx">),
    ZRV_ROW(zrv_coordinates_element_get, none, returns_kept_str,
            handle<"cd", const zrv_coordinates>, int_<"indx">),
    ZRV_ROW(zrv_coordinates_element_set, none, returns_none, handle<"cd", zrv_coordinates>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_coordinates_resnum_get, none, returns_kept_str,
            handle<"cd", const zrv_coordinates>, int_<"indx">),
    ZRV_ROW(zrv_coordinates_resnum_set, none, returns_none, handle<"cd", zrv_coordinates>,
            int_<"indx">, str<"val">),
    ZRV_ROW(zrv_coordinates_mark_dirty, none, returns_none, handle<"cd", zrv_coordinates>),

    // Dihedrals and atom types.
    ZRV_ROW(zrv_coordinates_dihedral_get, E, returns_float,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            handle<"libs", const zrv_libraries>, int_<"idihtyp">, int_<"indx">),
    ZRV_ROW(zrv_coordinates_has_dihedral, E, returns_bool,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            handle<"libs", const zrv_libraries>, int_<"idihtyp">, int_<"indx">),
    ZRV_ROW(zrv_coordinates_dihatoms_get, E, returns_none,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            handle<"libs", const zrv_libraries>, int_<"idihtyp">, int_<"indx">, out_ints),
    ZRV_ROW(zrv_sequence_dihclass_get, none, returns_int, handle<"seq", const zrv_sequence>,
            handle<"libs", const zrv_libraries>, int_<"idihtyp">, float_<"dih">,
            int_<"indx">),
    ZRV_ROW(zrv_coordinates_atom_type_get, E, returns_int,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            int_<"indx">, handle<"libs", const zrv_libraries>),

    // Finding atoms and residues.
    ZRV_ROW(zrv_coordinates_find_atom, E, returns_int, handle<"cd", const zrv_coordinates>,
            handle<"seq", const zrv_sequence>, str<"atm">),
    ZRV_ROW(zrv_coordinates_find_atom_from_offset, E, returns_int,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            str<"atm">, int_<"offset">),
    ZRV_ROW(zrv_coordinates_find_residue, none, returns_int,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            str<"res">),
    ZRV_ROW(zrv_residue_find_atom, none, returns_int, handle<"cd", const zrv_coordinates>,
            handle<"seq", const zrv_sequence>, int_<"ir">, str<"atmnam">),
    ZRV_ROW(zrv_atom_find_equiv, none, returns_int, int_<"iatm">,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            int_<"ires2">, handle<"cd2", const zrv_coordinates>,
            handle<"seq2", const zrv_sequence>, handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_sidechain_biso, none, returns_none,
            handle<"cd", const zrv_coordinates>, handle<"seq", const zrv_sequence>,
            int_<"ir">, out_float, out_int),

    // Residue types.
    ZRV_ROW(zrv_residue_name_from_type, none, returns_kept_str, int_<"restyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_pdbnam_from_type, none, returns_kept_str, int_<"restyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_code_from_type, none, returns_kept_str, int_<"restyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_group_from_type, none, returns_int, int_<"restyp">,
            int_<"residue_grouping">, handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_is_hetatm, none, returns_bool, int_<"restyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_standard_type, none, returns_int, int_<"restyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_type_from_name, none, returns_int, str<"resnam">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_type_from_pdbnam, none, returns_int, str<"resnam">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_residue_type_from_code, none, returns_int, str<"resnam">,
            handle<"libs", const zrv_libraries>),

    // Atom types and names.
    ZRV_ROW(zrv_atom_name_from_type, E, returns_kept_str, int_<"atmtyp">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_atom_type_from_name, E, returns_int, str<"chmnam">,
            handle<"libs", const zrv_libraries>),
    ZRV_ROW(zrv_atom_is_hydrogen, none, returns_bool, str<"atmnam">),
};

}  // namespace zrv::wrappers
