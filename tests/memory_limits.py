"""A limit on a process's address space, for calls that must fail as
MemoryError rather than end the process: the memory-pressure tests and the
fuzzer's calls under a limit use it in child processes."""
import contextlib
import resource


def address_space_in_use():
    """Bytes of address space the process has mapped now."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmSize in /proc/self/status")


@contextlib.contextmanager
def address_space_limit(room):
    """While it lives, the process can map only `room` more bytes of address
    space: a larger allocation fails (malloc returns NULL)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    limit = address_space_in_use() + room
    if hard != resource.RLIM_INFINITY:
        limit = min(limit, hard)
    resource.setrlimit(resource.RLIMIT_AS, (limit, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
