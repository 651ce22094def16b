// What an alignment holds, as the stand-in's alignment functions use it.
//
// Sequence s of an alignment has its records (sequence, structure,
// alignment sequence) and its place in the table ialn: ialn(pos, s) is the
// residue of sequence s at alignment position pos, or -1 for a gap, for
// naln positions; invaln(r, s) is the position of residue r of sequence s.
// Every residue of a sequence has one position, in residue order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin.h"

namespace standin::alignments {

struct Entry {
  zrv_sequence *seq;
  zrv_structure *struc;
  zrv_alnsequence *alnseq;
};

// The records of sequence i; NULL ones outside the alignment.
Entry entry(const zrv_alignment &aln, int i);

// Fresh records for a new last sequence (nseq grows by one); none when the
// storage cannot be had.
std::optional<Entry> add_entry(zrv_alignment &aln);

// The positions of each sequence: its residue at each, or -1.
using Row = std::vector<int>;
using Rows = std::vector<Row>;

// The rows of every sequence. A sequence whose table entries do not give
// each of its residues one position, in order, stands ungapped.
Rows rows(const zrv_alignment &aln);

// Makes the rows (padded with gaps to the longest) the alignment's table.
bool store(zrv_alignment &aln, Rows rows);

// Drops the positions where every row has a gap.
void remove_gap_columns(Rows &rows);

// The residue types of sequence i.
std::vector<int> residue_types(const zrv_alignment &aln, int i);

// Fails fn (value error) unless the alignment holds at least n sequences.
bool has_sequences(const char *fn, const zrv_alignment &aln, int n);

// The alignment's comments, and their replacement.
std::vector<std::string> comments(const zrv_alignment &aln);
bool set_comments(zrv_alignment &aln, const std::vector<std::string> &all);

// Forgets the sequences (their records stay for reuse) and the table.
void clear(zrv_alignment &aln);

}  // namespace standin::alignments
