"""The module in Python: progress, two threads at once (the GIL released while
meshing), Ctrl-C within a second leaving no file, exceptions from the callback."""
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest

import quadmesh

BENCH = pathlib.Path(__file__).resolve().parents[2] / "bench"
sys.path.insert(0, str(BENCH))
from python_shapes import shapes  # noqa: E402


@pytest.fixture(scope="module")
def long_picture():
    """Shapes whose conforming quadrilateral mesh takes seconds."""
    return shapes(2048)


def test_progress_runs_to_one(long_picture):
    fractions = []
    quadmesh.mesh(long_picture, conforming="quad", progress=fractions.append)
    assert len(fractions) >= 3
    assert fractions == sorted(fractions)
    assert 0 <= fractions[0] and fractions[-1] == 1.0


def test_an_exception_from_progress_stops_the_mesh_and_leaves_no_file(tmp_path, long_picture):
    def stop(fraction):
        raise LookupError(f"stopped at {fraction}")

    with pytest.raises(LookupError, match="stopped at"):
        quadmesh.write(long_picture, tmp_path / "out.vtu", conforming="quad", progress=stop)
    assert os.listdir(tmp_path) == []


def test_two_threads_mesh_at_once(long_picture):
    """Each thread's progress comes while the other's mesh is under way: had a
    mesh kept the GIL, the other's calls would come all before or all after."""
    calls = []
    results = {}

    def run(name, picture):
        results[name] = quadmesh.mesh(picture, conforming="quad",
                                      progress=lambda f: calls.append(name))

    threads = [threading.Thread(target=run, args=(name, picture))
               for name, picture in (("a", long_picture), ("b", long_picture.copy()))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    first = {name: calls.index(name) for name in "ab"}
    last = {name: len(calls) - 1 - calls[::-1].index(name) for name in "ab"}
    assert first["a"] < last["b"] and first["b"] < last["a"], calls
    numpy.testing.assert_array_equal(results["a"].points, results["b"].points)


CHILD = """
import sys
import numpy, quadmesh
sys.path.insert(0, sys.argv[2])
from python_shapes import shapes
picture = shapes(4096)
print("started", flush=True)
try:
    quadmesh.write(picture, sys.argv[1], conforming="quad")
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_stops_a_long_write_within_a_second(tmp_path):
    target = tmp_path / "out" / "mesh.vtu"
    target.parent.mkdir()
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(target), str(BENCH)],
                             stdout=subprocess.PIPE, text=True, env=os.environ)
    assert child.stdout.readline() == "started\n"
    time.sleep(1.0)  # well into the mesh
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    line = child.stdout.readline()
    elapsed = time.monotonic() - sent
    child.wait(timeout=30)
    assert line == "interrupted\n"
    assert elapsed < 1.0
    assert os.listdir(target.parent) == []
