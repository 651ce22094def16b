// Run-level functions: directories, versions, log settings, random
// numbers, file-name utilities and the odd utility.
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "callbacks.h"
#include "files.h"
#include "standin.h"
#include "zrv_startup.h"

namespace {

using enum standin::error_code;

constexpr const char *version = "11.0";
constexpr const char *platform = "x86_64-intel8";
constexpr const char *default_jobname = "zorvane";
// Tried in this order by exists_z and zrv_file_prep, so when both "a.Z" and "a.gz" lie beside a
// missing "a", "a.Z" is the one used.
constexpr std::array<const char *, 4> compressed_suffixes = {".Z", ".gz", ".bz2", ".xz"};

// Settings of the whole process. An empty install_dir means the path is derived from where the
// library lies; a level absent from log_levels counts as 0, that is, off.
struct Run {
  std::optional<std::string> install_dir;
  std::string jobname = default_jobname;
  bool embedded = false;
  std::map<int, int> log_levels;
  std::chrono::steady_clock::time_point mark = std::chrono::steady_clock::now();
};

// A function-local static is built on first use, so the settings are ready even for a call made
// while other sources' globals are still being initialized. The time mark starts at that first use
// until zrv_start or zrv_time_mark moves it.
Run &run() {
  static Run r;
  return r;
}

// Log output goes to the registered log function, else to standard output.
// False when the log function failed.
bool log_text(std::string_view text) {
  // Set by to_log_function when the function ran but failed. Its return value says whether a log
  // function took the text at all, so failed text is not repeated on standard output.
  bool failed = false;
  if (standin::to_log_function(text, failed)) return !failed;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return true;
}

// Whether the last line zrv_log_write wrote on this thread reached the
// log: zrv_log_write has no status, and the stand-in's own lines pass
// through it as the core's do, so that its calls count them.
thread_local bool last_write_ok = true;

// The installation is two levels above the directory of this library
// (lib/<platform>/libzorvane.so.11), unless set explicitly.
std::string install_dir() {
  if (run().install_dir) return *run().install_dir;
  Dl_info info{};
  // dladdr names the object file that contains zrv_start. The name may be relative, hence the call
  // to absolute, which resolves it against the current directory.
  if (dladdr(reinterpret_cast<void *>(&zrv_start), &info) && info.dli_fname) {
    std::error_code ec;
    auto lib = std::filesystem::absolute(info.dli_fname, ec);
    // The first parent_path drops the file name, the other two the platform directory and lib:
    // /opt/z/lib/x86_64-intel8/libzorvane.so.11 gives /opt/z.
    if (!ec) return lib.parent_path().parent_path().parent_path().string();
  }
  return ".";
}

std::string libdir() { return install_dir() + "/share/zorvane"; }

std::string now_text() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The format yields 19 characters for a four-digit year, plus the NUL.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

std::string uname_text() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.nodename + " " + u.release + " " + u.machine;
}

// File names

