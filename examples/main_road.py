"""The main road from Python: build a quadratic polynomial, preprocess it
(which fixes variables whose value is the same in every minimum), save it to a
polynomial file, load it back and print what came back.

Run with the module's folder on the path, for example
    PYTHONPATH=build/python_lib/module /usr/bin/python3 examples/main_road.py
"""

import os
import tempfile

import binary_polynomial as bp


def fixed_text(q):
    return " ".join("x_%d=%d" % (label, value) for label, value in sorted(q.fixed_vars.items()))


def main():
    # 2 x_0 - 3 x_1 + x_0 x_1 - 4 x_2 x_3 + x_2 + x_3 + 5, term by term ...
    q = bp.QuadraticBinaryPolynomial()
    q.add_term(2.0, 0)
    q.add_term(-3.0, 1)
    q.add_term(1.0, 0, 1)
    q.add_term(-4.0, 2, 3)
    q.add_term(1.0, 2)
    q.add_term(1.0, 3)
    q.add_term(5.0)
    # ... which is what the text form reads too.
    assert q == bp.qbp_from_string("2 x_0 - 3 x_1 + x_0 x_1 - 4 x_2 x_3 + x_2 + x_3 + 5")
    print("built:     " + q.to_string(True))

    bp.preprocess(q)
    print("fixed variables: " + fixed_text(q))

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "main_road_example.qubo")
        bp.PolynomialWriter(path).save(q)
        loaded = bp.PolynomialReader(path).load()

    print("loaded:    " + repr(loaded))
    print("fixed variables: " + fixed_text(loaded))
    print("equal to the original: " + ("yes" if loaded == q else "no"))


if __name__ == "__main__":
    main()
