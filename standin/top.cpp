// Top-level operations, numbered I/O units and the table hooks.
//
// Units hold their lines in memory: reading takes the oldest line not yet
// read, writing appends one (and, for a unit opened on a file, writes it
// through). Only the files that callers name are opened. The operations
// by file name check their arguments and change nothing else.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <type_traits>
#include <sys/stat.h>

#include "standin.h"
#include "zrv_top.h"

namespace {

using enum standin::error_code;

// Null and empty paths are refused before stat is called. A successful stat is the whole test, so
// a directory counts as existing too, and nothing is opened.
bool exists(const char *path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0;
}

// Leaves a pending io_error when the path does not exist. The path goes into a %s, so callers test
// it with missing first and rely on || stopping there.
bool readable_file(const char *fn, const char *path) {
  if (exists(path)) return true;
  standin::set_error(io_error, "%s: file '%s' not found", fn, path);
  return false;
}

// True for a count of zero or less, since the loop then never runs. Both NaN and the infinities
// fail.
bool finite_all(const float *v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Reads exactly two ints, so range must point to a pair. Equal ends pass: {5, 5} is accepted, {8,
// 5} leaves a value_error.
bool ordered_range(const char *fn, const char *what, const int *range) {
  if (range[0] <= range[1]) return true;
  standin::set_error(value_error, "%s: %s must not decrease (got %d, %d)", fn, what, range[0],
                     range[1]);
  return false;
}

// Atom indices are 1-based.
bool atoms_in_range(const char *fn, const zrv_model *mdl, const int *sel, int n) {
  // The count is clamped before the cast because a negative int would turn into a huge size_t: -3
  // becomes 0 and gives an empty span.
  return standin::atoms_within(fn, {sel, std::size_t(std::max(n, 0))}, mdl->cd.natm);
}

// Input/output units

enum Status { old_file, new_file, unknown_file, replace_file, scratch_file };
// The order must match Status, because zrv_top_open compares the index that choice finds here with
// the enumerators: "SCRATCH" is entry 4, which is scratch_file. Adding or moving an entry means
// changing both.
constexpr std::array<const char *, 5> statuses = {"OLD", "NEW", "UNKNOWN", "REPLACE", "SCRATCH"};
enum Access { read_access, write_access, append_access, readwrite_access };
// Kept in the order of Access for the same reason. "READ" at index 0 is the one access that makes
// a unit unwritable.
constexpr std::array<const char *, 4> accesses = {"READ", "WRITE", "APPEND", "READWRITE"};

// One open unit. The front of lines is the next line to be read and new lines join at the back, so
// a unit can be written and read back in the same order. The stream pointer makes the type
// move-only.
struct Unit {
  std::deque<std::string> lines;
  bool writable = true;
  // Also null for a unit opened with READ, so writable, not this pointer, decides whether a write
  // is allowed.
  std::unique_ptr<std::ofstream> out;  // none for a scratch unit
};

// The open units by number; being in the map is what makes a unit open. The map is built on first
// use and lasts until the process exits.
std::map<int, Unit> &units() {
  static std::map<int, Unit> u;
  return u;
}

// Finds an open unit, or leaves a pending io_error and returns null. The pointer stays good while
// other units come and go, since map nodes do not move, but dies when zrv_top_close erases this
// unit.
Unit *unit(const char *fn, int io_unit) {
  auto it = units().find(io_unit);
  if (it != units().end()) return &it->second;
  standin::set_error(io_error, "%s: unit %d is not open", fn, io_unit);
  return nullptr;
}

struct Control {
  int error_status = 0;
  int stop_on_error = 0;
  long stops = 0;  // requests to stop; the stand-in never ends the process
};

// The single record shared by zrv_top_error and zrv_top_stop, built on first use.
Control &control() {
  static Control c;
  return c;
}

}  // namespace

// Table hooks. The records belong to their makers: the stand-in resets
// what it is given and never frees anything it did not allocate.

void standin::body::zrv_mdt_library_init(struct zrv_mdt_library *mlib) {
  // Overwrites every field with its zero value. Pointers the record held are dropped, not freed,
  // so the maker must keep its own hold on that storage.
  if (mlib) *mlib = zrv_mdt_library{};
}

// Only the count is cleared. Any feature number then lies outside the library, so
// zrv_mdt_setup_check rejects a table that still has features.
void standin::body::zrv_mdt_library_dealloc(struct zrv_mdt_library *mlib) {
  if (mlib) mlib->nfeat = 0;
}

void standin::body::zrv_mdt_init(struct zrv_mdt *mdt) {
  if (mdt) *mdt = zrv_mdt{};
}

// Zeroes the counts and leaves the pointers as they are, because the arrays belong to the maker.
// With nfeat at 0, zrv_mdt_setup_check no longer looks at the feature list.
void standin::body::zrv_mdt_dealloc(struct zrv_mdt *mdt) {
  if (mdt) mdt->nelems = mdt->nfeat = mdt->nfeat1 = 0;
}

// Checks that each feature of the table names one in the library, stopping at the first that does
// not. Neither record is changed.
void standin::body::zrv_mdt_setup_check(struct zrv_mdt *mdt, const struct zrv_mdt_library *mlib,
                                        int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdt, "table"}, {mlib, "feature library"}})) return status(ierr, true);
  // A null list is accepted only when the count is 0; this has to come before the loop, which
  // indexes the list.
  if (mdt->nfeat < 0 || (mdt->nfeat > 0 && !mdt->features)) {
    standin::set_error(value_error, "%s: the table has %d features but no feature list", fn,
                       mdt->nfeat);
    return status(ierr, true);
  }
  for (int i = 0; i < mdt->nfeat; ++i) {
    int ifeat = mdt->features[i].ifeat;
    // Library features are numbered from 1: with nfeat 10, numbers 1 to 10 pass while 0 and 11
    // fail. The message gives the table position as i + 1, so it counts from 1 as well.
    if (ifeat < 1 || ifeat > mlib->nfeat) {
      standin::set_error(index_error,
                         "%s: feature %d of the table is %d, outside the library's 1 to %d", fn,
                         i + 1, ifeat, mlib->nfeat);
      return status(ierr, true);
    }
  }
}