bool exists(const std::string &path) {
  // stat follows symbolic links, so a dangling link counts as missing, while a directory counts as
  // existing.
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool exists_z(const std::string &path) {
  if (exists(path)) return true;
  for (const char *suffix : compressed_suffixes)
    if (exists(path + suffix)) return true;
  return false;
}

// Goes by the name alone; the file is neither opened nor required to exist.
bool has_compressed_suffix(std::string_view name) {
  for (std::string_view suffix : compressed_suffixes)
    if (name.ends_with(suffix)) return true;
  return false;
}

// An empty user means the caller's own home: HOME first, then the password database. An unknown
// user gives the text back as it was, "~name", as a shell does. The strings found are copied on
// return, since getpwnam and getpwuid may reuse their storage.
std::string home_of(const std::string &user) {
  if (user.empty()) {
    if (const char *home = std::getenv("HOME")) return home;
    if (const passwd *pw = getpwuid(getuid())) return pw->pw_dir;
  } else if (const passwd *pw = getpwnam(user.c_str())) {
    return pw->pw_dir;
  }
  return "~" + user;
}

// A digit may not come first, so "$1" is not taken for a variable. The casts keep negative char
// values out of isalpha and isdigit, whose behaviour is undefined for them.
bool name_char(char c, bool first) {
  return c == '_' || std::isalpha(static_cast<unsigned char>(c)) ||
         (!first && std::isdigit(static_cast<unsigned char>(c)));
}

// A leading "~" or "~user", and "$VAR" or "${VAR}" anywhere; unset
// variables expand to nothing, as in a shell.
std::string expand(std::string_view in) {
  std::string out;
  std::size_t i = 0;
  if (in.starts_with('~')) {
    std::size_t end = in.find('/');
    if (end == std::string_view::npos) end = in.size();
    // For "~bob/x" the slash is at 4 and substr(1, 3) is "bob"; for "~/x" it is at 1 and the user
    // is empty. Copying goes on at the slash.
    out = home_of(std::string(in.substr(1, end - 1)));
    i = end;
  }
  while (i < in.size()) {
    if (in[i] != '$') {
      out += in[i++];
      continue;
    }
    std::size_t start = i + 1, end;
    bool braced = start < in.size() && in[start] == '{';
    if (braced) {
      // The increment steps over the brace, so start is at the name's first character in both
      // spellings.
      end = in.find('}', ++start);
      // Without a closing brace the rest of the text, "${" included, is copied unchanged.
      if (end == std::string_view::npos) {
        out += in.substr(i);
        break;
      }
    } else {
      end = start;
      while (end < in.size() && name_char(in[end], end == start)) ++end;
      // No name follows the dollar sign, so it stands for itself: "a$5" stays "a$5".
      if (end == start) {
        out += in[i++];
        continue;
      }
    }
    // The value is appended as it is; a "$" or "~" inside it is not expanded again.
    if (const char *val = std::getenv(std::string(in.substr(start, end - start)).c_str()))
      out += val;
    // Skips the closing brace too. In "${HOME}/a" start is 2 and end is 6, so reading resumes at
    // 7, the slash.
    i = end + (braced ? 1 : 0);
  }
  return out;
}

// Copies a NULL-terminated array of strings; a NULL array gives an empty list.
std::vector<std::string> list(char **items) {
  std::vector<std::string> out;
  for (; items && *items; ++items) out.emplace_back(*items);
  return out;
}

// An empty directory leaves the name untouched, which lets search use "" for "no directory".
std::string join(const std::string &dir, const std::string &file) {
  if (dir.empty()) return file;
  return dir.ends_with('/') ? dir + file : dir + "/" + file;
}

// The first of dirs x names that exists (or whose compressed variant does).
std::optional<std::string> search(const std::string &name, char **dirs,
                                  const std::vector<std::string> &names, bool allow_compressed) {
  std::vector<std::string> where = list(dirs);
  // An absolute name ignores the directories, and without directories the names are tried as they
  // stand. The single empty entry makes the loop below run once for either case.
  if (where.empty() || name.starts_with('/')) where = {""};
  for (const auto &dir : where) {
    // Directories are expanded here, but the names are not: callers pass names that have been
    // through expand already.
    std::string d = expand(dir);
    // The directory loop is the outer one, so a late spelling in the first directory wins over the
    // first spelling in the second.
    for (const auto &n : names) {
      std::string path = join(d, n);
      // With compression allowed, the path returned is the plain one even if only path + ".gz"
      // exists; the caller is not told which was found.
      if (allow_compressed ? exists_z(path) : exists(path)) return path;
    }
  }
  return std::nullopt;
}

// name with each extension, the empty one last unless listed.
std::vector<std::string> with_extensions(const std::string &name, char **exts) {
  std::vector<std::string> out;
  // Set once the caller lists an empty extension, which then keeps its own place in the order. For
  // "a", {".pdb"} gives a.pdb, a; {"", ".pdb"} gives a, a.pdb.
  bool plain = false;
  for (const auto &ext : list(exts)) {
    out.push_back(name + ext);
    plain = plain || ext.empty();
  }
  if (!plain) out.push_back(name);
  return out;
}

// Candidates in order of preference, the name as given before its lower-case form. "1ABC" gives
// 1ABC, 1ABC.pdb, 1ABC.ent, pdb1ABC.ent and 1ABC.cif, the same five for 1abc, and last
// ab/pdb1abc.ent. A name already in lower case would repeat itself, so duplicates are left out.
std::vector<std::string> pdb_spellings(const std::string &name) {
  std::string lower = name;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> out;
  for (const auto &n : {name, lower}) {
    for (const auto &s : {n, n + ".pdb", n + ".ent", "pdb" + n + ".ent", n + ".cif"})
      if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  // Archive layout: entries filed under the middle two letters of the code.
  if (lower.size() == 4) out.push_back(lower.substr(1, 2) + "/pdb" + lower + ".ent");
  return out;
}

// Numbers of a whitespace-separated matrix file, or an error set.
std::optional<std::vector<double>> read_matrix(const char *fn, const char *path) {
  std::ifstream in(expand(path));
  if (!in) {
    standin::set_error(io_error, "%s: cannot open matrix file '%s'", fn, path);
    return std::nullopt;
  }
  std::vector<double> values;
  std::string word;
  while (in >> word) {
    char *end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // Only words that are numbers to their last character count, so labels and words such as
    // "1.5x" are skipped rather than reported. The shape of the matrix is not checked.
    if (end && *end == '\0') values.push_back(v);
  }
  if (values.empty()) {
    standin::set_error(format_error, "%s: no matrix in file '%s'", fn, path);
    return std::nullopt;
  }
  return values;
}

// Random numbers: the subtractive generator on the record's ran3 state.
// ran3_ma[i - 1] holds element i of the textbook's 1-based table.
constexpr long long mbig = 1000000000, mseed = 161803398;

double draw(zrv_randstate &rs) {
  // A record that was never seeded, as a zeroed one is, or whose positions would index outside the
  // table, is seeded from its own seed before use.
  if (!rs.ran3_iff || rs.ran3_inext < 0 || rs.ran3_inext > 55 || rs.ran3_inextp < 0 ||
      rs.ran3_inextp > 55)
    standin::seed_random(rs, rs.seed);
  // Both positions run from 1 to 55 and wrap round separately. Straight after seeding they are 0
  // and 31, so the first draw uses elements 1 and 32.
  if (++rs.ran3_inext == 56) rs.ran3_inext = 1;
  if (++rs.ran3_inextp == 56) rs.ran3_inextp = 1;
  // The new number is the difference of two table elements, brought back into range by adding mbig
  // when negative: 5 - 8 = -3 becomes 999999997. It replaces the element at ran3_inext, so each
  // draw changes the state.
  long long mj = static_cast<long long>(rs.ran3_ma[rs.ran3_inext - 1]) - rs.ran3_ma[rs.ran3_inextp - 1];
  if (mj < 0) mj += mbig;
  rs.ran3_ma[rs.ran3_inext - 1] = static_cast<int>(mj);
  return static_cast<double>(mj) / mbig;
}

// Reads every line of a library file; what it found is the entry count.
bool read_entries(const char *fn, struct zrv_file *fh, int *count, int *ierr) {
  std::vector<std::string> lines;
  // A failed read (a stream callback's included) fails the call.
  if (!standin::files::read_lines(fn, fh, lines)) return standin::status(ierr, true), false;
  int n = 0;
  for (std::string_view text : lines) {
    auto first = text.find_first_not_of(" \t\r\n");
    // Blank lines and lines whose first visible character is "#" are not entries: "ALA", "", "  #
    // note" and "GLY" count as 2.
    if (first != std::string_view::npos && text[first] != '#') ++n;
  }
  *count = n;
  return true;
}

// Reads one line for zrv_libraries_unserialize, whose name is fixed in the call below. Running out
// of lines is an error here, because the record has a set number of them; a failed read gets no
// further error from this function. Both end in a failed status.
bool read_line(struct zrv_file *fh, std::string &out, int *ierr) {
  switch (standin::files::read_line("zrv_libraries_unserialize", fh, out)) {
    case standin::files::line::read:
      return true;
    case standin::files::line::end:
      standin::set_error(eof_error, "Unexpected end of file in a serialized libraries record");
      break;
    case standin::files::line::failed:
      break;
  }
  standin::status(ierr, true);
  return false;
}

// The reader compares this whole line, so a record that carries another number is refused as not
// being one.
constexpr const char *serial_magic = "zorvane-libraries 1";

// The scalar members that a serialized record carries, in order.
template <class L> auto serial_counts(L &l) {
  // One list serves writing and reading, so the order cannot drift apart: a const record yields
  // pointers to const int, a mutable one pointers to store through. Adding or moving a member
  // changes the text format; the reader takes its number of values from this array's size.
  return std::array<decltype(&l.nrestyp), 15>{&l.nrestyp, &l.maxrestyp, &l.natmtyp, &l.maxatmtyp,
                               &l.maxdihopt, &l.nsstyp, &l.maxsstyp, &l.maxresss,
                               &l.iblktyp, &l.igaptyp, &l.iwattyp, &l.default_stdres,
                               &l.nmnch, &l.nvdwmod, &l.nresgrp};
}

}  // namespace

namespace standin {

bool log_on(log_level level) {
  // find rather than operator[], so that asking about a level does not add an entry for it.
  auto it = run().log_levels.find(level);
  return it != run().log_levels.end() && it->second > 0;
}

std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  g_autofree char *text = g_strdup_vprintf(fmt, ap);
  va_end(ap);
  return text;
}

bool log(log_level level, const char *fmt, ...) {
  // A level that is off counts as success and costs no formatting; false is kept for a log
  // function that failed.
  if (!log_on(level)) return true;
  va_list ap;
  va_start(ap, fmt);
  g_autofree char *text = g_strdup_vprintf(fmt, ap);
  va_end(ap);
  // The text goes on as data and is not formatted again, so percent signs in it are harmless.
  return write_log((std::string(text) + "\n").c_str());
}

bool write_log(const char *text) {
  // The result comes back through a thread-local flag that the body of zrv_log_write sets. It
  // starts as true here, so an earlier failed write on this thread is not mistaken for this one's.
  last_write_ok = true;
  ::zrv_log_write(text);
  return std::exchange(last_write_ok, true);
}

void report_default(Site &site) {
  // Set before logging: the log function may run the caller's code, which may call the same core
  // function again, and that call must not report a second time.
  site.default_told = true;
  // A log function failing here leaves its error pending for the call.
  (void)log(log_warnings,
            "%s: the stand-in core does not model this function; it returns a default",
            site.name);
}

void refuse(int *ierr, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  g_autofree char *text = g_strdup_vprintf(fmt, ap);
  va_end(ap);
  // Passed through "%s" because the finished text may contain percent signs, for example from a
  // command quoted in it.
  set_error(not_implemented, "%s", text);
  status(ierr, true);
}

void seed_random(zrv_randstate &rs, int seed) {
  rs.seed = seed;
  auto &ma = rs.ran3_ma;
  // The inner llabs makes seeds 5 and -5 give the same sequence, though rs.seed keeps the sign.
  // Seed 0 gives 161803398. Working in long long keeps the smallest int from overflowing when
  // negated.
  long long mj = std::llabs(mseed - std::llabs(static_cast<long long>(seed))) % mbig;
  ma[54] = static_cast<int>(mj);
  long long mk = 1;
  for (int i = 1; i <= 54; ++i) {
    // Scatters the values over the table: i = 1, 2, 3 gives 21, 42, 8. As 21 and 55 share no
    // factor, each of the elements 1 to 54 is filled exactly once; element 55 was set above.
    int ii = (21 * i) % 55;
    ma[ii - 1] = static_cast<int>(mk);
    // Each value is the difference of the two before it, kept in range by adding mbig. For seed 0
    // the values run 1, 161803397, then 1 - 161803397 + 1000000000 = 838196604.
    mk = mj - mk;
    if (mk < 0) mk += mbig;
    mj = ma[ii - 1];
  }
  // Four passes mix the table, each element less the one 31 places on, wrapping round. The passes
  // work in place, so later elements already use changed ones and the loop order is part of the
  // result.
  for (int k = 0; k < 4; ++k)
    for (int i = 1; i <= 55; ++i) {
      ma[i - 1] -= ma[(i + 30) % 55];
      if (ma[i - 1] < 0) ma[i - 1] += mbig;
    }
  // draw advances both positions before using them, so 0 stands for "just before element 1". Their
  // distance of 31 matches the offset used in the mixing above.
  rs.ran3_inext = 0;
  rs.ran3_inextp = 31;
  rs.ran3_iff = 1;
}

}  // namespace standin

