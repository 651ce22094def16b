// Alignments in PIR format, read and written.
//
// An entry is a line ">XX;code", a description line of up to ten fields
// separated by colons (type, atom file, first residue, its chain, last
// residue, its chain, name, source, resolution, R factor), and the
// residue codes of its sequence up to a "*", "-" standing for a gap and
// "/" for a chain break (both take a position). Lines starting "C;" are
// comments. A malformed entry fails the read with a FileFormatError naming
// the file and line, and the alignment is left as it was.
#include <charconv>

#include "alignment_data.h"
#include "columns.h"
#include "files.h"
#include "residues.h"
#include "standin.h"
#include "structure.h"
#include "zrv_alignment.h"

namespace {

using enum standin::error_code;
namespace aln_ = standin::alignments;
namespace col = standin::columns;
using standin::residues::Table;

// Residue codes on a line of a written entry.
constexpr std::size_t line_width = 75;

// The order is that of the fields on the description line, since describe fills them by counting
// colons; moving a name here would put values in the wrong field. field_count has to stay last, as
// it is the size of the array.
enum field : int { type, atom_file, first_res, first_chain, last_res, last_chain, name, source,
                   resolution, rfactor, field_count };

// An empty field is -1, "not known".
bool number(std::string_view text, float &value) {
  text = standin::stripped(text);
  // Set before the parse, so that an empty field, or one with no number in it, leaves -1.
  value = -1.0f;
  if (text.empty()) return true;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field has to be the number: "1.90" is accepted, while "1.90A" stops at the A, short
  // of the end, and is refused.
  return ec == std::errc() && p == text.data() + text.size();
}

// One entry as parsed, before it reaches an alignment. row holds an index into types, or -1 where
// there is no residue, and chain_starts holds indices into types too. "AC-/DE*" gives four types,
// the row 0 1 -1 -1 2 3 and chain_starts {2}.
struct PirEntry {
  std::string code;
  std::array<std::string, field_count> fields;
  float resol = -1.0f, rfactr = -1.0f;
  std::vector<int> types;        // per residue
  aln_::Row row;                 // per position
  std::vector<int> chain_starts;  // residues that start a chain after the first
};

class Reader {
 public:
  Reader(const char *fn, zrv_file *fh, const zrv_libraries *libs)
      : fn_(fn), fh_(fh), table_(libs) {}

  // A file that runs out between entries is end, the normal finish; one that runs out inside an
  // entry is failed.
  enum class got { entry, end, failed };

  // The next entry; the comments before it are added to `comments`.
  got next(PirEntry &e, std::vector<std::string> &comments) {
    std::string text;
    // These carry the state from line to line: looking for a header, then for the description,
    // then taking residues. pending_break holds a '/' until the next residue, whose index marks
    // the new chain.
    bool in_entry = false, described = false, pending_break = false;
    for (;;) {
      switch (standin::files::read_line(fn_, fh_, text)) {
        case standin::files::line::failed:
          return got::failed;
        case standin::files::line::end:
          if (!in_entry) return got::end;
          return malformed("the file ends before the entry's '*'");
        case standin::files::line::read:
          break;
      }
      ++line_;
      const std::string_view line = standin::stripped(text);
      if (!in_entry) {
        if (line.empty()) continue;
        // Comments are looked for between entries only; after a header the same text would be
        // taken as a description or as residues.
        if (line.substr(0, 2) == "C;") {
          comments.emplace_back(standin::stripped(line.substr(2)));
          continue;
        }
        if (line[0] != '>' || line.size() < 4 || line[3] != ';')
          return malformed("text outside an entry (an entry starts with '>XX;code')");
        // A full reset, because zrv_alignment_read passes the same PirEntry again and may have
        // moved its contents away. Without it the residues of a skipped entry would run on into
        // the next one.
        e = PirEntry{};
        e.code = standin::stripped(line.substr(4));
        in_entry = true;
        continue;
      }
      if (!described) {
        if (line.empty()) continue;
        // A missing description line shows up as the next header or as sequence text, which has no
        // colon.
        if (line[0] == '>' || line.find(':') == std::string_view::npos)
          return malformed("an entry without its description line");
        if (!describe(e, line)) return got::failed;
        described = true;
        continue;
      }
      if (!line.empty() && line[0] == '>') return malformed("an entry not ended by '*'");
      for (char c : line) {
        if (c == ' ' || c == '\t') continue;
        // The entry ends here even in mid-line; the rest of that line is dropped.
        if (c == '*') return got::entry;
        if (c == '-' || c == '/') {
          e.row.push_back(-1);
          // Gaps after a '/' do not cancel the break: "AC/--DE" still starts a chain at residue 2.
          pending_break = pending_break || c == '/';
          continue;
        }
        const int restyp = table_.from_code(std::string_view(&c, 1));
        if (!restyp) return malformed(std::string("unknown residue code '") + c + "'");
        // A '/' before the first residue is dropped here, since chain_starts lists later chains
        // only. One just before the '*' has no effect either, as no residue follows to take it up.
        if (pending_break && !e.types.empty()) e.chain_starts.push_back(int(e.types.size()));
        pending_break = false;
        // The index is taken before types grows, so these two lines must keep their order; the
        // first residue gets 0.
        e.row.push_back(int(e.types.size()));
        e.types.push_back(restyp);
      }
    }
  }