// The count is that of the alignment's sequences scanned.
void standin::body::zrv_mdt_getdata(const struct zrv_mdt *mdt, int *out_n,
                                    struct zrv_alignment *aln, float distngh, gboolean, int, int,
                                    const struct zrv_io_data *io, struct zrv_libraries *libs,
                                    int *ierr) {
  const char *fn = __func__;
  // Cleared before any check, so a call that fails reports 0 and not whatever the caller had
  // there.
  if (out_n) *out_n = 0;
  if (missing(fn, {{mdt, "table"}, {aln, "alignment"}, {io, "io_data record"},
                   {libs, "libraries record"}}))
    return status(ierr, true);
  // Written as a negated >= so that NaN, for which every comparison is false, is refused along
  // with negative values. Infinity would pass that half and needs isfinite.
  if (!(distngh >= 0) || !std::isfinite(distngh)) {
    standin::set_error(value_error, "%s: distngh must be finite and not negative", fn);
    return status(ierr, true);
  }
  // A negative nseq is reported as 0.
  if (out_n) *out_n = std::max(aln->nseq, 0);
}

void standin::body::zrv_mdt_precalc(const struct zrv_mdt *mdt, const struct zrv_mdt_library *mlib,
                                    struct zrv_alignment *aln, const struct zrv_libraries *libs,
                                    int *ierr) {
  const char *fn = __func__;
  // The result of missing is itself the status here; the pointers being present is all that is
  // checked.
  status(ierr, missing(fn, {{mdt, "table"}, {mlib, "feature library"}, {aln, "alignment"},
                       {libs, "libraries record"}}));
}

