// Models in PDB format: ATOM and HETATM records read into a model's
// coordinates and sequence, and written back.
//
// Reading keeps the first model of a file (it stops at ENDMDL or END), the
// first of an atom's alternate locations, residues told apart by their
// number, insertion code and name, and a new segment for each new chain and
// after each TER. HETATM records are read with the io switch `hetatm`,
// water with `water`, hydrogens with `hydrogen`; NULL io reads ATOM
// records without hydrogens. Residue names come from the libraries record
// (the built-in table without one), which learns the names it lacks.
// HEADER, TITLE, COMPND, SOURCE, KEYWDS, EXPDTA and AUTHOR lines go to the
// model's header, REMARK lines to its remark, and both are written back as
// they were. A malformed record fails the
// read with a FileFormatError naming the file and line, and the model is
// left as it was.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "columns.h"
#include "files.h"
#include "residues.h"
#include "standin.h"
#include "structure.h"
#include "zrv_model.h"

namespace {

using enum standin::error_code;
namespace col = standin::columns;
namespace st = standin::structure;
namespace res = standin::residues;

constexpr const char *read_fn = "zrv_model_read";
constexpr const char *write_fn = "zrv_model_write";

// Writes leave for the file in pieces of about this size.
constexpr std::size_t flush_size = 1 << 16;

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return col::trimmed(s);
}

// Columns from..to (1-based, inclusive) of a record, as far as it has them.
std::string_view field(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < from) return {};
  return line.substr(from - 1, to - from + 1);
}

template <class T> bool number(std::string_view text, T &value) {
  text = trim(text);
  if (text.empty()) return false;
  const char *end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end;
}

bool record_is(std::string_view line, std::string_view name) {
  return col::trimmed(line.substr(0, 6)) == name;
}

// The element of an atom whose record leaves it out, from the atom name's
// columns: a leading blank or digit means a one-letter element; a
// four-character name starting with H is a hydrogen.
std::string_view element_from_name(std::string_view raw) {
  if (raw.size() < 2) return trim(raw);
  if (raw[0] == ' ' || (raw[0] >= '0' && raw[0] <= '9')) return raw.substr(1, 1);
  if (raw[0] == 'H' && trim(raw).size() == 4) return "H";
  return trim(raw.substr(0, 2));
}

// One end of a segment to read, "RESIDUE:CHAIN": RESIDUE a residue number
// (with insertion code), or FIRST or LAST (also when empty); CHAIN a chain,
// or any chain when "@" or empty.
struct Bound {
  std::string residue, chain;
  bool any_chain() const { return chain.empty() || chain == "@"; }
  bool first() const { return residue.empty() || residue == "FIRST"; }
  bool last() const { return residue.empty() || residue == "LAST"; }
  std::string text() const { return residue + ":" + chain; }
};

Bound bound(std::string_view text) {
  text = trim(text);
  const std::size_t colon = text.find(':');
  Bound b;
  b.residue = trim(text.substr(0, colon));
  if (colon != std::string_view::npos) b.chain = trim(text.substr(colon + 1));
  return b;
}

// What a read found, kept apart from the model until the read succeeds.
struct Parsed {
  // per atom
  std::vector<int> residue;
  std::vector<float> x, y, z, occ, biso;
  std::string names, elements, resnums;  // fixed widths, blank padded
  // per residue
  std::vector<int> restyp, first_atom, segment;
  // Residue names the table does not know, with whether a HETATM record
  // named them first: their types, to be added, stand as -(k+1).
  std::vector<std::pair<std::string, bool>> pending;
  // per segment
  std::vector<char> chains;
  std::string header, remark;
  float resolution = -1.0f;
};

void append_padded(std::string &to, std::string_view text, std::size_t width) {
  text = text.substr(0, std::min(text.size(), width));
  to.append(text);
  to.append(width - text.size(), ' ');
}

std::string_view padded_entry(const std::string &flat, std::size_t width, std::size_t i) {
  return col::trimmed(std::string_view(flat).substr(i * width, width));
}

// A reader of one file's records.
class Reader {
 public:
  Reader(zrv_file *fh, const zrv_io_data *io, const zrv_libraries *libs)
      : fh_(fh), table_(libs) {
    if (io) {
      hetatm_ = io->hetatm;
      water_ = io->water;
      hydrogen_ = io->hydrogen;
    }
  }

