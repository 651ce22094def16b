// Sequence databases, their windows, profiles and PSSM databases.
//
// The stand-in keeps database chains and profile codes in tables of its own,
// keyed by record: the records' array descriptors carry no storage here.
// Every look-up is bounded by the record's own counts, so a table entry
// left behind by a freed record is never reached through a new one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

#include "files.h"
#include "standin.h"
#include "zrv_profile.h"

namespace {

using enum standin::error_code;

using standin::same_word;

// False if any value is NaN or infinite. The entry points below use it to refuse a bad penalty or
// cut-off before anything is stored.
bool finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Sequence databases

struct Chain {
  // seq has one upper-case letter for each residue, without '*' or blanks; prottyp follows from
  // the format of the file that was read.
  std::string code, prottyp, seq;
};

// The map sits inside a function so that it is built on the first call; an object at namespace
// scope could be reached by another initialiser before it was constructed. The key is the record's
// address, so a record copied elsewhere does not take its chains along.
std::map<const zrv_sequence_db *, std::vector<Chain>> &databases() {
  static std::map<const zrv_sequence_db *, std::vector<Chain>> t;
  return t;
}

// Kept apart from databases() because a window holds copies: reading the database again leaves the
// chains of an earlier window as they were.
std::map<const zrv_sequence_db_window *, std::vector<Chain>> &windows() {
  static std::map<const zrv_sequence_db_window *, std::vector<Chain>> t;
  return t;
}
const bool databases_forgotten = standin::records::side_table<databases>();
const bool windows_forgotten = standin::records::side_table<windows>();

const std::vector<Chain> *chains_of(const zrv_sequence_db *sdb) {
  // find is used and not operator[], so that asking about a record never read adds no empty entry
  // for it. Callers treat the null result as a database of 0 chains.
  auto it = databases().find(sdb);
  return it == databases().end() ? nullptr : &it->second;
}

const Chain *window_chain(const zrv_sequence_db_window *wnd, int indx) {
  // Both bounds are needed: nchn is the record's own count, while the table may have nothing for
  // this window or fewer chains than nchn says.
  if (!wnd || indx < 0 || indx >= wnd->nchn) return nullptr;
  auto it = windows().find(wnd);
  if (it == windows().end() || std::size_t(indx) >= it->second.size()) return nullptr;
  return &it->second[indx];
}

// The order matters: zrv_sequence_db_restype_get returns a letter's place here plus one, so A is
// 1, C is 2 and Y is 20. Cleaning in read_chains keeps just these letters.
constexpr std::string_view residue_letters = "ACDEFGHIKLMNPQRSTVWY";

// read_chains and write_chains test for PIR and treat any other name as FASTA, so a name given by
// the caller has to pass this check first.
bool known_format(const char *format) {
  return same_word(format, "FASTA") || same_word(format, "PIR");
}

bool check_format(const char *fn, const char *format) {
  if (known_format(format)) return true;
  standin::set_error(value_error, "%s: unknown sequence database format '%s'", fn, format);
  return false;
}

bool check_lengths(const char *fn, const int *minmax) {
  // minmax points to two ints and must not be null, which read_database checks beforehand. Both
  // limits are themselves allowed: 30 and 30 keeps chains of exactly 30 residues.
  if (minmax[0] >= 0 && minmax[0] <= minmax[1]) return true;
  standin::set_error(value_error, "%s: minmax_db_seq_len must satisfy 0 <= min <= max (got %d, %d)",
                     fn, minmax[0], minmax[1]);
  return false;
}

// FASTA (">code") and PIR (">P1;code", a description line, then the
// sequence ending in '*'); chains outside the length limits are dropped.
std::optional<std::vector<Chain>> read_chains(const char *fn, const char *path, const char *format,
                                              bool clean, const int *minmax) {
  std::ifstream in(path);
  if (!in) {
    standin::set_error(io_error, "File '%s' not found", path);
    return std::nullopt;
  }
  const bool pir = same_word(format, "PIR");
  std::vector<Chain> chains;
  std::string line;
  // Set by a PIR header so that the next line is skipped whatever it says. A line starting with
  // '>' is tested first and opens a new chain even then.
  bool description = false;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('>')) {
      std::string code = line.substr(1);
      if (pir) {
        auto semi = code.find(';');
        if (semi == std::string::npos) {
          standin::set_error(format_error, "%s: line %d of '%s': PIR header without ';'", fn,
                             lineno, path);
          return std::nullopt;
        }
        code = code.substr(semi + 1);
        description = true;
      }
      // The chain is added as soon as its header is seen, and the length test at the end decides
      // whether it stays; with a minimum of 0 a header without residues is kept. The type depends
      // on the format alone, as the description line is not parsed.
      chains.push_back({std::string(standin::stripped(code)), pir ? "structureX" : "sequence", {}});
      continue;
    }
    if (description) {
      description = false;
      continue;
    }
    if (chains.empty()) {
      // Blank lines may come before the first header; residues there would have no chain to go to.
      if (standin::stripped(line).empty()) continue;
      standin::set_error(format_error, "%s: line %d of '%s': sequence before the first header",
                         fn, lineno, path);
      return std::nullopt;
    }
    for (char c : line) {
      // '*' is passed over like white space and does not close the chain; the next header does.
      // The casts to unsigned char here and below are needed because the cctype functions are
      // undefined for negative values, which a plain char can have.
      if (c == '*' || std::isspace(static_cast<unsigned char>(c))) continue;
      char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (clean && residue_letters.find(up) == std::string_view::npos) continue;
      chains.back().seq += up;
    }
  }
  // Lengths are judged after cleaning. With limits of 3 and 10, "MKXB" is kept as it stands, but
  // with clean set it has become "MK" by now and is dropped.
  std::erase_if(chains, [&](const Chain &c) {
    int n = static_cast<int>(c.seq.size());
    return n < minmax[0] || n > minmax[1];
  });
  return chains;
}

