// Reads an ASCII Gmsh MSH file with deal.II's GridIn::read_msh, as a deal.II
// program would: quadrilaterals in the plane, or with --volume hexahedra in
// space (GridIn<3>). Prints what the Triangulation holds:
//   cells N
//   boundary MEASURE             (the faces without a neighbour cell: their
//                                 length in the plane, their area in space)
//   material ID CELLS MEASURE    (one line a material id, ascending; the
//                                 cells' area or volume)
// With --heat (hexahedra only) it also solves a steady heat problem with
// trilinear elements: conductivity 1 on material id 1 and 10 on any other,
// the temperature 1 on the faces without a neighbour at the least x, 0 on
// those at the greatest x, every other face insulated; and prints
//   flow VALUE                   (the heat leaving through the greatest-x faces)
// A node hanging in a face leaves the two sides unjoined, which changes it.
// Where deal.II refuses the file, its message goes to stderr and the exit
// status is 1. It takes cells turned the wrong way (it turns them) and cells
// that do not fit together (a corner in the middle of a neighbour's side or
// face: the octree's hanging nodes) in silence; the latter shows in the
// boundary's measure, which then counts both sides of such a seam.
// Driven by dealii_check.py and dealii_volume_check.py. One small translation
// unit: deal.II's headers are slow to compile.
#include <deal.II/base/quadrature_lib.h>
#include <deal.II/dofs/dof_handler.h>
#include <deal.II/dofs/dof_tools.h>
#include <deal.II/fe/fe_q.h>
#include <deal.II/fe/fe_values.h>
#include <deal.II/grid/grid_in.h>
#include <deal.II/grid/grid_tools.h>
#include <deal.II/grid/tria.h>
#include <deal.II/lac/affine_constraints.h>
#include <deal.II/lac/dynamic_sparsity_pattern.h>
#include <deal.II/lac/sparse_direct.h>
#include <deal.II/lac/sparse_matrix.h>
#include <deal.II/lac/vector.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <vector>

namespace {

// The steady heat problem described above, on the mesh as read.
double HeatFlow(const dealii::Triangulation<3>& mesh) {
  using namespace dealii;
  const auto box = GridTools::compute_bounding_box(mesh);
  const double low = box.lower_bound(0), high = box.upper_bound(0);
  const double near = 1e-9 * (high - low);
  const FE_Q<3> fe(1);
  DoFHandler<3> dofs(mesh);
  dofs.distribute_dofs(fe);
  // The fixed temperatures, from each boundary face's centre.
  AffineConstraints<double> fixed;
  std::vector<types::global_dof_index> face_dofs(fe.n_dofs_per_face());
  for (const auto& cell : dofs.active_cell_iterators())
    for (const auto& face : cell->face_iterators()) {
      if (!face->at_boundary()) continue;
      const double x = face->center()[0];
      if (std::abs(x - low) > near && std::abs(x - high) > near) continue;
      face->get_dof_indices(face_dofs);
      for (const auto dof : face_dofs)
        if (!fixed.is_constrained(dof)) {
          fixed.add_line(dof);
          fixed.set_inhomogeneity(dof, std::abs(x - low) <= near ? 1.0 : 0.0);
        }
    }
  fixed.close();
  DynamicSparsityPattern pattern(dofs.n_dofs());
  DoFTools::make_sparsity_pattern(dofs, pattern, fixed, false);
  SparsityPattern sparsity;
  sparsity.copy_from(pattern);
  SparseMatrix<double> matrix(sparsity);
  Vector<double> rhs(dofs.n_dofs()), temperature(dofs.n_dofs());
  const QGauss<3> quadrature(3);
  FEValues<3> values(fe, quadrature, update_gradients | update_JxW_values);
  const unsigned n = fe.n_dofs_per_cell();
  FullMatrix<double> local(n, n);
  Vector<double> local_rhs(n);
  std::vector<types::global_dof_index> cell_dofs(n);
  const auto conductivity = [](const auto& cell) { return cell->material_id() == 1 ? 1.0 : 10.0; };
  for (const auto& cell : dofs.active_cell_iterators()) {
    values.reinit(cell);
    local = 0;
    local_rhs = 0;
    for (unsigned q = 0; q < quadrature.size(); ++q)
      for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j)
          local(i, j) += conductivity(cell) * values.shape_grad(i, q) * values.shape_grad(j, q) *
                         values.JxW(q);
    cell->get_dof_indices(cell_dofs);
    fixed.distribute_local_to_global(local, local_rhs, cell_dofs, matrix, rhs);
  }
  SparseDirectUMFPACK solver;
  solver.initialize(matrix);
  solver.vmult(temperature, rhs);
  fixed.distribute(temperature);
  // The flow out through the greatest-x faces: -k grad T . n over them.
  const QGauss<2> face_quadrature(3);
  FEFaceValues<3> face_values(fe, face_quadrature,
                              update_gradients | update_normal_vectors | update_JxW_values);
  std::vector<Tensor<1, 3>> gradients(face_quadrature.size());
  double flow = 0;
  for (const auto& cell : dofs.active_cell_iterators())
    for (unsigned f = 0; f < cell->n_faces(); ++f) {
      if (!cell->at_boundary(f) || std::abs(cell->face(f)->center()[0] - high) > near) continue;
      face_values.reinit(cell, f);
      face_values.get_function_gradients(temperature, gradients);
      for (unsigned q = 0; q < face_quadrature.size(); ++q)
        flow -=
            conductivity(cell) * gradients[q] * face_values.normal_vector(q) * face_values.JxW(q);
    }
  return flow;
}

template <int dim>
int Read(std::ifstream& file, bool heat) {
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
  if constexpr (dim == 3)
    if (heat) std::printf("flow %.17g\n", HeatFlow(mesh));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool heat = argc == 3 && std::strcmp(argv[1], "--heat") == 0;
  const bool volume = heat || (argc == 3 && std::strcmp(argv[1], "--volume") == 0);
  if (argc != 2 && !volume) {
    std::fprintf(stderr, "usage: dealii_msh_reader [--volume|--heat] FILE.msh\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "dealii_msh_reader: cannot open %s\n", path);
    return 2;
  }
  try {
    return volume ? Read<3>(file, heat) : Read<2>(file, false);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dealii_msh_reader: %s\n", error.what());
    return 1;
  }
}
