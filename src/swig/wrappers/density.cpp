// Density maps, SAXS and assessment.
#include "method_table.h"
#include "zrv_density.h"

namespace zrv::wrappers {
using namespace rows;

const table density = {
    ZRV_ROW(zrv_density_new, none, returns_handle<zrv_density>, object<"scriptobj">),
    ZRV_ROW(zrv_density_free, none, returns_none, handle<"den", zrv_density>),
    ZRV_ROW(zrv_saxsdata_new, P, returns_handle<zrv_saxsdata>),
    ZRV_ROW(zrv_saxsdata_free, none, returns_none, handle<"saxsd", zrv_saxsdata>),
};

}  // namespace zrv::wrappers