void store(zrv_sequence_db *sdb, std::vector<Chain> chains) {
  sdb->nchn = static_cast<int>(chains.size());
  // maxchn can only grow: reading 5 chains into a record that held 8 gives nchn 5 and leaves
  // maxchn at 8 or more.
  sdb->maxchn = std::max(sdb->maxchn, sdb->nchn);
  sdb->nresdb = 0;
  // Summed in 64 bits, since the residues of a large database can pass the range of int.
  for (const auto &c : chains) sdb->nresdb += static_cast<gint64>(c.seq.size());
  // This has to come last, because the counts above are taken from chains and the move empties it.
  databases()[sdb] = std::move(chains);
}

bool write_chains(const char *fn, const zrv_sequence_db *sdb, const char *path,
                  const char *format) {
  std::ofstream out(path);
  if (!out) {
    standin::set_error(io_error, "%s: cannot write file '%s'", fn, path);
    return false;
  }
  const bool pir = same_word(format, "PIR");
  const auto *chains = chains_of(sdb);
  // A record without stored chains gives n = 0; the file is then written empty and the call
  // succeeds.
  const int n = chains ? std::min<int>(sdb->nchn, static_cast<int>(chains->size())) : 0;
  for (int i = 0; i < n; ++i) {
    const Chain &c = (*chains)[i];
    // The PIR form is what read_chains takes back: a header, exactly one description line, then
    // the sequence. FASTA has no place for prottyp, so a chain written that way comes back as
    // "sequence".
    if (pir)
      out << ">P1;" << c.code << '\n' << c.prottyp << ":" << c.code << "\n" << c.seq << "*\n";
    else
      out << '>' << c.code << '\n' << c.seq << '\n';
  }
  // Closing before the test flushes the buffer, so that an error on the last bytes, such as a full
  // disk, is reported here; the destructor would swallow it.
  out.close();
  if (!out) {
    standin::set_error(io_error, "%s: cannot write file '%s'", fn, path);
    return false;
  }
  return true;
}

