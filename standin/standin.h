// Internals shared by the stand-in's sources; never installed.  Each part
// serves one thing; sources include this header for all of them.
#pragma once

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bodies.h"
#include "standin_control.h"
#include "standin_errors.h"
#include "standin_log.h"
#include "standin_outputs.h"
#include "standin_records.h"
#include "standin_text.h"
#include "zrv_types.h"
#include "zrvdev.h"
