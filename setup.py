"""A wheel of the Python module quadmesh from the project's own CMake build, with
Debian's build tools only (python3-setuptools, python3-wheel, python3-pip):

    python3 -m pip wheel . --no-build-isolation

builds the target quadmesh_python in build/wheel (Release) and packs
python/quadmesh/ with the compiled core quadmesh/_core. See docs/python.md."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(quadmesh VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """The extension built by CMake, for the interpreter that runs the build."""

    def build_extension(self, ext):
        build = ROOT / "build" / "wheel"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DQUADMESH_TESTS=OFF", f"-DPython_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):  # a second wheel compiles nothing again
            configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "quadmesh_python",
                        "-j", str(os.cpu_count() or 1)], check=True)
        built = sorted((build / "python" / "quadmesh").glob("_core*.so"))
        if not built:
            raise RuntimeError(f"CMake built no quadmesh/_core in {build}: is pybind11-dev installed?")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="quadmesh",
    version=VERSION,
    description="A picture or volume in a NumPy array as a region quadtree (octree) mesh",
    packages=["quadmesh"],
    package_dir={"": "python"},
    ext_modules=[Extension("quadmesh._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy"],
    python_requires=">=3.9",
    zip_safe=False,
)