// Profiles

struct Entry {
  // An empty string means "not known": the getters turn it into a null pointer and profile_lines
  // into "-".
  std::string code, prottyp;
};

std::map<const zrv_profile *, std::vector<Entry>> &profiles() {
  static std::map<const zrv_profile *, std::vector<Entry>> t;
  return t;
}
const bool profiles_forgotten = standin::records::side_table<profiles>();

Entry *profile_entry(const zrv_profile *prf, int indx) {
  if (!prf || indx < 0 || indx >= prf->nseq) return nullptr;
  // operator[] makes the table on first use and resize fills it with empty entries, so a record
  // whose nseq was set without any codes still has an entry for each sequence. The table is not
  // cut when nseq falls; the test above hides the surplus.
  auto &rows = profiles()[prf];
  if (rows.size() < std::size_t(prf->nseq)) rows.resize(prf->nseq);
  // The pointer lasts until the table is resized or replaced, so callers use it at once and do not
  // keep it.
  return &rows[indx];
}

// load_profile compares the first line with this text, so a change here makes profiles already
// written unreadable.
constexpr const char *profile_magic = "zorvane-profile 1";

// The lines of a profile: the magic, the counts, then one code and type a
// line.
std::vector<std::string> profile_lines(const zrv_profile *prf) {
  std::vector<std::string> lines{profile_magic};
  lines.push_back("counts " + std::to_string(prf->nseq) + " " + std::to_string(prf->npos));
  for (int i = 0; i < prf->nseq; ++i) {
    const Entry *e = profile_entry(prf, i);
    // load_profile splits a line into two words, so an empty one needs a mark to hold its place.
    // Two sequences over 120 positions, the second unknown, give the magic, "counts 2 120", "1abcA
    // structureX" and "- -".
    std::string code = e && !e->code.empty() ? e->code : "-";
    std::string type = e && !e->prottyp.empty() ? e->prottyp : "-";
    lines.push_back(code + " " + type);
  }
  return lines;
}

bool load_profile(const char *fn, zrv_profile *prf, const std::vector<std::string> &lines) {
  auto bad = [&] {
    standin::set_error(format_error, "%s: not a profile", fn);
    return false;
  };
  if (lines.size() < 2 || standin::stripped(lines[0]) != profile_magic) return bad();
  std::istringstream counts(lines[1]);
  std::string tag;
  int nseq = 0, npos = 0;
  // The signs are tested before the sizes are compared, as a negative nseq would wrap round when
  // made a size_t. The number of lines must match exactly: nseq 3 needs 5 lines, and a blank line
  // at the end makes 6 and fails.
  if (!(counts >> tag >> nseq >> npos) || tag != "counts" || nseq < 0 || npos < 0 ||
      lines.size() != std::size_t(nseq) + 2)
    return bad();
  // Gathered apart from prf, which is first changed when all lines have been parsed, so a
  // malformed profile leaves the record as it was.
  std::vector<Entry> rows;
  for (int i = 0; i < nseq; ++i) {
    std::istringstream row(lines[i + 2]);
    Entry e;
    if (!(row >> e.code >> e.prottyp)) return bad();
    // Undoes the mark that profile_lines writes, so "not known" survives writing and reading.
    if (e.code == "-") e.code.clear();
    if (e.prottyp == "-") e.prottyp.clear();
    rows.push_back(std::move(e));
  }
  prf->nseq = nseq;
  prf->npos = npos;
  prf->maxseq = std::max(prf->maxseq, nseq);
  prf->maxpos = std::max(prf->maxpos, npos);
  profiles()[prf] = std::move(rows);
  return true;
}

void replace(char *&member, const char *value) {
  // member must be null or come from the malloc family, since it is released with std::free; null
  // is allowed there.
  std::free(member);
  member = standin::dup(value);
}

}  // namespace

