"""Shared fixtures of the Python suites: the proxy module, the flat functions,
small polynomials, and a way to run a misuse that could crash the interpreter
in a child process, so that a crash fails one test instead of the whole run."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

import pytest

import _binary_polynomial
import binary_polynomial

# A folder of this session under the temporary folder that the environment
# names, removed when the session ends.
_session_folder = None


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """Puts pytest's own folders (tmp_path) into this session's folder, unless
    --basetemp names one: by default pytest keeps them in pytest-of-<user>,
    which outlives the run. Runs before pytest reads the option, and gives
    every process its own folder, so that suites run side by side."""
    global _session_folder
    if config.option.basetemp is None:
        _session_folder = tempfile.mkdtemp(prefix="oxa_pytest_")
        config.option.basetemp = os.path.join(_session_folder, "basetemp")


def pytest_unconfigure(config):
    if _session_folder is not None:
        shutil.rmtree(_session_folder, ignore_errors=True)


@pytest.fixture
def bp():
    """The proxy module, as Python programs use it."""
    return binary_polynomial


@pytest.fixture
def flat():
    """The extension module's flat functions."""
    return _binary_polynomial


@pytest.fixture
def qbp_123(bp):
    """3 + 2 x_0 - x_1 + 1.5 x_0 x_1, built term by term."""
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(3.0)
    q.add_term(2.0, 0)
    q.add_term(-1.0, 1, 1)
    q.add_term(1.5, 1, 0)
    return q


def run_python(code, **environment):
    """Runs the code in a fresh interpreter with this process's environment
    (module path, sanitizer runtime) and the given changes to it; returns the
    finished process. The child's temporary folder (TMPDIR) is a fresh one,
    removed when the child has ended, however it ended."""
    with tempfile.TemporaryDirectory(prefix="oxa_child_") as folder:
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
            env=dict(os.environ, TMPDIR=folder, **environment), timeout=300)


@pytest.fixture
def isolated():
    """Runs code in a child interpreter and fails unless it exits cleanly."""
    def run(code):
        done = run_python(code)
        assert done.returncode == 0, (
            "child exited with %d\nstdout:\n%s\nstderr:\n%s"
            % (done.returncode, done.stdout, done.stderr))
        return done.stdout
    return run
