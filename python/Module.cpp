// The Python module quadmesh._core: the mesher on NumPy arrays, read where
// they lie. The Python package around it (quadmesh/__init__.py) turns keyword
// options into the command's words and the arrays into a meshio.Mesh.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments/ExportArguments.h"
#include "arguments/VolumePlacement.h"
#include "pictures/Errors.h"
#include "pictures/PictureFile.h"
#include "platform/FileError.h"
#include "python/ArraySource.h"
#include "python/Meshing.h"
#include "volumes/Volume.h"
#include "volumes/VolumeError.h"

namespace py = pybind11;

namespace quadmesh::python {
namespace {

// Thrown through the mesher when Python has an exception to raise (Ctrl-C,
// or one from the progress callback): the exception waits in the thread's
// error indicator until the GIL is back.
struct PythonRaised {};

// The mesher's progress hook: at most every 100 ms it takes the GIL to let
// Python's signal handlers run (KeyboardInterrupt stops the mesh), and every
// 250 ms it calls the user's callback with the fraction done.
class ProgressHook {
 public:
  // The callback may be None; every place that calls it checks for None first, so a None callback
  // only costs the periodic signal check.
  explicit ProgressHook(py::object callback) : callback_(std::move(callback)) {}

  // The lambda captures `this`, so the hook must outlive the mesher's run; MeshArray and
  // WriteArray keep it on their stack across the whole WithoutGil call.
  MeshProgress Hook() {
    return [this](std::int64_t done, std::int64_t total) { Tick(done, total); };
  }