// Input/output units and control

void standin::body::zrv_top_error(int error_status, int stop_on_error) {
  // Each call replaces both values, so the last call wins.
  control().error_status = error_status;
  control().stop_on_error = stop_on_error;
}

// Each string of the block is one line, without its blank padding.
void standin::body::zrv_top_write(int io_unit, const char *objects, int objects_width,
                                  int objects_len, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{objects, "lines"}})) return status(ierr, true);
  // Must precede the loop: a negative width would become a huge size_t when the line is built. A
  // width of 0 is allowed and yields empty lines.
  if (objects_width < 0 || objects_len < 0) {
    standin::set_error(value_error, "%s: negative width or count", fn);
    return status(ierr, true);
  }
  Unit *u = unit(fn, io_unit);
  if (!u) return status(ierr, true);
  // Refused before the loop, so a read-only unit gains no lines, not even in memory.
  if (!u->writable) {
    standin::set_error(io_error, "%s: unit %d is open for reading only", fn, io_unit);
    return status(ierr, true);
  }
  for (int i = 0; i < objects_len; ++i) {
    // Rows are fixed width with no terminator, so row i starts at i * objects_width and the block
    // must hold objects_len full rows. With width 4, "ab  c d " gives "ab" and "c d": only
    // trailing blanks go, and an all-blank row becomes an empty line.
    std::string line(objects + std::size_t(i) * objects_width, std::size_t(objects_width));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (u->out) {
      *u->out << line << '\n';
      // Flushing after each line makes a buffered write error show up in the test below, against
      // the line that caused it.
      u->out->flush();
      if (!*u->out) {
        standin::set_error(io_error, "%s: cannot write to unit %d", fn, io_unit);
        // Lines handled before the failure stay in the file and in the queue; the failing one is
        // not queued.
        return status(ierr, true);
      }
    }
    // Queued even when it also went to a file, which is what lets zrv_top_read return it later.
    u->lines.push_back(std::move(line));
  }
}

// The next line, or nothing once every line is read.
void standin::body::zrv_top_read(int io_unit, char **out_str, int *ierr) {
  const char *fn = __func__;
  // Only openness is required, so a unit opened with WRITE can be read too and returns the lines
  // written to it.
  Unit *u = unit(fn, io_unit);
  if (!u) return status(ierr, true);
  // When no line is left, *out_str is not touched and no error is raised, so a caller has to set
  // it beforehand to recognise the end. With a null out_str no line is used up.
  if (out_str && !u->lines.empty()) {
    *out_str = standin::dup(u->lines.front());
    // Removed only after the copy above, since front() refers to the string that this destroys.
    u->lines.pop_front();
  }
}