  // False with the error pending. The file is read whole, then its lines.
  bool read(Parsed &p) {
    std::string all;
    if (!standin::files::read_rest(read_fn, fh_, all)) return false;
    for (std::string_view rest = all; !rest.empty();) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      ++line_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (record_is(line, "ATOM") || record_is(line, "HETATM")) {
        if (!atom(p, line)) return false;
      } else if (record_is(line, "TER")) {
        new_segment_ = true;
      } else if (record_is(line, "ENDMDL") || record_is(line, "END")) {
        return true;
      } else if (record_is(line, "REMARK")) {
        p.remark.append(line).push_back('\n');
        resolution(p, line);
      } else if (header_record(line)) {
        p.header.append(line).push_back('\n');
      }
    }
    return true;
  }

  // Always false, with the error pending.
  bool malformed(const char *what) const {
    standin::set_error(format_error, "%s: %s, line %d: %s", read_fn,
                       standin::files::name(fh_), line_, what);
    return false;
  }

 private:
  static bool header_record(std::string_view line) {
    for (std::string_view r : {"HEADER", "TITLE", "COMPND", "SOURCE", "KEYWDS", "EXPDTA", "AUTHOR"})
      if (record_is(line, r)) return true;
    return false;
  }

  static void resolution(Parsed &p, std::string_view line) {
    constexpr std::string_view tag = "REMARK   2 RESOLUTION.";
    if (line.substr(0, tag.size()) != tag) return;
    std::string_view rest = trim(line.substr(tag.size()));
    float value;
    if (number(rest.substr(0, rest.find(' ')), value)) p.resolution = value;
  }

  bool atom(Parsed &p, std::string_view line) {
    if (line.size() < 54) return malformed("an atom record ends before its coordinates");
    const bool het = line[0] == 'H';
    const std::string_view raw_name = field(line, 13, 16), resname = trim(field(line, 18, 20));
    const std::string_view name = trim(raw_name);
    const char alt = line[16], chain = line[21], icode = line[26];
    std::string_view element = trim(field(line, 77, 78));
    if (element.empty()) element = element_from_name(raw_name);
    int resseq;
    float x, y, z, occ = 1.0f, biso = 0.0f;
    if (name.empty()) return malformed("an atom record without an atom name");
    if (!number(field(line, 23, 26), resseq)) return malformed("bad residue number");
    if (!number(field(line, 31, 38), x) || !number(field(line, 39, 46), y) ||
        !number(field(line, 47, 54), z))
      return malformed("bad coordinates");
    const std::string_view occ_text = field(line, 55, 60), biso_text = field(line, 61, 66);
    if ((!trim(occ_text).empty() && !number(occ_text, occ)) ||
        (!trim(biso_text).empty() && !number(biso_text, biso)))
      return malformed("bad occupancy or temperature factor");

    // The type is looked up once for each run of records of one name.
    if (resname != looked_up_) {
      looked_up_.assign(resname);
      known_ = res::known_type(table_, resname);
    }
    const int known = known_;
    if (known == res::water ? !water_ : het && !hetatm_) return true;
    if ((element == "H" || element == "D") && !hydrogen_) return true;

    const bool same_residue = !p.restyp.empty() && !new_segment_ && chain == last_chain_ &&
                              resseq == last_resseq_ && icode == last_icode_ &&
                              resname == last_resname_;
    if (same_residue) {
      // Only the first of an atom's alternate locations is kept.
      if (alt != ' ' && has_atom(p, name)) return true;
    } else {
      start_residue(p, known, het, resname, chain, resseq, icode);
    }
    p.residue.push_back(int(p.restyp.size()) - 1);
    p.x.push_back(x);
    p.y.push_back(y);
    p.z.push_back(z);
    p.occ.push_back(occ);
    p.biso.push_back(biso);
    append_padded(p.names, name, st::atom_name_width);
    append_padded(p.elements, element, st::element_width);
    p.resnums.append(resnum_);
    return true;
  }

  bool has_atom(const Parsed &p, std::string_view name) const {
    for (std::size_t i = std::size_t(p.first_atom.back()); i < p.residue.size(); ++i)
      if (padded_entry(p.names, st::atom_name_width, i) == name) return true;
    return false;
  }

  void start_residue(Parsed &p, int known, bool het, std::string_view resname, char chain,
                     int resseq, char icode) {
    if (p.chains.empty() || new_segment_ || chain != last_chain_) p.chains.push_back(chain);
    new_segment_ = false;
    int restyp = known;
    if (!restyp) {
      auto it = std::find_if(p.pending.begin(), p.pending.end(),
                             [&](const auto &entry) { return entry.first == resname; });
      if (it == p.pending.end()) it = p.pending.insert(it, {std::string(resname), het});
      restyp = -int(it - p.pending.begin()) - 1;
    }
    p.restyp.push_back(restyp);
    p.first_atom.push_back(int(p.residue.size()));
    p.segment.push_back(int(p.chains.size()) - 1);
    last_chain_ = chain;
    last_resseq_ = resseq;
    last_icode_ = icode;
    last_resname_.assign(resname);
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%d", resseq);
    if (icode != ' ') buf[n++] = icode;
    resnum_.clear();
    append_padded(resnum_, std::string_view(buf, std::size_t(n)), st::resnum_width);
  }

  zrv_file *fh_;
  res::Table table_;
  bool hetatm_ = false, water_ = false, hydrogen_ = false;
  int line_ = 0;
  bool new_segment_ = false;
  char last_chain_ = 0, last_icode_ = 0;
  int last_resseq_ = 0;
  std::string last_resname_, resnum_;
  std::string looked_up_;
  int known_ = 0;
};

