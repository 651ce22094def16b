// Energy data: the density record it is given. Features and the energy are
// in energy.cpp; the other functions of the group keep their generated
// defaults.
#include "standin.h"
#include "zrv_restraints.h"

ZRV_EXPORT void zrv_energy_data_density_set(struct zrv_energy_data *ene,
                                            const struct zrv_density *den) {
  standin::enter("zrv_energy_data_density_set");
  standin::record_pointer("zrv_energy_data_density_set", 1, ene);
  standin::record_pointer("zrv_energy_data_density_set", 2, den);
  if (ene) ene->den = den;
}

ZRV_EXPORT void zrv_energy_data_density_unset(struct zrv_energy_data *ene) {
  standin::enter("zrv_energy_data_density_unset");
  standin::record_pointer("zrv_energy_data_density_unset", 1, ene);
  if (ene) ene->den = nullptr;
}
