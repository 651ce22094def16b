// The stand-in's aligner: dynamic programming with affine gap penalties
// over the residues of two groups of an alignment's sequences, each group
// keeping its own alignment (a single sequence is a group of one), global
// or local.
//
// Two positions score the mean of the substitution scores of their
// residue pairs, plus an offset; a gap of length L scores open + (L - 1) x
// extend, at the ends too. The substitution scores are the stand-in's own,
// from groups of residues alike in their side chains: an identical residue
// scores 5 (8 for the rarer C, H, M, W and Y), one of the same group 2, of
// a related group 1 or 0, any other -1, and G, P or C against another -2;
// residues other than the twenty standard ones score 0.
#pragma once

#include <span>

#include "alignment_data.h"
#include "standin.h"

namespace standin::aligner {

struct Options {
  double open = -8, extend = -1, offset = 0;
  bool local = false;
};

// Checks the gap penalties (two numbers, neither positive) and takes the
// options; false with fn's error pending.
bool options(const char *fn, const float *gap_penalties_1d, float offset, bool local,
             Options &out);

// The score of two residue types.
int substitution(const zrv_libraries *libs, int restyp1, int restyp2);

// Aligns the group `second` to the group `first` and makes the result the
// alignment's positions, every other sequence keeping its own; the best
// score goes to *score. False with fn's error pending.
bool align_groups(const char *fn, zrv_alignment &aln, const zrv_libraries *libs,
                  std::span<const int> first, std::span<const int> second, const Options &opt,
                  double *score);

// Of the positions where sequences s1 and s2 both have a residue: how many
// there are, and the percentage with identical residue types.
struct Identity {
  int aligned = 0;
  double percent = 0;
};
Identity identity(const zrv_alignment &aln, int s1, int s2);

}  // namespace standin::aligner