// Sequence databases

void standin::body::zrv_sequence_db_close(struct zrv_sequence_db *sdb, int *ierr) {
  // The status is that of the null check alone. The record's counts and its chains in databases()
  // stay as they are.
  status(ierr, missing("zrv_sequence_db_close", {{sdb, "sequence database"}}));
}

// Copies window_size chains from ichndb on into the window; the result is
// how many it copied.
int standin::body::zrv_sequence_db_chain_get(int ichndb, const struct zrv_sequence_db *sdb,
                                             struct zrv_sequence_db_window *wnd, int window_size,
                                             int *ierr) {
  const char *fn = __func__;
  // The comma expression reports the failure through ierr and makes the function return 0 chains
  // in one statement.
  if (missing(fn, {{sdb, "sequence database"}, {wnd, "window"}})) return status(ierr, true), 0;
  if (window_size < 1) {
    standin::set_error(value_error, "%s: window_size must be positive (got %d)", fn, window_size);
    return status(ierr, true), 0;
  }
  const auto *chains = chains_of(sdb);
  // With no stored chains nchn is 0 and the range test below refuses every index, so chains is not
  // dereferenced while null.
  const int nchn = chains ? std::min<int>(sdb->nchn, static_cast<int>(chains->size())) : 0;
  if (ichndb < 0 || ichndb >= nchn) {
    standin::set_error(index_error, "%s: chain %d out of range for a database of %d chains", fn,
                       ichndb, nchn);
    return status(ierr, true), 0;
  }
  // The window is cut short at the end of the database: with 10 chains, ichndb 8 and window_size
  // 5, n is 2. It is at least 1, as ichndb has been found in range.
  const int n = std::min(window_size, nchn - ichndb);
  std::vector<Chain> copy(chains->begin() + ichndb, chains->begin() + ichndb + n);
  wnd->nchn = n;
  wnd->maxchn = std::max(wnd->maxchn, n);
  // Chain i of the window is chain window_start + i of the database.
  wnd->window_start = ichndb;
  wnd->nres = 0;
  for (const auto &c : copy) wnd->nres += static_cast<gint64>(c.seq.size());
  wnd->maxres = std::max(wnd->maxres, wnd->nres);
  windows()[wnd] = std::move(copy);
  return n;
}

const char *standin::body::zrv_sequence_db_code_get(const struct zrv_sequence_db_window *wnd,
                                                    int indx) {
  // The pointer refers to the window's own copy, and the next zrv_sequence_db_chain_get on the
  // same window replaces that copy. A caller that needs the code for longer has to copy it.
  const Chain *c = window_chain(wnd, indx);
  return c ? c->code.c_str() : nullptr;
}

const char *standin::body::zrv_sequence_db_prottyp_get(const struct zrv_sequence_db_window *wnd,
                                                       int indx) {
  // Null for a bad index, otherwise "structureX" or "sequence", since read_chains sets no other
  // type.
  const Chain *c = window_chain(wnd, indx);
  return c ? c->prottyp.c_str() : nullptr;
}

