// Restraints and energy.
#include "method_table.h"
#include "zrv_restraints.h"

namespace zrv::wrappers {
using namespace rows;

const table restraints = {
    ZRV_ROW(zrv_group_restraints_new, none, returns_handle<zrv_group_restraints>, object<"scriptobj">),
    ZRV_ROW(zrv_group_restraints_free, none, returns_none, handle<"gprsr", zrv_group_restraints>),
    ZRV_ROW(zrv_energy_data_new, P, returns_handle<zrv_energy_data>),
    ZRV_ROW(zrv_energy_data_free, none, returns_none, handle<"ene", zrv_energy_data>),
    ZRV_ROW(zrv_io_data_new, P, returns_handle<zrv_io_data>),
    ZRV_ROW(zrv_io_data_free, none, returns_none, handle<"io", zrv_io_data>),
};

}  // namespace zrv::wrappers
