"""Makes the picture scripts importable from the tests, and lets the tests
run under a python3 other than Debian's (such as a pyenv one of the same
minor version) by falling back to Debian's numpy and PIL when it has none.
The scripts themselves are always run with /usr/bin/python3."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "../../../.."))
TEXTURES = os.path.join(ROOT, "data", "textures")

sys.path.insert(0, os.path.join(HERE, ".."))

try:
    import numpy  # noqa: F401
    import PIL  # noqa: F401
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
