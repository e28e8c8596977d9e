"""quadmesh.mesh() against the command on the same picture, in one run:

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/python_bench.py BUILD [SIDE]

A SIDE x SIDE uint8 label array of shapes (python_shapes.py, default 4096) is meshed by
quadmesh.mesh() in a fresh interpreter, and the same picture as a 24-bit BMP by
`BUILD/cli/quadmesh-export shapes.bmp out.vtu`. Printed for each: the best wall time of three
runs, the CPU time of that run, and the peak resident memory; for the module also its peak
beyond what the interpreter held with the array in memory (the input), for the command its
peak beyond the mapped picture's bytes. Last, two meshes of the array one after the other
against two threads at once. Needs GNU time (/usr/bin/time)."""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "tests" / "python"))
from conftest import write_bmp  # noqa: E402
from python_shapes import shapes  # noqa: E402

RUNS = 3

# The module's side, in an interpreter of its own so that its peak is its own.
CHILD = r"""
import sys, time
import numpy, meshio, quadmesh

def resident():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096

array = numpy.load(sys.argv[1])
before = resident()
best = None
for run in range(int(sys.argv[2])):
    cpu, wall = time.process_time(), time.perf_counter()
    mesh = quadmesh.mesh(array)
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    cells = sum(len(block.data) for block in mesh.cells)
    del mesh
    if best is None or wall < best[0]:
        best = (wall, cpu)
# The process's own high-water mark (ru_maxrss would count the parent's at fork).
with open("/proc/self/status") as status:
    peak = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmHWM"))
# Two meshes one after the other, then in two threads at once (the GIL released).
import threading
start = time.perf_counter()
quadmesh.mesh(array); quadmesh.mesh(array)
serial = time.perf_counter() - start
threads = [threading.Thread(target=quadmesh.mesh, args=(array,)) for _ in range(2)]
start = time.perf_counter()
for thread in threads: thread.start()
for thread in threads: thread.join()
parallel = time.perf_counter() - start
print(best[0], best[1], peak, peak - before, cells, serial, parallel)
"""


def command_run(export, picture, output, report):
    """Wall and CPU time of one run, and its peak resident memory by GNU time
    (ru_maxrss of a child of this large interpreter would count ours at fork)."""
    start = time.perf_counter()
    child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(report), export,
                              str(picture), str(output)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    assert status == 0, f"{export} failed"
    return wall, usage.ru_utime + usage.ru_stime, int(report.read_text().split()[-1]) * 1024


def main():
    build = pathlib.Path(sys.argv[1])
    side = int(sys.argv[2]) if len(sys.argv) > 2 else 4096
    export = build / "cli" / "quadmesh-export"
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        labels = shapes(side)
        numpy.save(work / "shapes.npy", labels)
        write_bmp(work / "shapes.bmp", numpy.repeat(labels[:, :, None] * 25, 3, axis=2))
        del labels
        picture_bytes = (work / "shapes.bmp").stat().st_size
        runs = [command_run(export, work / "shapes.bmp", work / "out.vtu", work / "peak")
                for _ in range(RUNS)]
        wall, cpu, _ = min(runs)
        command_peak = max(peak for _, _, peak in runs)
        env = dict(os.environ, PYTHONPATH=str(build / "python"))
        done = subprocess.run([sys.executable, "-c", CHILD, str(work / "shapes.npy"), str(RUNS)],
                              capture_output=True, text=True, env=env, check=True)
        m_wall, m_cpu, m_peak, m_extra, cells, serial, parallel = done.stdout.split()
    mib = 1 << 20
    print(f"picture: {side} x {side} uint8 labels of shapes, {int(cells)} cells")
    print(f"{'':16} {'wall':>8} {'cpu':>8} {'peak_rss':>9} {'beyond input':>13}")
    print(f"{'quadmesh-export':16} {wall:7.3f}s {cpu:7.3f}s {command_peak / mib:8.0f}M "
          f"{(command_peak - picture_bytes) / mib:12.0f}M")
    print(f"{'quadmesh.mesh':16} {float(m_wall):7.3f}s {float(m_cpu):7.3f}s "
          f"{int(m_peak) / mib:8.0f}M {int(m_extra) / mib:12.0f}M")
    print(f"mesh / command: {float(m_wall) / wall:.2f}x wall, {float(m_cpu) / cpu:.2f}x cpu")
    print(f"two meshes: {float(serial):.3f}s one after the other, {float(parallel):.3f}s in two "
          f"threads")


if __name__ == "__main__":
    main()