// Run

void standin::body::zrv_start(int *) { run().mark = std::chrono::steady_clock::now(); }

void standin::body::zrv_init_cmdline(int numarg, char **out_str1, char **out_str2, int *ierr) {
  if (numarg < 0) {
    standin::set_error(value_error, "zrv_init_cmdline: numarg must not be negative (got %d)",
                       numarg);
    return status(ierr, true);
  }
  // The stand-in has no command line: the program's name and no options.
  const char *prg = g_get_prgname();
  // Both strings are malloc'd copies for the caller to free. The job name stands in when the
  // program has no name, and the options are an empty string rather than NULL.
  if (out_str1) *out_str1 = standin::dup(prg ? prg : run().jobname.c_str());
  if (out_str2) *out_str2 = standin::dup("");
}

// Getters that return const char * hand out interned copies, so a pointer stays valid after the
// installation directory or job name changes; the caller must not free it.
const char *standin::body::zrv_incdir_get(void) {
  return standin::intern(install_dir() + "/include");
}

const char *standin::body::zrv_dynlibdir_get(void) {
  return standin::intern(install_dir() + "/lib/" + platform);
}

const char *standin::body::zrv_libdir_get(void) { return standin::intern(libdir()); }

// Getters that return plain char * hand out a malloc'd copy that the caller frees, unlike the
// const ones.
char *standin::body::zrv_bindir_get(void) {
  return standin::dup(install_dir() + "/bin");
}

