// Coordinates, residues and atoms.
#include "method_table.h"
#include "zrv_coordinates.h"

namespace zrv::wrappers {
using namespace rows;

const table coordinates = {
};

}  // namespace zrv::wrappers