// The count is that of the lines the unit holds to be read.
void standin::body::zrv_top_open(int io_unit, const char *objects_file,
                                 const char *output_directory, const char *file_status,
                                 const char *file_access, int *out_n, int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{file_status, "file_status"}, {file_access, "file_access"}}))
    return status(ierr, true);
  // A negative result means the word is not in the table; otherwise it is the index, comparable
  // with the enumerators.
  const int st = choice(file_status, statuses), acc = choice(file_access, accesses);
  if (st < 0 || acc < 0) {
    standin::set_error(value_error, "%s: unknown file_status '%s' or file_access '%s'", fn,
                       file_status, file_access);
    return status(ierr, true);
  }
  if (io_unit < 0) {
    standin::set_error(value_error, "%s: unit numbers are not negative (got %d)", fn, io_unit);
    return status(ierr, true);
  }
  // An open unit is never replaced silently; zrv_top_close must free the number first.
  if (units().contains(io_unit)) {
    standin::set_error(io_error, "%s: unit %d is already open", fn, io_unit);
    return status(ierr, true);
  }
  // Built as a local and put in the map only once everything has succeeded, so each early return
  // leaves the number unused and closes any stream by itself.
  Unit u;
  u.writable = acc != read_access;
  // A scratch unit skips all file handling: it starts with no lines, has no stream, and ignores
  // the file name and directory.
  if (st != scratch_file) {
    if (!objects_file || !*objects_file) {
      standin::set_error(value_error, "%s: no file name given for unit %d", fn, io_unit);
      return status(ierr, true);
    }
    std::string path = objects_file;
    // The directory applies to relative names only. "out" and "out/" both turn "a.txt" into
    // "out/a.txt"; a name starting with a slash is used as it stands. The test of path[0] relies
    // on the name being non-empty, checked above.
    if (output_directory && *output_directory && path[0] != '/') {
      std::string dir = output_directory;
      path = (dir.ends_with('/') ? dir : dir + "/") + path;
    }
    const bool present = exists(path.c_str());
    // READ needs an existing file whatever the status, and OLD needs one whatever the access.
    // Other combinations may go on to create it.
    if (!present && (acc == read_access || st == old_file)) {
      standin::set_error(io_error, "%s: file '%s' not found", fn, path.c_str());
      return status(ierr, true);
    }
    if (present && st == new_file) {
      standin::set_error(io_error, "%s: file '%s' already exists", fn, path.c_str());
      return status(ierr, true);
    }
    // Writing from the start discards what the file held.
    const bool fresh =
        u.writable && (acc == write_access || st == replace_file || st == new_file);
    // Kept contents become the unread lines. For an existing file of three lines, UNKNOWN with
    // APPEND queues all three and later writes follow them, while OLD with WRITE is fresh and
    // queues none. REPLACE with READ is not fresh, as nothing will be written, so it loads the
    // file.
    if (present && !fresh) {
      std::ifstream in(path);
      if (!in) {
        standin::set_error(io_error, "%s: cannot read file '%s'", fn, path.c_str());
        return status(ierr, true);
      }
      for (std::string line; std::getline(in, line);) u.lines.push_back(line);
    }
    if (u.writable) {
      // Opening with trunc empties the file at once, before any line is written; app keeps it and
      // adds at the end. Both create a file that is absent.
      u.out = std::make_unique<std::ofstream>(path, fresh ? std::ios::trunc | std::ios::out
                                                          : std::ios::app | std::ios::out);
      if (!*u.out) {
        standin::set_error(io_error, "%s: cannot open file '%s' for writing", fn, path.c_str());
        return status(ierr, true);
      }
    }
  }
  // Counted before the move below, after which u.lines can no longer be relied on.
  const int n = static_cast<int>(u.lines.size());
  units().emplace(io_unit, std::move(u));
  if (out_n) *out_n = n;
}

// Erasing the entry destroys its stream, which closes the file, and drops lines not yet read. A
// number that is not open is ignored.
void standin::body::zrv_top_close(int io_unit) {
  units().erase(io_unit);
}

// Returns to the caller like any other call, so code after a stop request still runs.
void standin::body::zrv_top_stop(void) {
  ++control().stops;
}

// Operations by file name

void standin::body::zrv_top_read_schedule(struct zrv_model *mdl, const char *file,
                                          const float *schedule_scale, int schedule_scale_len,
                                          int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {file, "file name"}, {schedule_scale, "schedule_scale"}}) ||
      !readable_file(fn, file))
    return status(ierr, true);
  // Runs after the null and file checks, and reads schedule_scale_len values. An empty list
  // passes.
  if (!finite_all(schedule_scale, schedule_scale_len)) {
    standin::set_error(value_error, "%s: schedule_scale must be finite", fn);
    return status(ierr, true);
  }
}