char *standin::body::zrv_inifil_get(void) {
  return standin::dup(libdir() + "/zorvane.ini");
}

void standin::body::zrv_ga341libs_get(const char **out_str1, const char **out_str2) {
  if (out_str1) *out_str1 = standin::intern(libdir() + "/assess/ga341_stat.lib");
  if (out_str2) *out_str2 = standin::intern(libdir() + "/assess/ga341_surf.lib");
}

// NULL goes back to deriving the directory from the library's location. The paths are built anew
// on each call, so the getters follow a change at once, while strings handed out earlier keep the
// old path.
void standin::body::zrv_install_dir_set(const char *dir) {
  run().install_dir = dir ? std::optional<std::string>(dir) : std::nullopt;
}

void standin::body::zrv_jobname_set(const char *jobname) {
  run().jobname = jobname ? jobname : default_jobname;
}

const char *standin::body::zrv_jobname_get(void) {
  return standin::intern(run().jobname);
}

void standin::body::zrv_embedded_set(gboolean embedded) {
  run().embedded = embedded;
}

gboolean standin::body::zrv_embedded_get(void) {
  return run().embedded ? TRUE : FALSE;
}

const char *standin::body::zrv_build_date_get(void) {
  // The compiler fills in the moment this source was compiled, so rebuilding other sources alone
  // does not change it.
  return standin::intern(__DATE__ " " __TIME__);
}

