import os
import pathlib

import pytest


@pytest.fixture(scope="session")
def render_program() -> pathlib.Path:
    """The headless renderer, which CTest names in VORMWAAS_RENDER."""
    path = os.environ.get("VORMWAAS_RENDER")
    if not path:
        pytest.fail("VORMWAAS_RENDER is not set: run through ctest, or point it at build/vormwaas-render")
    return pathlib.Path(path)