// The picked atoms are the selected atoms, in the order given.
void standin::body::zrv_top_pick_atoms(struct zrv_model *mdl, const struct zrv_alignment *,
                                       const struct zrv_libraries *libs, const int *sel,
                                       int sel_len, int **out_atoms, int *out_atoms_len, int,
                                       float sphere_radius, const float *selection_slab,
                                       const int *gap_extension, const int *minmax_loop_length,
                                       const char *res_types, const char *atom_types,
                                       const char *selection_mode, const char *selection_search,
                                       const char *selection_status, const char *selection_from,
                                       const char *, int, const char *, int, int *ierr) {
  const char *fn = __func__;
  // Set to 0 first, so every failure below reports no atoms.
  if (out_atoms_len) *out_atoms_len = 0;
  if (missing(fn, {{mdl, "model"}, {libs, "libraries record"}, {sel, "sel"},
                   {selection_slab, "selection_slab"}, {gap_extension, "gap_extension"},
                   {minmax_loop_length, "minmax_loop_length"}, {res_types, "res_types"},
                   {atom_types, "atom_types"}, {selection_mode, "selection_mode"},
                   {selection_search, "selection_search"}, {selection_status, "selection_status"},
                   {selection_from, "selection_from"}}) ||
      !atoms_in_range(fn, mdl, sel, sel_len) ||
      !ordered_range(fn, "minmax_loop_length", minmax_loop_length))
    return status(ierr, true);
  // The negated test also refuses a NaN radius, while 0 is accepted. The slab is read as exactly
  // five floats, whatever the selection mode.
  if (!(sphere_radius >= 0) || !finite_all(selection_slab, 5)) {
    standin::set_error(value_error, "%s: sphere_radius must not be negative and the slab finite",
                       fn);
    return status(ierr, true);
  }
  // For an empty selection *out_atoms is left as the caller had it and the count stays 0, so the
  // count has to be looked at first. Repeated indices are kept: {7, 3, 3} comes out as {7, 3, 3}.
  if (out_atoms && sel_len > 0) {
    auto *atoms = static_cast<int *>(std::malloc(sizeof(int) * std::size_t(sel_len)));
    std::copy(sel, sel + sel_len, atoms);
    *out_atoms = atoms;
    if (out_atoms_len) *out_atoms_len = sel_len;
  }
}

void standin::body::zrv_top_switch_trace(struct zrv_model *mdl, const char *file,
                                         const char *output_directory, int *ierr) {
  const char *fn = __func__;
  // An empty output_directory is not null and passes.
  status(ierr, missing(fn, {{mdl, "model"}, {file, "file name"},
                            {output_directory, "output_directory"}}));
}

void standin::body::zrv_top_write_model2(struct zrv_model *mdl2, const struct zrv_libraries *libs,
                                         const char *file, const char *model_format, gboolean,
                                         int *ierr) {
  const char *fn = __func__;
  // The file is an output name here, so its existence is not tested.
  status(ierr, missing(fn, {{mdl2, "model"}, {libs, "libraries record"}, {file, "file name"},
                            {model_format, "model_format"}}));
}

void standin::body::zrv_top_read_model2(struct zrv_model *mdl2, const struct zrv_io_data *io,
                                        struct zrv_libraries *libs, const char *file,
                                        const char *model_format, const char *model2_segment, int,
                                        int *ierr) {
  const char *fn = __func__;
  // The || matters: the file is looked up only when no argument is missing, so a null name never
  // reaches the lookup or its message.
  status(ierr, missing(fn, {{mdl2, "model"}, {io, "io_data record"}, {libs, "libraries record"},
                            {file, "file name"}, {model_format, "model_format"},
                            {model2_segment, "model2_segment"}}) ||
                   !readable_file(fn, file));
}