const char *standin::body::zrv_exe_type_get(void) {
  return standin::intern(platform);
}

char *standin::body::zrv_current_time_get(void) {
  return standin::dup(now_text());
}

void standin::body::zrv_time_mark(void) {
  // One reading both ends this interval and starts the next, so no time is lost between marks. The
  // steady clock is not affected by changes to the system's time; only the printed date uses that.
  auto now = std::chrono::steady_clock::now();
  std::chrono::duration<double> since = now - run().mark;
  run().mark = now;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s: %.2f s since the last time mark\n", now_text().c_str(),
                since.count());
  // Written directly, so it appears whatever the log levels are and does not count as a
  // zrv_log_write call.
  log_text(buf);
}

namespace {

// Put together anew for each call, so the job name shown is the current one.
std::string header_text() {
  return std::string("Zorvane ") + version + " (stand-in core library)\n" +
         "  platform: " + platform + ", " + uname_text() + "\n" +
         "  built:    " + __DATE__ + " " + __TIME__ + "\n" +
         "  started:  " + now_text() + "\n" +
         "  job:      " + run().jobname + "\n";
}

}  // namespace

char *standin::body::zrv_header_get(void) { return standin::dup(header_text()); }

void standin::body::zrv_header_write(void) {
  log_text(header_text());
}

char *standin::body::zrv_short_version_get(void) {
  return standin::dup(version);
}

char *standin::body::zrv_long_version_get(void) {
  // Names the stand-in, so that a caller can tell which core it runs on.
  return standin::dup(std::string("Zorvane ") + version + " (stand-in core for tests), " +
                      platform + ", built " + __DATE__);
}

char *standin::body::zrv_uname(void) { return standin::dup(uname_text()); }

void standin::body::zrv_system(const char *command, const char *, int *ierr) {
  if (!command) {
    standin::set_error(value_error, "zrv_system: no command given");
    return status(ierr, true);
  }
  // Nothing is run: any command given ends in a not-implemented error that quotes it.
  standin::refuse(ierr,
                  "zrv_system: running commands is not implemented in the stand-in core "
                  "library (command '%s')",
                  command);
}

// Log settings and output

void standin::body::zrv_log_write(const char *str) {
  // NULL writes nothing and counts as success. The flag is how write_log learns of a failure, as
  // this function returns nothing.
  last_write_ok = !str || log_text(str);
}

int standin::body::zrv_log_get(int level) {
  auto it = run().log_levels.find(level);
  return it == run().log_levels.end() ? 0 : it->second;
}

void standin::body::zrv_log_set(int level, int value) {
  run().log_levels[level] = value;
  // warnings_on must agree with log_on(log_warnings), since defaulted() tests only the former;
  // both take a value above 0 as on.
  if (level == log_warnings) warnings_on = value > 0;
}

// The libraries record

int standin::body::zrv_libraries_rand_seed_get(const struct zrv_libraries *libs) {
  return libs ? libs->rstat.seed : 0;
}

void standin::body::zrv_libraries_rand_seed_set(struct zrv_libraries *libs, int rand_seed) {
  // Rebuilds the whole table, so setting the same seed again repeats the same numbers from the
  // start.
  if (libs) standin::seed_random(libs->rstat, rand_seed);
}

