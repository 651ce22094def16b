/* What a multi-dimensional table feature scans over. */

#ifndef ZRV_MDT_TYPE_H
#define ZRV_MDT_TYPE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Fixes each scan kind to an explicit number, with a pair kind directly after its single form:
   ATOM is 3, ATOM_PAIR 4. */
typedef enum {
  ZRV_MDTS_PROTEIN = 0,
  ZRV_MDTS_RESIDUE = 1,
  ZRV_MDTS_RESIDUE_PAIR = 2,
  ZRV_MDTS_ATOM = 3,
  ZRV_MDTS_ATOM_PAIR = 4,
  ZRV_MDTS_TUPLE = 5,
  ZRV_MDTS_TUPLE_PAIR = 6,
  ZRV_MDTS_BOND = 7,
  ZRV_MDTS_ANGLE = 8,
  ZRV_MDTS_DIHEDRAL = 9
} zrv_mdt_scan;

#ifdef __cplusplus
}
#endif

#endif /* ZRV_MDT_TYPE_H */
