"""Time and peak memory of the Python module's hot paths (not run by CI).

    PYTHONPATH=build/python_lib/module /usr/bin/python3 bench/python_calls_bench.py

1. A quadratic polynomial of 200,000 terms over 20,000 variables built through
   add_term from Python.
2. One configuration dict of 100,000 variables evaluated on a 300,000-term
   polynomial.
3. The cost of one flat-function call beside a plain Python method call.
"""

import random
import resource
import time
import timeit

import binary_polynomial as bp


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def timed(label, function):
    start = time.perf_counter()
    result = function()
    print("%-52s %8.3f s   peak %7.1f MiB" % (label, time.perf_counter() - start, peak_mib()))
    return result


def random_terms(count, variables, rng):
    terms = []
    for _ in range(count):
        i, j = rng.randrange(variables), rng.randrange(variables)
        terms.append((rng.uniform(-1.0, 1.0), i, j))
    return terms


def build(terms):
    q = bp.QuadraticBinaryPolynomial()
    add_term = q.add_term
    for coefficient, i, j in terms:
        add_term(coefficient, i, j)
    q.term_count  # merges the pending terms
    return q


class Plain:
    def method(self, coefficient, i, j):
        return None


def main():
    rng = random.Random(42)

    terms = random_terms(200_000, 20_000, rng)
    timed("build 200,000 terms over 20,000 variables", lambda: build(terms))

    big = build(random_terms(300_000, 100_000, rng))
    configuration = {label: rng.random() < 0.5 for label in big._var_list()}
    print("(evaluated polynomial: %d terms, %d variables)" % (big.term_count, len(configuration)))
    timed("evaluate one configuration of %d variables" % len(configuration),
          lambda: big.evaluate(configuration))

    q = bp.QuadraticBinaryPolynomial()
    q.add_term(1.0, 1, 2)
    plain = Plain()
    calls = 1_000_000
    flat_call = min(timeit.repeat(lambda: q.has_term(1, 2), number=calls, repeat=3)) / calls
    plain_call = min(timeit.repeat(lambda: plain.method(1.0, 1, 2), number=calls, repeat=3)) / calls
    print("has_term per call %.0f ns, plain Python method %.0f ns (ratio %.1f)"
          % (flat_call * 1e9, plain_call * 1e9, flat_call / plain_call))


if __name__ == "__main__":
    main()