float standin::body::zrv_random_number(struct zrv_libraries *libs) {
  if (!libs) return 0.0f;
  // Rounding to float must not reach 1.
  float r = static_cast<float>(draw(libs->rstat));
  // The largest draw, 0.999999999, is nearer to 1 than to the float just below it and rounds to
  // 1.0f; that float is returned instead, which keeps results below 1.
  return r < 1.0f ? r : std::nextafter(1.0f, 0.0f);
}

int standin::body::zrv_random_integer(struct zrv_libraries *libs, int imin, int imax) {
  // Bounds in the wrong order are swapped before the NULL check, so without a record the smaller
  // bound comes back.
  if (imax < imin) std::swap(imin, imax);
  if (!libs) return imin;
  // Widened first, because the number of values between two ints may not fit an int.
  long long span = static_cast<long long>(imax) - imin + 1;
  // The cast cuts off the fraction before imin is added, so ranges with negative bounds stay even.
  // For 3 to 7 the span is 5, and a draw of 0.5 gives 3 + 2 = 5.
  long long v = imin + static_cast<long long>(draw(libs->rstat) * static_cast<double>(span));
  return static_cast<int>(std::min<long long>(v, imax));
}

void standin::body::zrv_random_perturb(struct zrv_libraries *libs, int n) {
  // Draws n numbers and drops them, moving the sequence on; without a record, or with n of 0 or
  // less, nothing happens.
  for (int i = 0; libs && i < n; ++i) draw(libs->rstat);
}

void standin::body::zrv_libraries_read_libs(struct zrv_libraries *libs,
                                            struct zrv_file *restyp_lib_file, int *ierr) {
  if (!libs || !restyp_lib_file) {
    standin::set_error(value_error, "zrv_libraries_read_libs: %s",
                       libs ? "no residue type library file" : "no libraries record");
    return status(ierr, true);
  }
  int n = 0;
  // read_entries has already stored the failed status. The counts are set only after a full read,
  // so a failure leaves the record as it was.
  if (!read_entries("zrv_libraries_read_libs", restyp_lib_file, &n, ierr)) return;
  libs->nrestyp = libs->maxrestyp = n;
}

void standin::body::zrv_read_restyp_lib(struct zrv_libraries *libs, struct zrv_file *fh,
                                        int *ierr) {
  if (!libs || !fh) {
    standin::set_error(value_error, "zrv_read_restyp_lib: %s",
                       libs ? "no residue type library file" : "no libraries record");
    return status(ierr, true);
  }
  int n = 0;
  if (!read_entries("zrv_read_restyp_lib", fh, &n, ierr)) return;
  libs->nrestyp = libs->maxrestyp = n;
}

// A serialized record is text: a magic line, the scalar counts, and the
// random state, so that a record read back draws the same numbers.
gboolean standin::body::zrv_libraries_serialize(struct zrv_file *fh,
                                                const struct zrv_libraries *libs, int *ierr) {
  if (!fh || !libs) {
    standin::set_error(value_error, "zrv_libraries_serialize: %s",
                       fh ? "no libraries record" : "no file");
    return status(ierr, true), FALSE;
  }
  // The text is built in full and then handed over in a single write.
  std::ostringstream out;
  out << serial_magic << "\ncounts";
  for (const int *v : serial_counts(*libs)) out << ' ' << *v;
  const zrv_randstate &rs = libs->rstat;
  // The reader takes these values in this same order: seed, both positions, the seeded flag, then
  // the table.
  out << "\nrandom " << rs.seed << ' ' << rs.ran3_inext << ' ' << rs.ran3_inextp << ' '
      << rs.ran3_iff;
  for (int v : rs.ran3_ma) out << ' ' << v;
  out << '\n';
  const bool ok = standin::files::write("zrv_libraries_serialize", fh, out.str());
  status(ierr, !ok);
  return ok;
}