// Residue indx of window chain seq as its 1-based place among the twenty
// standard letters; 0 for anything else.
int standin::body::zrv_sequence_db_restype_get(const struct zrv_sequence_db_window *wnd, int seq,
                                               int indx) {
  // For a chain "ACDX", index 2 gives 3 and index 3 gives 0. A bad index gives 0 as well, so the
  // result alone does not tell an odd letter from the end of the chain.
  const Chain *c = window_chain(wnd, seq);
  if (!c || indx < 0 || std::size_t(indx) >= c->seq.size()) return 0;
  auto at = residue_letters.find(c->seq[indx]);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

void standin::body::zrv_sequence_db_filter(const struct zrv_sequence_db *sdb,
                                           const struct zrv_libraries *libs,
                                           const float *gap_penalties_1d, float matrix_offset,
                                           const char *rr_file, int seqid_cut, int max_diff_res,
                                           const char *output_grp_file, const char *output_cod_file,
                                           int window_size, int *ierr) {
  const char *fn = __func__;
  // The null checks come first because the range test below reads both elements of
  // gap_penalties_1d.
  if (missing(fn, {{sdb, "sequence database"}, {libs, "libraries record"},
                   {gap_penalties_1d, "gap_penalties_1d"}, {rr_file, "rr_file"},
                   {output_grp_file, "output_grp_file"}, {output_cod_file, "output_cod_file"}}))
    return status(ierr, true);
  // The limits themselves are accepted: seqid_cut may be 0 or 100 and max_diff_res may be 0, but
  // window_size starts at 1.
  if (!finite({gap_penalties_1d[0], gap_penalties_1d[1], matrix_offset}) || seqid_cut < 0 ||
      seqid_cut > 100 || max_diff_res < 0 || window_size < 1) {
    standin::set_error(value_error,
                       "%s: penalties must be finite, seqid_cut within 0 to 100, max_diff_res "
                       "not negative and window_size positive",
                       fn);
    return status(ierr, true);
  }
}

namespace {

// Reads the database file into sdb, as reading and converting both do,
// once every argument they share is given and sound; false with fn's error
// pending.
bool read_database(const char *fn, zrv_sequence_db *sdb, const zrv_libraries *libs,
                   const char *chains_list, const char *file, const char *format, bool clean,
                   const int *minmax) {
  // check_format and check_lengths use their pointers directly, so the null checks must stand
  // before them. The || stops at the first failure, so later checks do not replace its error.
  if (standin::missing(fn, {{sdb, "sequence database"}, {libs, "libraries record"},
                            {chains_list, "chains_list"}, {file, "seq_database_file"},
                            {format, "seq_database_format"}, {minmax, "minmax_db_seq_len"}}) ||
      !check_format(fn, format) || !check_lengths(fn, minmax))
    return false;
  // The file is read in full before sdb is touched; a failure leaves the database with the chains
  // it had.
  auto chains = read_chains(fn, file, format, clean, minmax);
  if (!chains) return false;
  store(sdb, std::move(*chains));
  return true;
}

}  // namespace

void standin::body::zrv_sequence_db_read(struct zrv_sequence_db *sdb,
                                         const struct zrv_libraries *libs, const char *chains_list,
                                         const char *seq_database_file,
                                         const char *seq_database_format, gboolean clean_sequences,
                                         const int *minmax_db_seq_len, int *ierr) {
  // __func__ is passed down so that errors name this entry point and not the shared helper.
  status(ierr, !read_database(__func__, sdb, libs, chains_list, seq_database_file,
                              seq_database_format, clean_sequences, minmax_db_seq_len));
}

void standin::body::zrv_sequence_db_write(struct zrv_sequence_db *sdb,
                                          const struct zrv_libraries *libs, const char *chains_list,
                                          const char *seq_database_file,
                                          const char *seq_database_format, int window_size,
                                          int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{sdb, "sequence database"}, {libs, "libraries record"},
                   {chains_list, "chains_list"}, {seq_database_file, "seq_database_file"},
                   {seq_database_format, "seq_database_format"}}) ||
      !check_format(fn, seq_database_format))
    return status(ierr, true);
  // window_size must be positive here too, although it does not affect the output: write_chains
  // writes all chains in one go.
  if (window_size < 1) {
    standin::set_error(value_error, "%s: window_size must be positive (got %d)", fn, window_size);
    return status(ierr, true);
  }
  status(ierr, !write_chains(fn, sdb, seq_database_file, seq_database_format));
}

