#pragma once

#include <vector>

namespace nalvi {

// The permutation of the plain exchange double loop
//   for i = 0..n-2: for j = i+1..n-1: if key[j] < key[i]: exchange i and j
// in O(n log n), whatever the keys: order[k] is the index of the row the loop
// leaves at position k. Keys must not be NaN.
//
// Why it works. Take any key value v and only the rows with key <= v, in
// their original order. Every pass of the loop acts on that subsequence
// exactly as a pass of the same loop run on the subsequence alone (its
// records, the strict running minima, are the pass's records that are <= v;
// each moves to the next one's place and the smallest is placed). Within it,
// the rows of key v (the largest) move only when one of them is first: it
// then takes the place of the first smaller row. Reading the subsequence from
// the left with a queue of the v rows seen so far, a v row is pushed and each
// smaller row after the first v row moves the queue's front to its back; the
// queue at the end is the final order of the v rows. The rotations between
// pushes are counted with a Fenwick tree, and the queue is rebuilt backwards
// with a second one.
std::vector<int> exchange_order(const std::vector<double>& keys);

}  // namespace nalvi
