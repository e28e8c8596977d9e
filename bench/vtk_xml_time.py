#!/usr/bin/env python3
"""What VTK itself takes for the meshes quadmesh-export writes, timed in one run.

Usage: vtk_xml_time.py LEGACY.vtk SCRATCH_FOLDER OURS.vtu...

Prints one line a measurement, "name seconds [bytes]":
  legacy_read    vtkUnstructuredGridReader loading LEGACY.vtk (our default text)
  legacy_read_cpu  the same load's CPU time
  read_F         vtkXMLUnstructuredGridReader loading OURS.vtu F (its name without .vtu)
  read_cpu_F     the same load's CPU time
  vtk_write_L_C  vtkXMLUnstructuredGridWriter writing the mesh of the first OURS.vtu, already in
                 memory, with UInt64 headers and compressor C (zlib, lz4, none), its arrays in
                 layout L: inline (base64 binary inside the elements, SetDataModeToBinary) or
                 appended (raw appended data); and the size of its file
  vtk_write_cpu_L_C  the same write's CPU time
  vtk_read_L_C   vtkXMLUnstructuredGridReader loading that file
Each time is the best of three.
"""
import os
import sys
import time

from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader, vtkXMLUnstructuredGridWriter


def best_of_three(action, clock=time.perf_counter):
    best = None
    for _ in range(3):
        start = clock()
        action()
        took = clock() - start
        best = took if best is None else min(best, took)
    return best


def read(reader_class, path):
    reader = reader_class()
    reader.SetFileName(path)
    reader.Update()
    return reader.GetOutput()


def write(grid, path, layout, compressor):
    writer = vtkXMLUnstructuredGridWriter()
    writer.SetInputData(grid)
    writer.SetFileName(path)
    if layout == "inline":
        writer.SetDataModeToBinary()
    else:
        writer.SetDataModeToAppended()
        writer.EncodeAppendedDataOff()
    writer.SetHeaderTypeToUInt64()
    {"zlib": writer.SetCompressorTypeToZLib, "lz4": writer.SetCompressorTypeToLZ4,
     "none": writer.SetCompressorTypeToNone}[compressor]()
    writer.Write()


def main(legacy, scratch, *ours):
    cpu = time.process_time
    print(f"legacy_read {best_of_three(lambda: read(vtkUnstructuredGridReader, legacy)):.3f}")
    print(f"legacy_read_cpu {best_of_three(lambda: read(vtkUnstructuredGridReader, legacy), cpu):.3f}")
    for path in ours:
        name = os.path.basename(path)[:-4]
        print(f"read_{name} {best_of_three(lambda: read(vtkXMLUnstructuredGridReader, path)):.3f}")
        took = best_of_three(lambda: read(vtkXMLUnstructuredGridReader, path), cpu)
        print(f"read_cpu_{name} {took:.3f}")
    grid = read(vtkXMLUnstructuredGridReader, ours[0])
    for layout in ("inline", "appended"):
        for compressor in ("zlib", "lz4", "none"):
            name = f"{layout}_{compressor}"
            path = os.path.join(scratch, f"vtk_{name}.vtu")
            took = best_of_three(lambda: write(grid, path, layout, compressor))
            print(f"vtk_write_{name} {took:.3f} {os.path.getsize(path)}")
            cpu = best_of_three(lambda: write(grid, path, layout, compressor), time.process_time)
            print(f"vtk_write_cpu_{name} {cpu:.3f}")
            took = best_of_three(lambda: read(vtkXMLUnstructuredGridReader, path))
            print(f"vtk_read_{name} {took:.3f}")
            os.remove(path)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