// The residues [first, last] that the bounds name; false with the error
// pending when one is not there.
bool residue_range(const Parsed &p, const Bound &from, const Bound &to, zrv_file *fh,
                   int &first, int &last) {
  const int n = int(p.restyp.size());
  auto matches = [&](int r, const Bound &b, bool at_end) {
    if (!b.any_chain() && std::string_view(&p.chains[std::size_t(p.segment[std::size_t(r)])], 1) !=
                              b.chain)
      return false;
    if (at_end ? b.last() : b.first()) return true;
    return padded_entry(p.resnums, st::resnum_width, std::size_t(p.first_atom[std::size_t(r)])) ==
           b.residue;
  };
  first = -1;
  for (int r = 0; r < n && first < 0; ++r)
    if (matches(r, from, false)) first = r;
  last = -1;
  if (first >= 0) {
    for (int r = first; r < n; ++r) {
      if (!matches(r, to, true)) continue;
      last = r;
      if (!to.last()) break;
    }
  }
  if (first >= 0 && last >= 0) return true;
  standin::set_error(index_error, "%s: residue '%s' of the segment to read is not in file '%s'",
                     read_fn, (first < 0 ? from : to).text().c_str(),
                     standin::files::name(fh));
  return false;
}

// Replaces what the model holds by residues [first, last] of what was read;
// residue names the table does not know become new types of the libraries
// record, or unknown residues without one.
bool store(zrv_model &mdl, zrv_libraries *libs, Parsed &p, int first, int last) {
  std::vector<int> added;
  for (const auto &[name, het] : p.pending) {
    const int restyp = libs ? res::add_type(*libs, name, het) : 0;
    added.push_back(restyp ? restyp : res::unknown);
  }
  const std::size_t a0 = std::size_t(p.first_atom[std::size_t(first)]);
  const std::size_t a1 = std::size_t(last) + 1 < p.first_atom.size()
                             ? std::size_t(p.first_atom[std::size_t(last) + 1])
                             : p.residue.size();
  const int natm = int(a1 - a0), nres = last - first + 1;
  std::vector<int> iresatm(std::size_t(natm), 0), iatmr1(std::size_t(nres), 0),
      irestyp(std::size_t(nres), 0);
  std::vector<int> iress1, iress2;
  std::string segids;
  for (int r = first; r <= last; ++r) {
    const int k = r - first, t = p.restyp[std::size_t(r)];
    irestyp[std::size_t(k)] = t < 0 ? added[std::size_t(-t - 1)] : t;
    iatmr1[std::size_t(k)] = p.first_atom[std::size_t(r)] - int(a0);
    if (r == first || p.segment[std::size_t(r)] != p.segment[std::size_t(r) - 1]) {
      if (!iress2.empty()) iress2.back() = k - 1;
      iress1.push_back(k);
      iress2.push_back(k);
      segids.push_back(p.chains[std::size_t(p.segment[std::size_t(r)])]);
    }
  }
  iress2.back() = nres - 1;
  for (std::size_t i = a0; i < a1; ++i) iresatm[i - a0] = p.residue[i] - first;
  auto part = [&](const std::vector<float> &v) {
    return std::span<const float>(v).subspan(a0, a1 - a0);
  };
  auto text = [&](const std::string &flat, std::size_t width) {
    return std::string_view(flat).substr(a0 * width, (a1 - a0) * width);
  };
  zrv_coordinates &cd = mdl.cd;
  zrv_sequence &seq = mdl.seq;
  const std::vector<float> zeros(std::size_t(natm), 0.0f);
  bool ok = col::assign(cd.iresatm, iresatm) && col::assign(cd.iatmr1, iatmr1) &&
            col::assign(cd.x, part(p.x)) && col::assign(cd.y, part(p.y)) &&
            col::assign(cd.z, part(p.z)) && col::assign(cd.occ, part(p.occ)) &&
            col::assign(cd.biso, part(p.biso)) && col::assign(cd.atmacc, zeros) &&
            col::assign_text(cd.atmnam, st::atom_name_width, text(p.names, st::atom_name_width)) &&
            col::assign_text(cd.element, st::element_width, text(p.elements, st::element_width)) &&
            col::assign_text(cd.resnum, st::resnum_width, text(p.resnums, st::resnum_width)) &&
            col::assign(seq.irestyp, irestyp) && col::assign(seq.iress1, iress1) &&
            col::assign(seq.iress2, iress2) && col::assign_text(seq.segid, st::segid_width, segids);
  if (!ok) {
    st::clear(cd);
    st::clear_residues(seq);
    standin::set_error(memory_error, "%s: no memory for %d atoms", read_fn, natm);
    return false;
  }
  cd.natm = cd.maxatm = natm;
  cd.natmp = 0;
  cd.dirty = 1;
  seq.nres = seq.maxres = nres;
  seq.nseg = seq.maxseg = int(iress1.size());
  seq.dirty = 1;
  seq.resol = p.resolution;
  seq.rfactr = -1.0f;
  for (int end = 0; end < 2; ++end) {
    const int r = end ? nres - 1 : 0;
    std::string_view number = col::text(cd.resnum, iatmr1[std::size_t(r)]).value_or("");
    std::memset(seq.rng[end], ' ', sizeof seq.rng[end]);
    std::memcpy(seq.rng[end], number.data(), std::min(number.size(), sizeof seq.rng[end]));
    seq.chnrng[end][0] = st::chain_of(seq, r).empty() ? ' ' : st::chain_of(seq, r)[0];
  }
  g_string_assign(mdl.header, p.header.c_str());
  g_string_assign(mdl.remark, p.remark.c_str());
  return true;
}

