"""Shows a mesh exported with --cell-colors in the picture's exact colours and
saves what ParaView renders.

    pvpython tools/show_colours.py MESH.vtu|MESH.vtk OUT.png [PIXELS [SIDE]]

frames the square [0, SIDE] x [0, SIDE] (default: the mesh's bounds) in a
square image of PIXELS (default 512) a side.

(pvpython is in Debian's python3-paraview; `xvfb-run -a pvpython ...` renders
without a display.) The rgb array is shown as it is (Map Scalars off)
rather than through a colour map, and lit flat (ambient 1, diffuse 0), so each
cell has exactly its pixel's colour. Export with --y-up for the picture to stand
upright.
"""
import sys

from paraview.simple import GetActiveViewOrCreate, OpenDataFile, SaveScreenshot, Show

mesh_file, png = sys.argv[1], sys.argv[2]
pixels = int(sys.argv[3]) if len(sys.argv) > 3 else 512

mesh = OpenDataFile(mesh_file)
view = GetActiveViewOrCreate("RenderView")
view.OrientationAxesVisibility = 0
view.Background = [0, 0, 0]
try:  # ParaView 5.10 and later take the background from the colour palette
    view.UseColorPaletteForBackground = 0
except AttributeError:
    pass
display = Show(mesh, view)
display.ColorArrayName = ["CELLS", "rgb"]
display.MapScalars = 0  # the values are colours, not data to map
display.Ambient = 1.0
display.Diffuse = 0.0
view.UseFXAA = 0  # no smoothing of the cells' edges: every pixel a cell's colour

# Looking down -z at the square, y up, without perspective.
if len(sys.argv) > 4:
    side = float(sys.argv[4])
    x0, x1, y0, y1 = 0.0, side, 0.0, side
else:
    x0, x1, y0, y1 = mesh.GetDataInformation().GetBounds()[:4]
centre = [(x0 + x1) / 2, (y0 + y1) / 2]
view.InteractionMode = "2D"
view.CameraParallelProjection = 1
view.CameraFocalPoint = centre + [0.0]
view.CameraPosition = centre + [1000.0]
view.CameraViewUp = [0.0, 1.0, 0.0]
view.CameraParallelScale = max(x1 - x0, y1 - y0) / 2
SaveScreenshot(png, view, ImageResolution=[pixels, pixels])