gboolean standin::body::zrv_libraries_unserialize(struct zrv_file *fh, struct zrv_libraries *libs,
                                                  int *ierr) {
  if (!fh || !libs) {
    standin::set_error(value_error, "zrv_libraries_unserialize: %s",
                       fh ? "no libraries record" : "no file");
    return status(ierr, true), FALSE;
  }
  // read_line reports to this local; the caller's status is set once, below.
  int err = 0;
  std::string magic, counts, random;
  if (!read_line(fh, magic, &err) || !read_line(fh, counts, &err) ||
      !read_line(fh, random, &err))
    return status(ierr, true), FALSE;
  // Drops a line ending of either kind, "\n" or "\r\n", if the line still carries one, so that the
  // magic line compares equal.
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  };
  std::istringstream c(counts), r(random);
  std::string tag_c, tag_r;
  // Everything is parsed into locals first, so a damaged record leaves libs unchanged.
  std::array<int, std::tuple_size_v<decltype(serial_counts(*libs))>> values{};
  zrv_randstate rs{};
  bool good = trimmed(magic) == serial_magic && (c >> tag_c) && tag_c == "counts";
  // good short-circuits: after the first mismatch nothing more is parsed, and the one check below
  // reports it. Text left over at the end of a line is not looked at.
  for (int &v : values) good = good && (c >> v);
  good = good && (r >> tag_r) && tag_r == "random" && (r >> rs.seed >> rs.ran3_inext >>
                                                        rs.ran3_inextp >> rs.ran3_iff);
  for (int &v : rs.ran3_ma) good = good && (r >> v);
  if (!good) {
    standin::set_error(format_error, "zrv_libraries_unserialize: not a serialized libraries record");
    return status(ierr, true), FALSE;
  }
  auto to = serial_counts(*libs);
  for (std::size_t i = 0; i < to.size(); ++i) *to[i] = values[i];
  libs->rstat = rs;
  return TRUE;
}

// Analyses and databases

void standin::body::zrv_principal_components(const char *matrix_file, const char *file, int *ierr) {
  if (!matrix_file || !file) {
    standin::set_error(value_error, "zrv_principal_components: no %s file given",
                       matrix_file ? "output" : "matrix");
    return status(ierr, true);
  }
  // The values themselves are dropped; what counts is whether any could be read. When not,
  // read_matrix has already set the error.
  status(ierr, !read_matrix("zrv_principal_components", matrix_file));
}

void standin::body::zrv_dendrogram(const char *matrix_file, float cluster_cut, int *ierr) {
  if (!matrix_file) {
    standin::set_error(value_error, "zrv_dendrogram: no matrix file given");
    return status(ierr, true);
  }
  // Rejects NaN and the infinities before the file is opened.
  if (!std::isfinite(cluster_cut)) {
    standin::set_error(value_error, "zrv_dendrogram: cluster_cut must be finite");
    return status(ierr, true);
  }
  status(ierr, !read_matrix("zrv_dendrogram", matrix_file));
}

// Writes a database file that lists the profiles named in the list file.
void standin::body::zrv_pssmdb_make(const struct zrv_libraries *libs, const char *profile_list_file,
                                    const char *profile_format, const char *rr_file,
                                    float matrix_offset, float matrix_scaling_factor,
                                    const char *pssmdb_name, const char *pssm_weights_type,
                                    int *ierr) {
  // Names the first missing argument in the order listed, or is NULL when all are given.
  const char *missing = !libs                ? "libraries record"
                        : !profile_list_file ? "profile_list_file"
                        : !profile_format    ? "profile_format"
                        : !rr_file           ? "rr_file"
                        : !pssmdb_name       ? "pssmdb_name"
                        : !pssm_weights_type ? "pssm_weights_type"
                                             : nullptr;
  if (missing) {
    standin::set_error(value_error, "zrv_pssmdb_make: no %s given", missing);
    return status(ierr, true);
  }
  if (!std::isfinite(matrix_offset) || !std::isfinite(matrix_scaling_factor) ||
      matrix_scaling_factor == 0.0f) {
    standin::set_error(value_error,
                       "zrv_pssmdb_make: matrix_offset and a non-zero matrix_scaling_factor "
                       "must be finite");
    return status(ierr, true);
  }
  // Opened before the output file, which opening would empty: a missing list leaves an existing
  // database as it was.
  std::ifstream in(expand(profile_list_file));
  if (!in) {
    standin::set_error(io_error, "File '%s' not found", profile_list_file);
    return status(ierr, true);
  }
  const std::string out_name = expand(pssmdb_name);
  std::ofstream out(out_name);
  if (!out) {
    standin::set_error(io_error, "Cannot write file '%s': %s", pssmdb_name, std::strerror(errno));
    return status(ierr, true);
  }
  out << "# pssm database; format " << profile_format << ", weights " << pssm_weights_type
      << ", offset " << matrix_offset << ", scaling " << matrix_scaling_factor << '\n';
  // Names are split at white space and written one to a line; the profiles themselves are not
  // opened.
  std::string name;
  while (in >> name) out << name << '\n';
  // Closing flushes what is still buffered, so a late write error, such as a full disk, shows in
  // the stream state tested next.
  out.close();
  if (!out) {
    standin::set_error(io_error, "Cannot write file '%s'", pssmdb_name);
    return status(ierr, true);
  }
}

// File names

char *standin::body::zrv_file_expand(const char *filename) {
  return filename ? standin::dup(expand(filename)) : nullptr;
}