// Writing

// A number in `width` columns with as many of `decimals` (at most 3) as
// fit; false when none does.
bool fixed(std::string &out, double value, int width, int decimals) {
  static constexpr double scale[] = {1, 10, 100, 1000};
  if (!std::isfinite(value)) return false;
  for (int d = decimals; d >= 0; --d) {
    const double scaled = std::round(value * scale[d]);
    if (std::abs(scaled) >= 1e15) continue;
    const auto n = static_cast<long long>(scaled);
    unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : n;
    char digits[24];
    int k = 0;
    do {
      digits[k++] = char('0' + u % 10);
      u /= 10;
    } while (u || k <= d);
    const int len = (n < 0) + (k - d) + (d > 0 ? d + 1 : 0);
    if (len > width) continue;
    out.append(std::size_t(width - len), ' ');
    if (n < 0) out.push_back('-');
    for (int i = k - 1; i >= 0; --i) {
      out.push_back(digits[i]);
      if (i == d && d > 0) out.push_back('.');
    }
    return true;
  }
  return false;
}

// Columns 23 to 27: a residue number right-justified, then its insertion
// code.
void residue_number(std::string &out, std::string_view resnum) {
  char icode = ' ';
  if (!resnum.empty() && std::isalpha(static_cast<unsigned char>(resnum.back()))) {
    icode = resnum.back();
    resnum.remove_suffix(1);
  }
  resnum = resnum.substr(0, 4);
  out.append(4 - resnum.size(), ' ').append(resnum).push_back(icode);
}

