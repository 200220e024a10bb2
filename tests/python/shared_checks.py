"""Checks shared by the suites: plain-Python views of model objects for
comparing them exactly (the terms of a quadratic polynomial, the labels and
cells of a compact form, the value of a polynomial of any degree), docstring
lines, the refusal of a wrong object as the first argument of a flat
function, and a polynomial whose compact form no machine of ours can hold."""

import re

import pytest

import binary_polynomial as bp


def binary_polynomial(*terms):
    """A BinaryPolynomial from (coefficient, labels) pairs."""
    p = bp.BinaryPolynomial()
    for coefficient, labels in terms:
        p.add_term(coefficient, labels)
    return p


def walk_value(p, assignment):
    """p at an assignment (label -> 0/1 or bool), summed over a walk of its terms."""
    total = 0.0
    it, end = p._cbegin(), p._cend()
    while not it.equals(end):
        term = it.deref()
        if all(assignment[label] for label in term._var_list()):
            total += term.coefficient
        it.inc()
    return total


def qbp_terms(q):
    """{(i, j): coefficient} of every term (i <= j; (i, i) is linear)."""
    labels = list(q._var_list())
    return {(i, j): q.get_coefficient(i, j)
            for k, i in enumerate(labels) for j in labels[k:]
            if q.has_term(i, j)}


def compact_contents(c):
    """(loose labels in compact order, full matrix as rows, constant)."""
    n = c.var_count
    labels = [c.compact_to_loose(k) for k in range(n)]
    rows = [[c.get_compact_coefficient(i, j) for j in range(n)] for i in range(n)]
    return labels, rows, c.constant_term


def doc_lines(function):
    """The docstring's lines with their indentation removed."""
    return [line.strip() for line in function.__doc__.split("\n")]


def line_under(lines, header):
    """The line that a docstring puts under a header ending in "::" (after a
    blank line): the signature."""
    return lines[lines.index(header) + 2]


def assert_self_refused(flat, function, args, type_text, wrong):
    """None as the object raises the null-reference ValueError, an object of
    another class the argument TypeError, both naming argument 1."""
    message = "in method '%s', argument 1 of type '%s'" % (function, type_text)
    with pytest.raises(ValueError) as error:
        getattr(flat, function)(None, *args)
    assert str(error.value) == "invalid null reference " + message
    if wrong is not None:
        with pytest.raises(TypeError) as error:
            getattr(flat, function)(wrong, *args)
        assert str(error.value) == message


def machine_memory():
    """Physical memory plus swap in bytes, as /proc/meminfo gives them."""
    kilobytes = {}
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            name, value = line.split(":")
            kilobytes[name] = int(value.split()[0])
    return (kilobytes["MemTotal"] + kilobytes["SwapTotal"]) * 1024


# x_0 x_1 + x_2 x_3 + ... over 300,000 variables: a sparse polynomial whose
# dense table of 8-byte cells needs 720 GB.
HUGE_VARIABLES = 300000
HUGE_TABLE_REFUSED = re.compile(
    r"Dense table for 300000 variables needs 720000000000 bytes, more than this "
    r"machine's memory of \d+ bytes\. in CompactQBP")
needs_a_machine_below_the_huge_table = pytest.mark.skipif(
    machine_memory() >= 8 * HUGE_VARIABLES ** 2, reason="the machine holds the table")


def huge_sparse_polynomial():
    return bp.qbp_from_string(
        " + ".join("x_%d x_%d" % (v, v + 1) for v in range(0, HUGE_VARIABLES, 2)))
