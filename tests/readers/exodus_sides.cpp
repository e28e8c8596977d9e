// Reads an Exodus II file with the Exodus library itself (libexodusii-dev)
// and prints what the library finds, for volume_writers_check.py:
//   block ID TYPE ELEMENTS NODES_PER_ELEMENT
//   side SET_ID ELEMENT SIDE: NODE NODE ...   (the library's own side tables)
// Usage: exodus_sides FILE.exo; exits 1 where the library refuses the file.
#include <cstdio>
#include <vector>

#include "exodusII.h"

namespace {

bool PrintSides(int exo, int set) {
  int sides = 0;
  int factors = 0;
  if (ex_get_side_set_param(exo, set, &sides, &factors) < 0) return false;
  std::vector<int> elements(static_cast<std::size_t>(sides));
  std::vector<int> numbers(static_cast<std::size_t>(sides));
  std::vector<int> counts(static_cast<std::size_t>(sides));
  std::vector<int> nodes(static_cast<std::size_t>(sides) * 8);
  if (sides > 0 && (ex_get_side_set(exo, set, elements.data(), numbers.data()) < 0 ||
                    ex_get_side_set_node_list(exo, set, counts.data(), nodes.data()) < 0))
    return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::printf("side %d %d %d:", set, elements[i], numbers[i]);
    for (int n = 0; n < counts[i]; ++n) std::printf(" %d", nodes[at++]);
    std::printf("\n");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: exodus_sides FILE.exo\n", stderr);
    return 2;
  }
  int word = 8;
  int io_word = 0;
  float version = 0;
  const int exo = ex_open(argv[1], EX_READ, &word, &io_word, &version);
  if (exo < 0) return 1;
  char title[MAX_LINE_LENGTH + 1];
  int dimensions = 0, nodes = 0, elements = 0, blocks = 0, node_sets = 0, side_sets = 0;
  if (ex_get_init(exo, title, &dimensions, &nodes, &elements, &blocks, &node_sets, &side_sets) < 0)
    return 1;
  std::vector<int> ids(static_cast<std::size_t>(blocks));
  if (blocks > 0 && ex_get_elem_blk_ids(exo, ids.data()) < 0) return 1;
  for (const int id : ids) {
    char type[MAX_STR_LENGTH + 1];
    int count = 0, per = 0, attributes = 0;
    if (ex_get_elem_block(exo, id, type, &count, &per, &attributes) < 0) return 1;
    std::printf("block %d %s %d %d\n", id, type, count, per);
  }
  std::vector<int> sets(static_cast<std::size_t>(side_sets));
  if (side_sets > 0 && ex_get_side_set_ids(exo, sets.data()) < 0) return 1;
  for (const int set : sets)
    if (!PrintSides(exo, set)) return 1;
  ex_close(exo);
  return 0;
}
