"""pytest plugin of the sanitizer run: processes that tests start get the
sanitizer options meant for children (memory errors, no leak detection).
The sanitizers read their options once, when a process starts, so this
interpreter keeps its own."""
import os


def pytest_configure(config):
    child = os.environ.get("ZRV_CHILD_ASAN_OPTIONS")
    if child is not None:
        os.environ["ASAN_OPTIONS"] = child