 private:
  bool describe(PirEntry &e, std::string_view line) {
    // Fields that are not given stay empty, and text after the tenth is ignored.
    // "structureX:1abc:1:A" fills type to first_chain, and both the resolution and the R factor
    // come out as -1.
    for (int f = 0; f < field_count && !line.empty(); ++f) {
      const std::size_t colon = line.find(':');
      e.fields[std::size_t(f)] = standin::stripped(line.substr(0, colon));
      line = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    }
    if (!number(e.fields[resolution], e.resol) || !number(e.fields[rfactor], e.rfactr)) {
      // Called for the error it sets; next turns the false below into got::failed.
      malformed("a resolution or R factor that is not a number");
      return false;
    }
    return true;
  }

  got malformed(const std::string &what) const {
    standin::set_error(format_error, "%s: %s, line %d: %s", fn_,
                       standin::files::name(fh_), line_, what.c_str());
    return got::failed;
  }

  const char *fn_;
  zrv_file *fh_;
  Table table_;
  int line_ = 0;
};

char first_char(const std::string &s) { return s.empty() ? ' ' : s[0]; }

// The field is five characters padded with blanks, with no terminating null, so it must be read by
// its size: "12" is stored as "12" and three blanks, "123456" as "12345".
void set_range(char (&to)[5], const std::string &from) {
  std::memset(to, ' ', sizeof to);
  std::memcpy(to, from.data(), std::min(from.size(), sizeof to));
}

// Fills the records of a new sequence from an entry; its row is the
// entry's.
bool add(zrv_alignment &aln, const PirEntry &e, const char *file_given, aln_::Rows &rows) {
  auto rec = aln_::add_entry(aln);
  if (!rec) return false;
  zrv_sequence &seq = *rec->seq;
  // The first chain has no mark in chain_starts, so its 0 is put in here, and each later start
  // also closes the chain before it. Six residues with chain_starts {2, 4} give first {0, 2, 4}
  // and last {1, 3, 5}.
  std::vector<int> first = {0}, last;
  for (int r : e.chain_starts) {
    last.push_back(r - 1);
    first.push_back(r);
  }
  last.push_back(int(e.types.size()) - 1);
  // An entry without residues has no chains; otherwise it would get one running from 0 to -1.
  if (e.types.empty()) first.clear(), last.clear();
  // The description names just the first and last chains, so those between them keep a blank. With
  // a single chain, its name is taken from first_chain.
  std::string segids(first.size(), ' ');
  if (!segids.empty()) {
    segids.front() = first_char(e.fields[first_chain]);
    if (segids.size() > 1) segids.back() = first_char(e.fields[last_chain]);
  }
  if (!col::assign(seq.irestyp, e.types) || !col::assign(seq.iress1, first) ||
      !col::assign(seq.iress2, last) ||
      !col::assign_text(seq.segid, standin::structure::segid_width, segids))
    return false;
  seq.nres = seq.maxres = int(e.types.size());
  seq.nseg = seq.maxseg = int(first.size());
  seq.resol = e.resol;
  seq.rfactr = e.rfactr;
  seq.prottyp = standin::dup(e.fields[type]);
  seq.name = standin::dup(e.fields[name]);
  seq.source = standin::dup(e.fields[source]);
  set_range(seq.rng[0], e.fields[first_res]);
  set_range(seq.rng[1], e.fields[last_res]);
  seq.chnrng[0][0] = first_char(e.fields[first_chain]);
  seq.chnrng[1][0] = first_char(e.fields[last_chain]);
  rec->alnseq->codes = standin::dup(e.code);
  rec->alnseq->atom_files = standin::dup(file_given ? file_given : e.fields[atom_file].c_str());
  rows.push_back(e.row);
  return true;
}

// Replaces the alignment's sequences and comments by what was read.
bool replace(const char *fn, zrv_alignment &aln, const std::vector<PirEntry> &entries,
             const std::vector<std::string> &files, const std::vector<std::string> &comments,
             bool remove_gaps) {
  // The old contents are gone from here on, so callers parse and check all their input first. A
  // failure below leaves an empty alignment, not the earlier one.
  aln_::clear(aln);
  aln_::Rows rows;
  bool ok = aln_::set_comments(aln, comments);
  // files is either empty or as long as entries, which zrv_alignment_read checks, so files[k] is
  // in range.
  for (std::size_t k = 0; ok && k < entries.size(); ++k)
    ok = add(aln, entries[k], files.empty() ? nullptr : files[k].c_str(), rows);
  // A '/' position is -1 in the row like a gap, but its break is not lost with the column, as add
  // has already taken it from chain_starts.
  if (remove_gaps) aln_::remove_gap_columns(rows);
  if (ok && aln_::store(aln, std::move(rows))) return true;
  aln_::clear(aln);
  standin::set_error(memory_error, "%s: no memory for the alignment", fn);
  return false;
}

// The entries of a fixed-width block, unpadded.
std::vector<std::string> block(const char *text, int width, int count) {
  // A null text or a width of zero or less gives an empty list, which the caller takes as "not
  // given".
  std::vector<std::string> all;
  for (int i = 0; text && width > 0 && i < count; ++i)
    all.emplace_back(col::trimmed(std::string_view(text + std::size_t(i) * std::size_t(width),
                                                   std::size_t(width))));
  return all;
}

// Writing

std::string description(const zrv_sequence &seq, const zrv_alnsequence &a) {
  auto text = [](const char *s) { return std::string(s ? s : ""); };
  auto range = [](const char (&r)[5]) { return std::string(col::trimmed(std::string_view(r, 5))); };
  auto chain = [](const char (&c)[1]) { return std::string(col::trimmed(std::string_view(c, 1))); };
  char numbers[64];
  // A value that is not known is written as -1.00, which the reader takes back as -1.
  std::snprintf(numbers, sizeof numbers, "%.2f:%.2f", double(seq.resol), double(seq.rfactr));
  return text(seq.prottyp ? seq.prottyp : "sequence") + ":" + text(a.atom_files) + ":" +
         range(seq.rng[0]) + ":" + chain(seq.chnrng[0]) + ":" + range(seq.rng[1]) + ":" +
         chain(seq.chnrng[1]) + ":" + text(seq.name) + ":" + text(seq.source) + ":" + numbers;
}

// Each sequence's text: its code at each position, '-' for a gap, and '/'
// at the gap just before each chain after the first. Where a chain follows
// another without a gap between them, a position is added to every
// sequence there.
std::vector<std::string> texts(const zrv_alignment &aln, const Table &table) {
  const aln_::Rows rows = aln_::rows(aln);
  std::size_t naln = 0;
  for (const auto &row : rows) naln = std::max(naln, row.size());
  // breaks marks a gap to be shown as '/', added a '/' in a new position before p, and insert that
  // some sequence needs that position. The last two have an extra element because the output loop
  // also looks at naln.
  std::vector<std::vector<bool>> breaks(rows.size(), std::vector<bool>(naln, false));
  std::vector<std::vector<bool>> added(rows.size(), std::vector<bool>(naln + 1, false));
  std::vector<bool> insert(naln + 1, false);
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const zrv_sequence &seq = *aln_::entry(aln, int(s)).seq;
    auto first = col::view<const int>(seq.iress1);
    // The reverse of the row, from residue to position. A residue the row does not hold stays -1,
    // and a chain starting there gets no '/'.
    std::vector<int> pos_of(std::size_t(std::max(seq.nres, 0)), -1);
    for (std::size_t p = 0; p < rows[s].size(); ++p)
      if (rows[s][p] >= 0 && rows[s][p] < int(pos_of.size()))
        pos_of[std::size_t(rows[s][p])] = int(p);
    for (int k = 1; k < std::min(seq.nseg, int(first.size())); ++k) {
      const int r = first[std::size_t(k)];
      if (r <= 0 || r >= int(pos_of.size())) continue;
      const int p = pos_of[std::size_t(r)];
      // A gap before the chain can carry the '/' without widening anything: residues ACDE in the
      // row 0 1 -1 2 3, with a chain at 2, give "AC/DE". The row 0 1 2 3 has no gap to use, so a
      // position is added before 2 and a single-chain neighbour becomes "AC-DE".
      if (p > 0 && rows[s][std::size_t(p) - 1] < 0) {
        breaks[s][std::size_t(p) - 1] = true;
      } else if (p >= 0) {
        insert[std::size_t(p)] = true;
        added[s][std::size_t(p)] = true;
      }
    }
  }
  std::vector<std::string> out(rows.size());
  for (std::size_t s = 0; s < rows.size(); ++s) {
    const auto types = aln_::residue_types(aln, int(s));
    for (std::size_t p = 0; p <= naln; ++p) {
      if (insert[p]) out[s].push_back(added[s][p] ? '/' : '-');
      if (p == naln) break;
      // Rows shorter than the longest are filled up with gaps, so that all texts come out equally
      // long.
      const int r = p < rows[s].size() ? rows[s][p] : -1;
      if (r < 0) {
        out[s].push_back(breaks[s][p] ? '/' : '-');
        continue;
      }
      const std::string_view code = table.code(r < int(types.size()) ? types[std::size_t(r)] : 0);
      out[s].push_back(code.empty() ? 'X' : code[0]);
    }
  }
  return out;
}

}  // namespace

