"""Shared fixtures of the Python suites: the proxy module, the flat functions,
small polynomials, and a way to run a misuse that could crash the interpreter
in a child process, so that a crash fails one test instead of the whole run."""

import os
import subprocess
import sys
import textwrap

import pytest

import _binary_polynomial
import binary_polynomial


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
    finished process."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True, text=True, env=dict(os.environ, **environment), timeout=300)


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
