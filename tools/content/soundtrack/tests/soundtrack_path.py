"""Makes the soundtrack modules importable from the tests, and lets the
tests run under a python3 other than Debian's (such as a pyenv one of the
same minor version) by falling back to Debian's numpy when none is
installed for it. The tool itself is always run with /usr/bin/python3."""
import os
import sys

sys.path.insert(0, os.path.abspath(os.path.join(os.path.dirname(__file__), "..")))

try:
    import numpy  # noqa: F401
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