// align_codes names the entries to read (all of them when empty or "all"),
// atom_files replaces their atom files, one for each entry read.
void standin::body::zrv_alignment_read(struct zrv_alignment *aln, const struct zrv_io_data *,
                                       const struct zrv_libraries *libs, const char *align_codes,
                                       int align_codes_width, int align_codes_len,
                                       const char *atom_files, int atom_files_width,
                                       int atom_files_len, struct zrv_file *fh,
                                       gboolean remove_gaps, const char *alignment_format,
                                       int *out_n, gboolean, int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{aln, "alignment"}, {fh, "file"}}) ||
      !only_format(fn, "alignment", alignment_format, "PIR"))
    return status(ierr, true);
  std::vector<std::string> codes = block(align_codes, align_codes_width, align_codes_len);
  const std::vector<std::string> files = block(atom_files, atom_files_width, atom_files_len);
  // A lone "all" becomes the empty list, the same as giving no names; among several names it is
  // looked up as an entry's code.
  if (codes.size() == 1 && same_word(codes[0].c_str(), "all")) codes.clear();
  Reader reader(fn, fh, libs);
  std::vector<PirEntry> entries;
  std::vector<std::string> comments;
  // The file is read to its end even when every wanted entry has been found, so a malformed entry
  // nobody asked for still fails the read.
  for (PirEntry e;;) {
    const auto got = reader.next(e, comments);
    if (got == Reader::got::failed) return status(ierr, true);
    if (got == Reader::got::end) break;
    if (codes.empty() || std::find(codes.begin(), codes.end(), e.code) != codes.end())
      entries.push_back(std::move(e));
  }
  // A name given twice is satisfied by one entry, and entries sharing a wanted code are all taken.
  for (const std::string &code : codes)
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const PirEntry &e) { return e.code == code; })) {
      set_error(index_error, "%s: no entry '%s' in file '%s'", fn, code.c_str(),
                standin::files::name(fh));
      return status(ierr, true);
    }
  // files[k] goes to entries[k], and entries stand in the order of the file, not in that of
  // align_codes.
  if (!files.empty() && files.size() != entries.size()) {
    set_error(value_error, "%s: %zu atom files given for %zu entries", fn, files.size(),
              entries.size());
    return status(ierr, true);
  }
  if (!replace(fn, *aln, entries, files, comments, remove_gaps)) return status(ierr, true);
  if (out_n) *out_n = aln->nseq;
}