gboolean standin::body::zrv_file_exists(const char *file) {
  return file && exists(expand(file));
}

void standin::body::zrv_inquire(const char *file, int *out_n) {
  if (out_n) *out_n = file && exists(expand(file)) ? 1 : 0;
}

gboolean standin::body::zrv_file_exists_z(const char *filename) {
  return filename && exists_z(expand(filename));
}

void standin::body::zrv_file_delete(const char *file, int *ierr) {
  if (!file) {
    standin::set_error(value_error, "zrv_file_delete: no file name given");
    return status(ierr, true);
  }
  // On POSIX systems remove also deletes an empty directory. The message quotes the name as given,
  // not as expanded.
  if (std::remove(expand(file).c_str()) != 0) {
    standin::set_error(io_error, "Cannot delete file '%s': %s", file, std::strerror(errno));
    return status(ierr, true);
  }
}

// The name to use for a file about to be opened. Compressed files are not
// unpacked by the stand-in: the compressed file's own name comes back,
// flagged as compressed.
char *standin::body::zrv_file_prep(const char *infil, const char *action, gboolean *out_compressed,
                                   int *ierr) {
  // Stored first, so the flag is defined on the failing paths as well.
  if (out_compressed) *out_compressed = FALSE;
  if (!infil || !action) {
    standin::set_error(value_error, "zrv_file_prep: no %s given", infil ? "action" : "file name");
    return status(ierr, true), nullptr;
  }
  const std::string name = expand(infil);
  std::optional<std::string> use;
  // Only the first letter decides, so "r" and "rb" are alike; an empty action falls to the default
  // case and is an error.
  switch (action[0]) {
    case 'r':
      if (exists(name)) {
        use = name;
      } else {
        // Reached only when the plain file is missing; testing use first keeps the earliest suffix
        // that matches.
        for (const char *suffix : compressed_suffixes)
          if (!use && exists(name + suffix)) use = name + suffix;
      }
      if (!use) {
        standin::set_error(io_error, "File '%s' does not exist", infil);
        return status(ierr, true), nullptr;
      }
      break;
    case 'w':
    case 'a':
      // A file to be written or appended to need not exist yet, and no compressed variant is
      // looked for.
      use = name;
      break;
    default:
      standin::set_error(value_error, "zrv_file_prep: unknown action '%s' for file '%s'", action,
                         infil);
      return status(ierr, true), nullptr;
  }
  // Judged by the name's ending, so writing to "out.gz" is flagged as well.
  if (out_compressed) *out_compressed = has_compressed_suffix(*use) ? TRUE : FALSE;
  return standin::dup(*use);
}

// Nothing was unpacked, so nothing is left to clean up.
void standin::body::zrv_file_unprep(const char *fname, const char *, const char *action, gboolean,
                                    int *ierr) {
  if (!fname || !action) {
    standin::set_error(value_error, "zrv_file_unprep: no %s given", fname ? "action" : "file name");
    return status(ierr, true);
  }
}

char *standin::body::zrv_file_exists_z_path(const char *filename, char **dirs, char **exts) {
  // No error is set here: NULL means either that no name was given or that nothing was found.
  if (!filename) return nullptr;
  const std::string name = expand(filename);
  auto found = search(name, dirs, with_extensions(name, exts), true);
  return found ? standin::dup(*found) : nullptr;
}

char *standin::body::zrv_fullfn(const char *filename, char **dirs, char **exts, int *ierr) {
  if (!filename) {
    standin::set_error(value_error, "zrv_fullfn: no file name given");
    return status(ierr, true), nullptr;
  }
  const std::string name = expand(filename);
  // Compressed variants do not count here, unlike in zrv_file_exists_z_path, and finding nothing
  // is an I/O error.
  auto found = search(name, dirs, with_extensions(name, exts), false);
  if (!found) {
    standin::set_error(io_error, "File '%s' not found", filename);
    return status(ierr, true), nullptr;
  }
  return standin::dup(*found);
}

char *standin::body::zrv_pdb_filename_get(const char *filename, char **dirs, int *ierr) {
  if (!filename) {
    standin::set_error(value_error, "zrv_pdb_filename_get: no file name given");
    return status(ierr, true), nullptr;
  }
  const std::string name = expand(filename);
  // A compressed entry counts as found, but the name returned lacks its suffix; zrv_file_prep with
  // a reading action finds the compressed file from that name.
  auto found = search(name, dirs, pdb_spellings(name), true);
  if (!found) {
    standin::set_error(io_error, "File '%s' not found", filename);
    return status(ierr, true), nullptr;
  }
  return standin::dup(*found);
}
