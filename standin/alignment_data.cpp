// The positions and comments of an alignment.
#include "alignment_data.h"

#include "columns.h"
#include "structure.h"

namespace standin::alignments {

namespace col = standin::columns;
using enum standin::error_code;

// Turns an alignment's position table into one vector per sequence and back, so that callers can
// edit plain rows and never touch the stored columns. The aligner, for instance, reads the rows,
// drops the empty positions of each group, rebuilds the rows from its path and stores them, which
// rewrites the table, its inverse and naln together. Rows read here may differ in length, because
// a sequence with an unusable table column comes back as its bare residues; the code that takes
// rows allows for that. Comments are kept apart from the positions, and clearing empties both.
Rows rows(const zrv_alignment &aln) {
  const auto table = col::view2<const int>(aln.ialn);
  Rows all;
  for (int s = 0; s < aln.nseq; ++s) {
    const zrv_sequence *seq = entry(aln, s).seq;
    const int nres = seq ? std::max(seq->nres, 0) : 0;
    Row row;
    int next = 0;
    // A table too small for this sequence or for naln positions is not read at all; the loop is
    // skipped and the row falls back to ungapped.
    bool ok = s < table.cols && table.rows >= aln.naln;
    for (int pos = 0; ok && pos < aln.naln; ++pos) {
      const int r = table.at(pos, s);
      // next is the residue due, and it advances only at a residue, not at a gap. Entries 0, -1, 1
      // pass; 0, 2 fail at the 2 because 1 was due, and a repeated residue fails the same way.
      if (r >= 0 && r != next++) ok = false;
      row.push_back(r < 0 ? -1 : r);
    }
    // The count also catches a row that ends early: with three residues, entries 0, 1, -1 leave
    // next at 2, so the row is replaced by 0, 1, 2.
    if (!ok || next != nres) {
      row.resize(std::size_t(nres));
      for (int r = 0; r < nres; ++r) row[std::size_t(r)] = r;
    }
    all.push_back(std::move(row));
  }
  return all;
}

// Row s becomes column s of the table, so the rows must come in sequence order. They are taken by
// value, so the padding below does not alter a caller's copy.
bool store(zrv_alignment &aln, Rows rows) {
  std::size_t naln = 0;
  int maxres = 0;
  for (const Row &row : rows) naln = std::max(naln, row.size());
  // The inverse table is sized by the longest sequence record, not by the rows.
  for (int s = 0; s < aln.nseq; ++s)
    if (const zrv_sequence *seq = entry(aln, s).seq) maxres = std::max(maxres, seq->nres);
  for (Row &row : rows) row.resize(naln, -1);
  const int nseq = int(rows.size());
  // If either table cannot be had, both are cut to nothing and naln to 0, so that one is not left
  // disagreeing with the other. The previous alignment is lost then, and the caller has to report
  // the error.
  if (!col::resize2(aln.ialn, int(naln), nseq, -1) || !col::resize2(aln.invaln, maxres, nseq, -1)) {
    col::resize2(aln.ialn, 0, 0, -1);
    col::resize2(aln.invaln, 0, 0, -1);
    aln.naln = aln.maxaln = 0;
    return false;
  }
  // The views are taken only after resizing, so that they describe the new tables.
  const auto table = col::view2<int>(aln.ialn), inverse = col::view2<int>(aln.invaln);
  for (int s = 0; s < nseq; ++s)
    for (int pos = 0; pos < int(naln); ++pos) {
      const int r = rows[std::size_t(s)][std::size_t(pos)];
      table.at(pos, s) = r;
      // Gaps have no inverse entry, and a residue number beyond the longest sequence would fall
      // outside the inverse table.
      if (r >= 0 && r < maxres) inverse.at(r, s) = pos;
    }
  aln.naln = aln.maxaln = int(naln);
  return true;
}

// A position is kept for all rows or for none, so the rows stay aligned with each other: 0, -1, 1
// and -1, -1, 0 become 0, 1 and -1, 0. A shorter row counts as gaps past its end. The aligner
// relies on this, as it divides by the number of residues at each position.
void remove_gap_columns(Rows &rows) {
  std::size_t n = 0;
  for (const Row &row : rows) n = std::max(n, row.size());
  std::vector<bool> keep(n, false);
  for (const Row &row : rows)
    for (std::size_t pos = 0; pos < row.size(); ++pos)
      if (row[pos] >= 0) keep[pos] = true;
  for (Row &row : rows) {
    Row kept;
    for (std::size_t pos = 0; pos < row.size(); ++pos)
      if (keep[pos]) kept.push_back(row[pos]);
    row = std::move(kept);
  }
}

// The result has exactly nres entries, whatever the length of the stored column: extra types are
// cut and lacking ones read as 0. Residue numbers from a valid row can therefore index it
// directly. A missing sequence record gives an empty list.
std::vector<int> residue_types(const zrv_alignment &aln, int i) {
  const zrv_sequence *seq = entry(aln, i).seq;
  if (!seq) return {};
  auto types = col::view<const int>(seq->irestyp);
  std::vector<int> all(types.begin(), types.end());
  all.resize(std::size_t(std::max(seq->nres, 0)), 0);
  return all;
}

bool has_sequences(const char *fn, const zrv_alignment &aln, int n) {
  if (aln.nseq >= n) return true;
  standin::set_error(value_error, "%s: the alignment holds %d sequences, %d are needed", fn,
                     aln.nseq, n);
  return false;
}

std::vector<std::string> comments(const zrv_alignment &aln) {
  std::vector<std::string> all;
  // A comment that yields no text becomes an empty string, so the later ones keep their index.
  for (int i = 0; i < aln.ncomment; ++i) all.emplace_back(col::text(aln.comment, i).value_or(""));
  return all;
}

// The text column is made as wide as the longest comment, but at least 1 and at most
// col::max_width. When the resize fails, the counts are left as they were.
bool set_comments(zrv_alignment &aln, const std::vector<std::string> &all) {
  std::size_t width = 1;
  for (const std::string &c : all) width = std::max(width, c.size());
  width = std::min<std::size_t>(width, col::max_width);
  if (!col::resize_text(aln.comment, int(all.size()), int(width))) return false;
  for (std::size_t i = 0; i < all.size(); ++i) col::set_text(aln.comment, int(i), all[i], false);
  aln.ncomment = aln.maxcomment = int(all.size());
  return true;
}

// nseq is zeroed first because storing looks up the record of each sequence still counted; with
// none left and no rows, both tables shrink to zero size.
void clear(zrv_alignment &aln) {
  aln.nseq = 0;
  store(aln, {});
  set_comments(aln, {});
}

}  // namespace standin::alignments