// The alignment becomes the file's next entry alone; at the end of the
// file it is emptied and the count is 0.
void standin::body::zrv_alignment_read_one(struct zrv_alignment *aln, struct zrv_file *fh,
                                           const struct zrv_io_data *,
                                           const struct zrv_libraries *libs, gboolean remove_gaps,
                                           const char *alignment_format, gboolean, int *out_n,
                                           int *ierr) {
  const char *fn = __func__;
  if (out_n) *out_n = 0;
  if (missing(fn, {{aln, "alignment"}, {fh, "file"}}) ||
      !only_format(fn, "alignment", alignment_format, "PIR"))
    return status(ierr, true);
  Reader reader(fn, fh, libs);
  std::vector<PirEntry> entries(1);
  std::vector<std::string> comments;
  const auto got = reader.next(entries[0], comments);
  if (got == Reader::got::failed) return status(ierr, true);
  // replace still runs without an entry, so the old sequences go and comments found after the last
  // entry are stored.
  if (got == Reader::got::end) entries.clear();
  if (!replace(fn, *aln, entries, {}, comments, remove_gaps)) return status(ierr, true);
  if (out_n) *out_n = aln->nseq;
}

void standin::body::zrv_alignment_write(struct zrv_alignment *aln, const struct zrv_libraries *libs,
                                        struct zrv_file *fh, const char *alignment_format,
                                        const char *, int, gboolean, int *ierr) {
  const char *fn = __func__;
  if (missing(fn, {{aln, "alignment"}, {fh, "file"}}) ||
      !only_format(fn, "alignment", alignment_format, "PIR"))
    return status(ierr, true);
  std::string out;
  for (const std::string &c : aln_::comments(*aln)) out += "C; " + c + "\n";
  if (!out.empty()) out += "\n";
  // All texts are made together before any is written, because a chain break in one sequence can
  // widen the others.
  const auto seqs = texts(*aln, Table(libs));
  for (int s = 0; s < aln->nseq; ++s) {
    const auto e = aln_::entry(*aln, s);
    out += ">P1;" + std::string(e.alnseq->codes ? e.alnseq->codes : "") + "\n";
    out += description(*e.seq, *e.alnseq) + "\n";
    const std::string &text = seqs[std::size_t(s)];
    for (std::size_t at = 0; at < text.size(); at += line_width) {
      out.append(text, at, line_width);
      // No line break after the last piece, so the '*' ends the same line: 150 codes give two
      // lines of 75, the second followed by '*'.
      if (at + line_width < text.size()) out += "\n";
    }
    out += "*\n\n";
  }
  if (!standin::files::write(fn, fh, out)) status(ierr, true);
}