void standin::body::zrv_sequence_db_convert(struct zrv_sequence_db *sdb,
                                            const struct zrv_libraries *libs,
                                            const char *chains_list, const char *seq_database_file,
                                            const char *seq_database_format, const char *outfile,
                                            gboolean clean_sequences, const int *minmax_db_seq_len,
                                            int *ierr) {
  const char *fn = __func__;
  // outfile is tested before the read, so a call without it leaves sdb alone. Once the read has
  // succeeded sdb holds the new chains, even if the writing then fails.
  if (missing(fn, {{outfile, "outfile"}}) ||
      !read_database(fn, sdb, libs, chains_list, seq_database_file, seq_database_format,
                     clean_sequences, minmax_db_seq_len))
    return status(ierr, true);
  // The stand-in's own converted form is FASTA.
  status(ierr, !write_chains(fn, sdb, outfile, "FASTA"));
}

void standin::body::zrv_sequence_db_search(const struct zrv_sequence_db *sdb,
                                           struct zrv_alignment *aln, const struct zrv_io_data *io,
                                           struct zrv_libraries *libs, int search_randomizations,
                                           int search_top_list, int, int,
                                           const float *gap_penalties_1d,
                                           const float *signif_cutoff, const char *rr_file,
                                           float matrix_offset, float fast_search_cutoff, gboolean,
                                           const char *search_group_list, const char *search_sort,
                                           const char *output, const char *alignment_features,
                                           const char *seq_database_file, gboolean, gboolean,
                                           int window_size, int *ierr) {
  const char *fn = __func__;
  // signif_cutoff and gap_penalties_1d are both read as arrays of two further down, so a null one
  // has to be caught here.
  if (missing(fn, {{sdb, "sequence database"}, {aln, "alignment"}, {io, "io_data record"},
                   {libs, "libraries record"}, {gap_penalties_1d, "gap_penalties_1d"},
                   {signif_cutoff, "signif_cutoff"}, {rr_file, "rr_file"},
                   {search_group_list, "search_group_list"}, {search_sort, "search_sort"},
                   {output, "output"}, {alignment_features, "alignment_features"},
                   {seq_database_file, "seq_database_file"}}))
    return status(ierr, true);
  if (search_randomizations < 0 || search_top_list < 0 || window_size < 1 ||
      !finite({gap_penalties_1d[0], gap_penalties_1d[1], signif_cutoff[0], signif_cutoff[1],
               matrix_offset, fast_search_cutoff})) {
    standin::set_error(value_error,
                       "%s: counts must not be negative, window_size must be positive and "
                       "cut-offs finite",
                       fn);
    return status(ierr, true);
  }
}

// Profiles

const char *standin::body::zrv_profile_code_get(const struct zrv_profile *prf, int indx) {
  // Null stands for a bad index as well as for a code that is not known; a caller that must tell
  // them apart compares indx with nseq.
  const Entry *e = profile_entry(prf, indx);
  return e && !e->code.empty() ? e->code.c_str() : nullptr;
}

void standin::body::zrv_profile_code_set(struct zrv_profile *prf, int indx, const char *code,
                                         int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {code, "code"}})) return status(ierr, true);
  // prf is not null at this point, so a null entry can only mean that indx lies outside 0 to nseq
  // - 1.
  Entry *e = profile_entry(prf, indx);
  if (!e) {
    standin::set_error(index_error, "%s: sequence %d out of range for a profile of %d sequences",
                       fn, indx, prf->nseq);
    return status(ierr, true);
  }
  // Setting an empty code makes it "not known" again, and the getter then returns null.
  e->code = code;
}

const char *standin::body::zrv_profile_prottyp_get(const struct zrv_profile *prf, int indx) {
  const Entry *e = profile_entry(prf, indx);
  return e && !e->prottyp.empty() ? e->prottyp.c_str() : nullptr;
}

// No status to report through: a bad index changes nothing.
void standin::body::zrv_profile_prottyp_set(struct zrv_profile *prf, int indx,
                                            const char *prottyp) {
  // A null prottyp is ignored too, while an empty one clears the type.
  if (Entry *e = profile_entry(prf, indx); e && prottyp) e->prottyp = prottyp;
}

