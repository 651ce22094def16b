"""Where a build bundles the stand-in core: in a directory of its own beside the
module, reached by the module's run path $ORIGIN/_zorvane.libs. A wheel's
site-packages and a build's stage tree (stage/lib/python) have the same layout."""
import pathlib


def bundled_core(module_dir):
    return pathlib.Path(module_dir) / "_zorvane.libs" / "libzorvane.so.11"
