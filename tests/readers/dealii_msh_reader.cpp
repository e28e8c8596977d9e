// Reads an ASCII Gmsh MSH file with deal.II's GridIn::read_msh, as a deal.II
// program would: quadrilaterals in the plane, or with --volume hexahedra in
// space (GridIn<3>). Prints what the Triangulation holds:
//   cells N
//   boundary MEASURE             (the faces without a neighbour cell: their
//                                 length in the plane, their area in space)
//   material ID CELLS MEASURE    (one line a material id, ascending; the
//                                 cells' area or volume)
// Where deal.II refuses the file, its message goes to stderr and the exit
// status is 1. It takes cells turned the wrong way (it turns them) and cells
// that do not fit together (a corner in the middle of a neighbour's side or
// face: the octree's hanging nodes) in silence; the latter shows in the
// boundary's measure, which then counts both sides of such a seam.
// Driven by dealii_check.py and dealii_volume_check.py. One small translation
// unit: deal.II's headers are slow to compile.
#include <deal.II/grid/grid_in.h>
#include <deal.II/grid/tria.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>

namespace {

template <int dim>
int Read(std::ifstream& file) {
  dealii::Triangulation<dim> mesh;
  dealii::GridIn<dim> in;
  in.attach_triangulation(mesh);
  in.read_msh(file);
  struct Material {
    long cells = 0;
    double measure = 0;
  };
  std::map<unsigned, Material> materials;
  double boundary = 0;
  for (const auto& cell : mesh.active_cell_iterators()) {
    Material& m = materials[cell->material_id()];
    ++m.cells;
    m.measure += cell->measure();
    for (unsigned f = 0; f < cell->n_faces(); ++f)
      if (cell->at_boundary(f)) boundary += cell->face(f)->measure();
  }
  std::printf("cells %u\n", mesh.n_active_cells());
  std::printf("boundary %.17g\n", boundary);
  for (const auto& [id, m] : materials)
    std::printf("material %u %ld %.17g\n", id, m.cells, m.measure);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool volume = argc == 3 && std::strcmp(argv[1], "--volume") == 0;
  if (argc != 2 && !volume) {
    std::fprintf(stderr, "usage: dealii_msh_reader [--volume] FILE.msh\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "dealii_msh_reader: cannot open %s\n", path);
    return 2;
  }
  try {
    return volume ? Read<3>(file) : Read<2>(file);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dealii_msh_reader: %s\n", error.what());
    return 1;
  }
}
