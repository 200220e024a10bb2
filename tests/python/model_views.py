"""Plain-Python views of model objects for comparing them exactly: the terms of
a quadratic polynomial and the labels and cells of a compact form."""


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
