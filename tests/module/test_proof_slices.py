"""The quick slices of the leak check and the fuzzer under the debug
interpreter and of valgrind, run with the suite (tests/proof_slices.py says what they cover)."""
import pytest

import proof_slices
from support import STAGE

pytestmark = pytest.mark.proof


@pytest.mark.parametrize("slice_name", ["refleaks", "valgrind"])
def test_proof_slice(slice_name, slices_running):
    if STAGE.resolve() != proof_slices.DEV_STAGE.resolve():
        pytest.skip("the slices check the dev build; this run is of another")
    lacking = proof_slices.missing(slice_name)
    if lacking:
        if proof_slices.could_install(slice_name):
            pytest.fail(f"missing {lacking}, which make test installs and builds as root: "
                        "run make test")
        pytest.skip(f"missing {lacking}, which make test cannot install or build here: "
                    f"the {slice_name} slice did not run")
    status, output = slices_running[slice_name].wait()
    assert status == 0, output[-20000:]