void standin::body::zrv_profile_build(struct zrv_profile *prf, const struct zrv_sequence_db *sdb,
                                      const struct zrv_libraries *libs,
                                      const float *gap_penalties_1d, float matrix_offset,
                                      const char *rr_file, int n_prof_iterations,
                                      float max_aln_evalue, float matrix_scaling_factor, gboolean,
                                      gboolean, const char *, gboolean, gboolean,
                                      const char *pssm_weights_type, gboolean write_pssm,
                                      const char *pssm_file, int window_size, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {sdb, "sequence database"}, {libs, "libraries record"},
                   {gap_penalties_1d, "gap_penalties_1d"}, {rr_file, "rr_file"},
                   {pssm_weights_type, "pssm_weights_type"}}))
    return status(ierr, true);
  // pssm_file is not in the list above because it may be null as long as write_pssm is not set.
  if (write_pssm && !pssm_file) {
    standin::set_error(value_error, "%s: write_pssm needs a pssm_file", fn);
    return status(ierr, true);
  }
  if (n_prof_iterations < 1 || window_size < 1 ||
      !finite({gap_penalties_1d[0], gap_penalties_1d[1], matrix_offset, max_aln_evalue,
               matrix_scaling_factor})) {
    standin::set_error(value_error,
                       "%s: n_prof_iterations and window_size must be positive and the "
                       "numbers finite",
                       fn);
    return status(ierr, true);
  }
  // All checks have passed by now, so a refused call keeps the settings of the one before. The
  // penalties are copied by value and do not depend on the caller's array afterwards.
  prf->matrix_offset = matrix_offset;
  prf->n_prof_iterations = n_prof_iterations;
  prf->gap_penalties_1d[0] = gap_penalties_1d[0];
  prf->gap_penalties_1d[1] = gap_penalties_1d[1];
  replace(prf->rr_file, rr_file);
}

void standin::body::zrv_profile_scan(struct zrv_profile *prf, const struct zrv_pssmdbobj *pssmdb,
                                     const struct zrv_libraries *libs,
                                     const char *profile_list_file, float matrix_offset,
                                     const char *profile_format, const char *rr_file,
                                     const float *gap_penalties_1d, float matrix_scaling_factor,
                                     float max_aln_evalue, const char *, gboolean, gboolean,
                                     gboolean, const char *, const char *pssm_weights_type,
                                     gboolean write_summary, const char *summary_file,
                                     float ccmatrix_offset, const char *score_type, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {pssmdb, "PSSM database"}, {libs, "libraries record"},
                   {profile_list_file, "profile_list_file"}, {profile_format, "profile_format"},
                   {rr_file, "rr_file"}, {gap_penalties_1d, "gap_penalties_1d"},
                   {pssm_weights_type, "pssm_weights_type"}, {score_type, "score_type"}}))
    return status(ierr, true);
  // As with pssm_file in zrv_profile_build, the file name is required only when the flag asks for
  // it.
  if (write_summary && !summary_file) {
    standin::set_error(value_error, "%s: write_summary needs a summary_file", fn);
    return status(ierr, true);
  }
  if (!finite({matrix_offset, gap_penalties_1d[0], gap_penalties_1d[1], matrix_scaling_factor,
               max_aln_evalue, ccmatrix_offset})) {
    standin::set_error(value_error, "%s: the numbers must be finite", fn);
    return status(ierr, true);
  }
}

void standin::body::zrv_profile_read_text(struct zrv_profile *prf, const struct zrv_libraries *libs,
                                          struct zrv_file *fh, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {libs, "libraries record"}, {fh, "file"}}))
    return status(ierr, true);
  std::vector<std::string> lines;
  // All lines are collected before parsing, because load_profile compares their number with the
  // count on the second line. Text after the last sequence therefore fails the read.
  if (!standin::files::read_lines(fn, fh, lines)) return status(ierr, true);
  status(ierr, !load_profile(fn, prf, lines));
}