void standin::body::zrv_top_make_schedule(struct zrv_model *mdl, int library_schedule,
                                          const int *residue_span_range,
                                          const float *schedule_scale, int schedule_scale_len,
                                          int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {residue_span_range, "residue_span_range"},
                   {schedule_scale, "schedule_scale"}}) ||
      !ordered_range(fn, "residue_span_range", residue_span_range))
    return status(ierr, true);
  // Schedules are numbered from 1, so 0 is refused. The scales need only be finite; zero and
  // negative ones pass.
  if (library_schedule < 1 || !finite_all(schedule_scale, schedule_scale_len)) {
    standin::set_error(value_error, "%s: library_schedule must be positive and the scales finite",
                       fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_top_write_schedule(const struct zrv_model *mdl, const char *file,
                                           const char *output_directory, int *ierr) {
  const char *fn = __func__;
  status(ierr, missing(fn, {{mdl, "model"}, {file, "file name"},
                            {output_directory, "output_directory"}}));
}

void standin::body::zrv_top_read_parameters(struct zrv_parameters *prm,
                                            struct zrv_group_restraints *gprsr,
                                            const struct zrv_libraries *libs, const char *file,
                                            int *ierr) {
  const char *fn = __func__;
  // As in zrv_top_read_model2, the null checks come first and the file must exist.
  status(ierr, missing(fn, {{prm, "parameters record"}, {gprsr, "group restraints"},
                            {libs, "libraries record"}, {file, "file name"}}) ||
                   !readable_file(fn, file));
}

// The count is that of the sequences asked for.
void standin::body::zrv_top_read_alignment2(struct zrv_alignment *aln2,
                                            const struct zrv_io_data *io,
                                            const struct zrv_libraries *libs,
                                            const char *align_codes2, int, int align_codes2_len,
                                            const char *atom_files2, int, int, const char *file,
                                            gboolean, const char *alignment_format, int *out_n,
                                            int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{aln2, "alignment"}, {io, "io_data record"}, {libs, "libraries record"},
                   {align_codes2, "align_codes2"}, {atom_files2, "atom_files2"},
                   {file, "file name"}, {alignment_format, "alignment_format"}}) ||
      !readable_file(fn, file))
    return status(ierr, true);
  // Taken from the argument, not from the file, whose contents are not looked at. Failures above
  // leave the 0 set at the start.
  if (out_n) *out_n = align_codes2_len;
}

void standin::body::zrv_top_expand_alignment(struct zrv_alignment *aln, const int *expand_control,
                                             const char *root_name, const char *file_id,
                                             const char *file_ext, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{aln, "alignment"}, {expand_control, "expand_control"},
                   {root_name, "root_name"}, {file_id, "file_id"}, {file_ext, "file_ext"}}))
    return status(ierr, true);
  // Exactly five values are read, so the array must hold at least that many. Zero is allowed.
  if (std::any_of(expand_control, expand_control + 5, [](int v) { return v < 0; })) {
    standin::set_error(value_error, "%s: expand_control must not be negative", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_top_write_pdb_xref(struct zrv_model *mdl, const struct zrv_libraries *libs,
                                           const char *file, const char *model_segment, int,
                                           int *ierr) {
  const char *fn = __func__;
  status(ierr, missing(fn, {{mdl, "model"}, {libs, "libraries record"}, {file, "file name"},
                            {model_segment, "model_segment"}}));
}

void standin::body::zrv_make_chains(struct zrv_model *mdl, const struct zrv_libraries *libs,
                                    const char *file, const char *structure_types,
                                    float minimal_resolution, int minimal_chain_length,
                                    int max_nonstdres, gboolean, int minimal_stdres,
                                    const char *alignment_format, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{mdl, "model"}, {libs, "libraries record"}, {file, "file name"},
                   {structure_types, "structure_types"},
                   {alignment_format, "alignment_format"}}))
    return status(ierr, true);
  // Zero is allowed for every limit. The resolution uses the negated form so that NaN fails too;
  // the integer limits have no such case.
  if (!(minimal_resolution >= 0) || minimal_chain_length < 0 || max_nonstdres < 0 ||
      minimal_stdres < 0) {
    standin::set_error(value_error, "%s: the limits must not be negative", fn);
    return status(ierr, true);
  }
}
