// Energy data: the density record it is given. Features and the energy are
// in energy.cpp; the other functions of the group have no body and behave
// as their entries do by default.
#include "standin.h"
#include "zrv_restraints.h"

void standin::body::zrv_energy_data_density_set(struct zrv_energy_data *ene,
                                                const struct zrv_density *den) {
  if (ene) ene->den = den;
}

void standin::body::zrv_energy_data_density_unset(struct zrv_energy_data *ene) {
  if (ene) ene->den = nullptr;
}