void standin::body::zrv_profile_read_binary(struct zrv_profile *prf,
                                            const struct zrv_libraries *libs, const char *file,
                                            int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {libs, "libraries record"}, {file, "file name"}}))
    return status(ierr, true);
  // Binary mode only turns off newline translation; the contents are the lines that profile_lines
  // makes, as in the text form. A carriage return left at the end of a line does not matter, since
  // load_profile strips the first line and splits the others at white space.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    standin::set_error(io_error, "File '%s' not found", file);
    return status(ierr, true);
  }
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (!load_profile(fn, prf, lines)) return status(ierr, true);
  // Recorded after a successful load, so that after a failed one the old name still stands with
  // the old entries.
  replace(prf->filename, file);
}

void standin::body::zrv_profile_write_text(const struct zrv_profile *prf,
                                           const struct zrv_libraries *libs, struct zrv_file *fh,
                                           int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {libs, "libraries record"}, {fh, "file"}}))
    return status(ierr, true);
  // Stops at the first line that fails; the ones before it have already been handed to the file.
  for (const auto &l : profile_lines(prf))
    if (!standin::files::write(fn, fh, l + "\n")) return status(ierr, true);
}

void standin::body::zrv_profile_write_binary(const struct zrv_profile *prf,
                                             const struct zrv_libraries *libs, const char *file,
                                             int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{prf, "profile"}, {libs, "libraries record"}, {file, "file name"}}))
    return status(ierr, true);
  std::ofstream out(file, std::ios::binary);
  for (const auto &l : profile_lines(prf)) out << l << '\n';
  out.close();
  // This one test covers opening, writing and closing: a stream that did not open ignores the
  // output above and is still in its failed state here.
  if (!out) {
    standin::set_error(io_error, "%s: cannot write file '%s'", fn, file);
    return status(ierr, true);
  }
}

// One profile sequence per alignment sequence, codes unknown.
void standin::body::zrv_profile_from_aln(const struct zrv_alignment *aln, struct zrv_profile *prf,
                                         const struct zrv_libraries *libs, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{aln, "alignment"}, {prf, "profile"}, {libs, "libraries record"}}))
    return status(ierr, true);
  // The entry table below is sized from nseq, and a negative count would become a huge size_t.
  if (aln->nseq < 0 || aln->naln < 0) {
    standin::set_error(value_error, "%s: the alignment's counts are negative", fn);
    return status(ierr, true);
  }
  prf->nseq = aln->nseq;
  prf->npos = aln->naln;
  prf->maxseq = std::max(prf->maxseq, prf->nseq);
  prf->maxpos = std::max(prf->maxpos, prf->npos);
  // A fresh table, so that codes from an earlier use of the record do not turn up under the new
  // sequences. An alignment of 3 sequences and 120 positions gives nseq 3, npos 120 and three
  // entries whose getters return null.
  profiles()[prf] = std::vector<Entry>(std::size_t(prf->nseq));
}

// PSSM databases: one profile name a line, '#' starting a comment.
void standin::body::zrv_pssmdbobj_read(struct zrv_pssmdbobj *psm, const char *pssmdb_name,
                                       const char *pssmdb_format, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{psm, "PSSM database"}, {pssmdb_name, "pssmdb_name"},
                   {pssmdb_format, "pssmdb_format"}}))
    return status(ierr, true);
  std::ifstream in(pssmdb_name);
  if (!in) {
    standin::set_error(io_error, "File '%s' not found", pssmdb_name);
    return status(ierr, true);
  }
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    // Stripped before the test, so that an indented '#' still starts a comment and a line of
    // blanks is not counted. The lines "# set", "", "a.prf" and "b.prf # old" count as 2, as a '#'
    // after a name does not matter.
    l = std::string(standin::stripped(l));
    if (!l.empty() && l[0] != '#') ++n;
  }
  // Set once the file has been read, so when it cannot be opened the earlier count stays.
  psm->npssm = n;
}
