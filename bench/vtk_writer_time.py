#!/usr/bin/env python3
"""Prints the seconds VTK's own legacy writer takes to write a mesh as ASCII.

Usage: vtk_writer_time.py IN.vtk OUT.vtk  (reads IN with VTK's reader first; only the write is timed)
"""
import sys
import time

from vtkmodules.vtkIOLegacy import vtkUnstructuredGridReader, vtkUnstructuredGridWriter

reader = vtkUnstructuredGridReader()
reader.SetFileName(sys.argv[1])
reader.Update()
writer = vtkUnstructuredGridWriter()
writer.SetInputData(reader.GetOutput())
writer.SetFileName(sys.argv[2])
writer.SetFileTypeToASCII()
start = time.perf_counter()
writer.Write()
print(f"{time.perf_counter() - start:.3f}")