// Columns 13 to 16: a name of four characters fills them; a shorter one
// starts in column 14, unless its element has two letters that begin it.
void atom_name(std::string &out, std::string_view name, std::string_view element) {
  name = name.substr(0, 4);
  const bool from_13 = name.size() == 4 || (element.size() == 2 && name.substr(0, 2) == element);
  const std::size_t start = out.size();
  if (!from_13) out.push_back(' ');
  out.append(name);
  out.resize(start + 4, ' ');
}

// The model's columns, looked up once for all its atoms.
struct Columns {
  explicit Columns(const zrv_model &mdl)
      : xyz(st::xyz(mdl.cd)),
        residue(col::view<const int>(mdl.cd.iresatm)),
        occ(col::view<const float>(mdl.cd.occ)),
        biso(col::view<const float>(mdl.cd.biso)),
        names(mdl.cd.atmnam),
        elements(mdl.cd.element) {}
  // Atoms the arrays hold whole.
  int size() const { return std::min(xyz.size(), int(residue.size())); }
  st::Xyz xyz;
  std::span<const int> residue;
  std::span<const float> occ, biso;
  col::TextView names, elements;
};

class Writer {
 public:
  Writer(const zrv_model &mdl, const zrv_libraries *libs, zrv_file *fh)
      : mdl_(mdl), cols_(mdl), table_(libs), fh_(fh) {}

  const Columns &columns() const { return cols_; }

  bool text(std::string_view t) {
    while (!t.empty()) {
      const std::size_t nl = t.find('\n');
      out_.append(t.substr(0, nl)).push_back('\n');
      t = nl == std::string_view::npos ? std::string_view{} : t.substr(nl + 1);
    }
    return flush(false);
  }

  // False with the error pending, also for a value too large for its
  // columns.
  bool atom(int i) {
    const auto a = std::size_t(i);
    const std::string_view element = cols_.elements[i];
    residue(cols_.residue[a]);
    ++serial_;
    out_.append(hetatm_ ? "HETATM" : "ATOM  ");
    serial();
    out_.push_back(' ');
    atom_name(out_, cols_.names[i], element);
    out_.push_back(' ');
    out_.append(residue_text_);
    out_.append("   ");
    auto value = [&](std::span<const float> v) { return a < v.size() ? double(v[a]) : 0.0; };
    if (!fixed(out_, cols_.xyz.x[a], 8, 3) || !fixed(out_, cols_.xyz.y[a], 8, 3) ||
        !fixed(out_, cols_.xyz.z[a], 8, 3) || !fixed(out_, value(cols_.occ), 6, 2) ||
        !fixed(out_, value(cols_.biso), 6, 2)) {
      standin::set_error(value_error, "%s: a value of atom %d does not fit the PDB columns",
                         write_fn, i);
      return false;
    }
    out_.append(10, ' ');
    out_.append(2 - std::min<std::size_t>(element.size(), 2), ' ').append(element.substr(0, 2));
    out_.push_back('\n');
    written_ = true;
    return flush(false);
  }

  // TER after the last atom written, if any.
  bool ter() {
    if (!written_) return true;
    ++serial_;
    out_.append("TER   ");
    serial();
    out_.append(6, ' ');
    out_.append(residue_text_);
    if (out_.back() == ' ') out_.pop_back();  // no insertion code
    out_.push_back('\n');
    written_ = false;
    return flush(false);
  }

  bool finish() {
    out_.append("END\n");
    return flush(true);
  }

