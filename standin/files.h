// The stand-in's files as its readers and writers use them: lines in,
// text out, through one layer for named files and callback streams alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zrv_file.h"

namespace standin::files {

// Each call below fails for a missing or closed file, a file not open for
// that use, an I/O error, or a stream callback that reported a failure.
// It then leaves fn's error record pending, except after a callback's
// failure: that failure (a Python exception, say) is what the caller must
// see, so no record of the core's stands in front of it.

enum class line { read, end, failed };

// The name an open file was given, for messages.
const char *name(const zrv_file *fh);

// The next line, with its newline if it has one.
line read_line(const char *fn, zrv_file *fh, std::string &text);

// Every line up to the end of the file.
bool read_lines(const char *fn, zrv_file *fh, std::vector<std::string> &lines);

// The rest of the file, appended to text: read in large pieces, so that a
// stream's callbacks are called seldom.
bool read_rest(const char *fn, zrv_file *fh, std::string &text);

// Appends text to what was written before; the file passes it on in
// pieces of its own size, the last when it is closed.
bool write(const char *fn, zrv_file *fh, std::string_view text);

}  // namespace standin::files