  // The last call, at 1.0, with the GIL held.
  void Done() {
    // Runs after WithoutGil has returned and the GIL is held again, so the user always sees a
    // final 1.0 when meshing succeeds, even if the timed ticks never called back.
    if (!callback_.is_none()) callback_(1.0);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSignalsEvery = std::chrono::milliseconds(100);
  static constexpr auto kCallbackEvery = std::chrono::milliseconds(250);

  // Runs on the meshing thread without the GIL. The first test reads only the clock, so most ticks
  // return without touching Python. The callback is reached only on ticks that pass the 100 ms
  // gate and are at least 250 ms after the previous call. For example, with ticks every 60 ms, the
  // GIL is taken at about 120, 240, 360 and 480 ms.
  void Tick(std::int64_t done, std::int64_t total) {
    const Clock::time_point now = Clock::now();
    if (now < next_signals_) return;
    next_signals_ = now + kSignalsEvery;
    py::gil_scoped_acquire gil;
    // A signal handler that raised leaves its exception in the thread's error indicator;
    // PythonRaised unwinds the mesher, and the scoped GIL is released on the way out.
    if (PyErr_CheckSignals() != 0) throw PythonRaised();
    if (callback_.is_none() || now < next_callback_) return;
    next_callback_ = now + kCallbackEvery;
    try {
      // A total of zero gives 0.0 rather than a division by zero; done 30 of total 120 gives 0.25.
      callback_(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0);
    } catch (py::error_already_set& error) {
      // Puts the callback's exception back into the error indicator so that WithoutGil can raise
      // that same exception once it holds the GIL again.
      error.restore();
      throw PythonRaised();
    }
  }

  py::object callback_;
  // The first GIL take waits 100 ms from construction, while the callback is due at once, so the
  // first tick past the signal gate also reports progress.
  Clock::time_point next_signals_ = Clock::now() + kSignalsEvery;
  Clock::time_point next_callback_ = Clock::now();
};

// Only the buffer's address is copied, not its data, so the NumPy array must stay alive while the
// layout is in use. Shape and strides are kept for at most four axes.
ArrayLayout LayoutOf(const py::array& array) {
  ArrayLayout layout;
  layout.data = array.data();
  layout.dimensions = static_cast<int>(array.ndim());  // more than 4: refused by ViewOf
  for (int i = 0; i < std::min(layout.dimensions, 4); ++i) {
    layout.shape[static_cast<std::size_t>(i)] = array.shape(i);
    layout.strides[static_cast<std::size_t>(i)] = array.strides(i);
  }
  const py::dtype type = array.dtype();
  layout.type = type.kind();
  layout.item_size = static_cast<int>(type.itemsize());
  const char order = type.byteorder();
  // '=' means native and '|' means byte order does not apply; '<' or '>' is native only when it
  // matches the host. For example, '>' on a little-endian host gives false.
  layout.native_order = order == '=' || order == '|' ||
                        (order == '<') == (std::endian::native == std::endian::little);
  if (type.kind() == 'V' || type.kind() == 'O' || type.kind() == 'U' || type.kind() == 'S')
    layout.native_order = true;  // refused by its type, not its order
  return layout;
}

// Runs `work` without the GIL, so that other threads run meanwhile; an
// exception Python raised inside comes out as that exception.
template <class Work>
auto WithoutGil(Work&& work) {
  bool raised = false;
  // Holds a value only once `work` has returned normally; it stays empty when PythonRaised was
  // caught.
  std::optional<decltype(work())> result;
  {
    // The release scope closes before anything is rethrown. Other exceptions leave this block with
    // the GIL taken back by the guard and then reach TranslateErrors; PythonRaised becomes a flag,
    // because building error_already_set needs the GIL.
    py::gil_scoped_release release;
    try {
      result.emplace(work());
    } catch (const PythonRaised&) {
      raised = true;
    }
  }
  // error_already_set fetches the exception that Tick left in the error indicator, so Python sees
  // the original KeyboardInterrupt or callback exception.
  if (raised) throw py::error_already_set();
  return std::move(*result);
}

template <class T>
py::array Owned(std::vector<T>&& values, std::vector<py::ssize_t> shape) {
  // The vector moves to the heap and the capsule deletes it when NumPy frees the array, so the
  // array uses the vector's own buffer with no copy.
  auto* owner = new std::vector<T>(std::move(values));
  py::capsule free(owner, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>(shape, owner->data(), free);
}

template <class T>
py::array Column(std::vector<T>&& values) {
  const auto n = static_cast<py::ssize_t>(values.size());
  return Owned(std::move(values), {n});
}

// Each boundary tag becomes a (name, value) tuple, in the order the sink listed them.
py::list FieldData(std::vector<std::pair<std::string, int>>& names) {
  py::list list;
  for (auto& [name, value] : names) list.append(py::make_tuple(name, value));
  return list;
}

template <class Narrow, class Wide>
py::array Owned(EitherWidth<Narrow, Wide>&& values, std::vector<py::ssize_t> shape) {
  // Picks whichever vector the sink filled, so the dtype is the narrow one unless some value
  // needed the wide one.
  if (values.wide) return Owned(std::move(values.wide_values), std::move(shape));
  return Owned(std::move(values.narrow), std::move(shape));
}

// The property cell arrays, named by their keys as the .vtu names them.
void PutProperties(py::dict& data, const std::vector<Property>& properties,
                   std::vector<std::vector<double>>& values) {
  // `values` is indexed in parallel with `properties`: column i holds property i for each cell of
  // the block, and its key names it.
  for (std::size_t i = 0; i < properties.size(); ++i)
    data[py::str(std::string(KeyOf(properties[i])))] = Column(std::move(values[i]));
}

py::dict PictureResult(MeshArrays&& mesh) {
  py::dict result;
  // Three coordinates a point, reshaped to (points, 3).
  const auto points = static_cast<py::ssize_t>(mesh.points.Size() / 3);
  result["points"] = Owned(std::move(mesh.points), {points, 3});
  py::list blocks;
  for (CellBlock& block : mesh.blocks) {
    const py::ssize_t cells = block.Cells();
    // Empty picture blocks are skipped here, whereas a volume's empty blocks are dropped by
    // VolumeArraysSink::Take.
    if (cells == 0) continue;
    py::dict data;
    data["material"] = Column(std::move(block.material));
    if (mesh.has_colours) {
      // rgb holds three bytes a cell, so it is reshaped to (cells, 3).
      data["rgb"] = Owned(std::move(block.rgb), {cells, 3});
      data["colour"] = Column(std::move(block.colour));
    }
    if (mesh.has_boundaries) data["boundary"] = Column(std::move(block.boundary));
    if (mesh.has_sides) data["side"] = Column(std::move(block.side));
    PutProperties(data, mesh.properties, block.properties);
    blocks.append(py::make_tuple(
        block.kind, Owned(std::move(block.connectivity), {cells, block.corners}), data));
  }
  result["blocks"] = blocks;
  result["field_data"] = FieldData(mesh.field_data);
  // Picture boundaries are line cells, hence dimension 1; the volume's boundary faces give 2
  // below.
  result["boundary_dimension"] = 1;
  return result;
}

py::dict VolumeResult(VolumeArrays&& mesh) {
  py::dict result;
  const auto points = static_cast<py::ssize_t>(mesh.points.Size() / 3);
  result["points"] = Owned(std::move(mesh.points), {points, 3});
  py::list blocks;
  for (VolumeBlock& block : mesh.blocks) {
    const py::ssize_t cells = block.Cells();
    py::dict data;
    // Volume materials may be Int64 when an id exceeds Int32, so they go through the EitherWidth
    // overload instead of Column.
    data["material"] = Owned(std::move(block.material), {cells});
    if (mesh.has_boundaries) data["boundary"] = Column(std::move(block.boundary));
    if (mesh.has_sides) data["side"] = Column(std::move(block.side));
    PutProperties(data, mesh.properties, block.properties);
    blocks.append(
        py::make_tuple(MeshioName(block.shape),
                       Owned(std::move(block.connectivity), {cells, PointsOf(block.shape)}), data));
  }
  result["blocks"] = blocks;
  result["field_data"] = FieldData(mesh.field_data);
  result["boundary_dimension"] = 2;
  return result;
}

CallOptions Options(const std::vector<std::string>& words,
                    const std::optional<std::string>& table_text) {
  return ParseOptions(words, table_text);
}

// The layout, the view and the options are all built with the GIL held, so their errors are raised
// before any meshing. The `array` argument keeps the buffer alive that `layout` points into.
py::dict MeshArray(const py::array& array, const std::vector<std::string>& words,
                   const std::optional<std::string>& table_text, const py::object& progress) {
  const ArrayLayout layout = LayoutOf(array);
  const ArraySource source = ViewOf(layout);
  const CallOptions options = Options(words, table_text);
  ProgressHook hook(progress);
  py::dict result;
  if (source.is_volume) {
    result = VolumeResult(
        WithoutGil([&] { return MeshVolumeArray(layout, source, options, hook.Hook()); }));
  } else {
    result = PictureResult(
        WithoutGil([&] { return MeshPicture(layout, source, options, hook.Hook()); }));
  }
  hook.Done();
  return result;
}

std::int64_t WriteArray(const py::array& array, const std::vector<std::string>& words,
                        const std::optional<std::string>& table_text, const py::object& progress) {
  const ArrayLayout layout = LayoutOf(array);
  const ArraySource source = ViewOf(layout);
  const CallOptions options = Options(words, table_text);
  ProgressHook hook(progress);
  const std::int64_t cells =
      WithoutGil([&] { return WriteMesh(layout, source, options, hook.Hook()); });
  hook.Done();
  return cells;
}

// A picture file's pixels as the mesher sees them: (H, W, 3) uint8 colours,
// or (H, W) labels.
py::array PictureArray(const PixelSource& pixels) {
  const py::ssize_t h = pixels.Height(), w = pixels.Width();
  // RGB and BGR both give three channels, channel k taken from bits 8k of the colour. For example,
  // 0x112233 gives [0x33, 0x22, 0x11].
  const bool rgb = pixels.Kind() == PixelKind::kRgb || pixels.Kind() == PixelKind::kBgr;
  // Writes row by row with x fastest, which matches the C-contiguous layout of each freshly
  // created array below.
  const auto fill = [&](auto* out, int channels) {
    for (py::ssize_t y = 0; y < h; ++y)
      for (py::ssize_t x = 0; x < w; ++x) {
        const Colour c = pixels.At(x, y);
        for (int k = 0; k < channels; ++k)
          *out++ = static_cast<std::remove_reference_t<decltype(*out)>>(
              channels == 1 ? c : (c >> (8 * k)) & 0xFF);
      }
  };
  if (rgb) {
    py::array_t<std::uint8_t> out({h, w, py::ssize_t{3}});
    fill(out.mutable_data(), 3);
    return out;
  }
  if (pixels.Kind() == PixelKind::kLabel8) {
    py::array_t<std::uint8_t> out({h, w});
    fill(out.mutable_data(), 1);
    return out;
  }
  if (pixels.Kind() == PixelKind::kLabel16) {
    py::array_t<std::uint16_t> out({h, w});
    fill(out.mutable_data(), 1);
    return out;
  }
  // Any other pixel kind falls back to 32-bit labels.
  py::array_t<std::uint32_t> out({h, w});
  fill(out.mutable_data(), 1);
  return out;
}

template <class T>
py::array VoxelArray(const VoxelSource& voxels, int channels) {
  const auto& n = voxels.Extent();
  // The extent is reversed to (z, y, x), so x varies fastest in C order, as the fill loop writes.
  std::vector<py::ssize_t> shape = {n[2], n[1], n[0]};
  if (channels == 3) shape.push_back(3);
  py::array_t<T> out(shape);
  T* at = out.mutable_data();
  for (std::int64_t z = 0; z < n[2]; ++z)
    for (std::int64_t y = 0; y < n[1]; ++y)
      for (std::int64_t x = 0; x < n[0]; ++x) {
        const VoxelSource::Value v = voxels.At(x, y, z);
        if (channels == 3)
          for (int k = 0; k < 3; ++k) *at++ = static_cast<T>((v >> (8 * k)) & 0xFF);
        else
          *at++ = static_cast<T>(v);
      }
  return out;
}

py::array VolumeArray(const VoxelSource& voxels) {
  switch (voxels.Kind()) {
    case VoxelKind::kLabel8:
      return VoxelArray<std::uint8_t>(voxels, 1);
    case VoxelKind::kLabel16:
    case VoxelKind::kLabel16Swapped:
      return VoxelArray<std::uint16_t>(voxels, 1);
    case VoxelKind::kLabel32:
    case VoxelKind::kLabel32Swapped:
      return VoxelArray<std::uint32_t>(voxels, 1);
    case VoxelKind::kSignedLabel16:
    case VoxelKind::kSignedLabel16Swapped:
      return VoxelArray<std::int16_t>(voxels, 1);  // negatives read as -1, as the mesher
    case VoxelKind::kRgb:
      return VoxelArray<std::uint8_t>(voxels, 3);
  }
  // Reached only for a value outside the enumerators listed above.
  throw std::logic_error("a voxel kind without an array type");
}

py::tuple Read(const std::string& path) {
  // Returns (array, spacing, origin). A volume is placed with default options naming only its
  // input, so spacing and corner are what the command would use given no placement options.
  if (volumes::IsVolumeInput(path)) {
    const volumes::Volume volume = volumes::LoadVolume(path);
    ExportArguments defaults;
    defaults.input = path;
    const Placed placed = Place(volume, defaults);
    return py::make_tuple(VolumeArray(placed.voxels),
                          py::make_tuple(placed.spacing[0], placed.spacing[1], placed.spacing[2]),
                          py::make_tuple(placed.corner[0], placed.corner[1], placed.corner[2]));
  }
  const pictures::TBitmap bitmap =
      pictures::LoadBitmapFile(path, pictures::PictureReading::kPrivateCopy);
  // A picture has unit spacing and a zero origin in both axes.
  return py::make_tuple(PictureArray(bitmap.Pixels()), py::make_tuple(1.0, 1.0),
                        py::make_tuple(0.0, 0.0));
}

// Clauses are tried in order, so ArrayTypeError and FileError keep their own Python types even if
// they derive from a standard class caught later. std::domain_error, thrown for refused options,
// is a logic_error and becomes ValueError. Exceptions caught by no clause leave this function for
// pybind11's other translators.
void TranslateErrors(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const ArrayTypeError& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const FileError& e) {
    PyErr_SetString(PyExc_OSError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_SetString(PyExc_MemoryError, "out of memory");
  } catch (const std::logic_error& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const std::runtime_error& e) {
    // A picture or volume that cannot be read, a pixel no material takes, a
    // file that cannot be written: what the value given cannot give.
    PyErr_SetString(PyExc_ValueError, e.what());
  }
}

}  // namespace
}  // namespace quadmesh::python

PYBIND11_MODULE(_core, module) {
  using namespace quadmesh::python;
  module.doc() = "The region quadtree mesher on NumPy arrays (see the quadmesh package).";
  // Registered before the functions are defined, so every call made through the module passes its
  // exceptions through TranslateErrors.
  py::register_exception_translator(&TranslateErrors);
  module.def("mesh", &MeshArray, py::arg("array"), py::arg("words"), py::arg("table_text"),
             py::arg("progress"));
  module.def("write", &WriteArray, py::arg("array"), py::arg("words"), py::arg("table_text"),
             py::arg("progress"));
  module.def("read", &Read, py::arg("path"));
}
