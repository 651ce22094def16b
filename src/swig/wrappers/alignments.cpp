// Alignments, sequences and chains.
#include "method_table.h"
#include "zrv_alignment.h"

namespace zrv::wrappers {
using namespace rows;

const table alignments = {
    ZRV_ROW(zrv_alignment_new, none, returns_handle<zrv_alignment>, object<"scriptobj">),
    ZRV_ROW(zrv_alignment_free, none, returns_none, handle<"aln", zrv_alignment>),
};

}  // namespace zrv::wrappers