 private:
  void serial() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5d", serial_ % 100000);
    out_.append(buf, 5);
  }

  // Columns 18 to 27 of residue r's records: its name, chain, number and
  // insertion code.
  void residue(int r) {
    if (r == residue_) return;
    residue_ = r;
    auto types = col::view<const int>(mdl_.seq.irestyp);
    const int restyp = r >= 0 && r < int(types.size()) ? types[std::size_t(r)] : 0;
    hetatm_ = table_.hetatm(restyp);
    std::string_view name = table_.pdbnam(restyp).substr(0, 3);
    if (name.empty()) name = "UNK";
    residue_text_.assign(3 - name.size(), ' ').append(name).push_back(' ');
    const std::string_view chain = st::chain_of(mdl_.seq, r);
    residue_text_.push_back(chain.empty() ? ' ' : chain[0]);
    residue_number(residue_text_, st::resnum_of(mdl_.cd, r).value_or(""));
  }

  bool flush(bool all) {
    if (!all && out_.size() < flush_size) return true;
    const bool ok = standin::files::write(write_fn, fh_, out_);
    out_.clear();
    return ok;
  }

  const zrv_model &mdl_;
  Columns cols_;
  res::Table table_;
  zrv_file *fh_;
  std::string out_, residue_text_;
  int serial_ = 0, residue_ = -1;
  bool hetatm_ = false, written_ = false;
};

}  // namespace

// model_segment holds two entries of model_segment_width characters.
void standin::body::zrv_model_read(struct zrv_model *mdl, const struct zrv_io_data *io,
                                   struct zrv_libraries *libs, struct zrv_file *fh,
                                   const char *model_format, const char *model_segment,
                                   int model_segment_width, int *ierr) {
  if (standin::missing(read_fn, {{mdl, "model"}, {fh, "file"}}) ||
      !standin::only_format(read_fn, "model", model_format, "PDB"))
    return status(ierr, true);
  Bound from, to;
  if (model_segment && model_segment_width > 0) {
    const auto width = std::size_t(model_segment_width);
    from = bound(std::string_view(model_segment, width));
    to = bound(std::string_view(model_segment + width, width));
  }
  Parsed p;
  Reader reader(fh, io, libs);
  if (!reader.read(p)) return status(ierr, true);
  if (p.restyp.empty()) {
    standin::set_error(format_error, "%s: file '%s' holds no atoms to read", read_fn,
                       standin::files::name(fh));
    return status(ierr, true);
  }
  int first, last;
  if (!residue_range(p, from, to, fh, first, last) || !store(*mdl, libs, p, first, last))
    return status(ierr, true);
}

// Writes the atoms of sel1 in the model's order, each once; atoms without
// coordinates only with write_all_atoms.
void standin::body::zrv_model_write(const struct zrv_model *mdl, const struct zrv_libraries *libs,
                                    const int *sel1, int sel1_len, struct zrv_file *fh,
                                    const char *model_format, gboolean no_ter,
                                    gboolean write_all_atoms, const char *extra_data, int *ierr) {
  if (standin::missing(write_fn, {{mdl, "model"}, {fh, "file"}}) ||
      !standin::only_format(write_fn, "model", model_format, "PDB"))
    return status(ierr, true);
  Writer out(*mdl, libs, fh);
  const Columns &cols = out.columns();
  const int natm = cols.size();
  const auto sel = st::selection(sel1, sel1_len);
  if (!st::atoms_valid(write_fn, natm, sel)) return status(ierr, true);
  std::vector<bool> chosen(std::size_t(natm), false);
  for (int i : sel) chosen[std::size_t(i)] = true;

  bool ok = out.text(mdl->header ? mdl->header->str : "") &&
            out.text(mdl->remark ? mdl->remark->str : "") &&
            out.text(extra_data ? extra_data : "");
  int residue = -1, segment = -1;
  for (int i = 0; ok && i < natm; ++i) {
    const auto a = std::size_t(i);
    if (!chosen[a]) continue;
    if (!write_all_atoms && cols.xyz.x[a] == st::undefined && cols.xyz.y[a] == st::undefined &&
        cols.xyz.z[a] == st::undefined)
      continue;
    if (cols.residue[a] != residue) {
      residue = cols.residue[a];
      const int s = st::segment_of(mdl->seq, residue);
      if (s != segment && !no_ter) ok = out.ter();
      segment = s;
    }
    ok = ok && out.atom(i);
  }
  if (ok && !no_ter) ok = out.ter();
  if (!(ok && out.finish())) status(ierr, true);
}
