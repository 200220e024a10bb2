"""Time and peak memory of the Python module's hot paths (not run by CI).

    PYTHONPATH=build/python_lib/module /usr/bin/python3 bench/python_calls_bench.py

1. A quadratic polynomial of 200,000 terms over 20,000 variables built through
   add_term from Python.
2. One configuration dict of 100,000 variables evaluated on a 300,000-term
   polynomial.
3. The cost of one flat-function call beside a plain Python method call.
4. Per-call times of the module's hot entries, each the minimum over several
   timeit repeats: q.get_coefficient(3, 4) on a polynomial that has the term;
   q.add_term(1.0, i, j) in a loop over 1,000,000 label pairs over 1,000
   variables (the time includes the loop's step and the unpacking of each
   pair), into one polynomial whose pending terms are merged before each
   repeat: their storage keeps its capacity, so the figure is the call and not
   the page faults of a growing buffer, which depend on the allocator's history
   and can double it; reading the var_count property; one step of a for loop
   over a 1,000,000-item VectorUint.
5. BinaryPolynomial reads between writes: per step of
   `b.add_term(1.0, [k, k + 1, k + 2]); b.degree` at 10,000 and 40,000 steps
   beside the same loop over a plain dict, and remove_var of a variable with 30
   of 200,000 terms (the first removal walks the terms, later ones use the
   lists of terms per variable).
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


def per_call_ns(statement, namespace, number=1_000_000, calls=1, repeat=7, setup="pass"):
    """Time per call in ns: the best of `repeat` runs of `number` executions
    of `statement`, each making `calls` calls."""
    best = min(timeit.repeat(statement, setup, number=number, repeat=repeat, globals=namespace))
    return best / (number * calls) * 1e9


def hot_entries():
    q = bp.QuadraticBinaryPolynomial()
    for i in range(10):
        q.add_term(1.0, i, i + 1)
    q.term_count  # merges the pending terms
    pairs = [(k % 1000, (7 * k + 1) % 1000) for k in range(1_000_000)]
    labels = bp.VectorUint(range(1_000_000))
    namespace = {"q": q, "pairs": pairs, "labels": labels, "target": bp.QuadraticBinaryPolynomial()}
    figures = [
        ("q.get_coefficient(3, 4)", per_call_ns("q.get_coefficient(3, 4)", namespace)),
        ("q.add_term(1.0, i, j), labels varying",
         per_call_ns("for i, j in pairs: add(1.0, i, j)", namespace, number=1, calls=len(pairs),
                     setup="target.term_count; add = target.add_term")),
        ("q.var_count", per_call_ns("q.var_count", namespace)),
        ("one step of a for loop over a VectorUint",
         per_call_ns("for label in labels: pass", namespace, number=1, calls=len(labels))),
    ]
    for label, ns in figures:
        print("%-52s %8.1f ns per call" % (label, ns))


def binary_polynomial_reads_between_writes():
    def polynomial_loop(steps):
        b = bp.BinaryPolynomial()
        for k in range(steps):
            b.add_term(1.0, [k, k + 1, k + 2])
            b.degree

    def dict_loop(steps):
        d = {}
        for k in range(steps):
            key = (k, k + 1, k + 2)
            d[key] = d.get(key, 0.0) + 1.0
            len(d)

    def per_step_us(loop, steps):
        return min(timeit.repeat(lambda: loop(steps), number=1, repeat=3)) / steps * 1e6

    figures = {}
    for steps in (10_000, 40_000):
        figures[steps] = per_step_us(polynomial_loop, steps)
        plain = per_step_us(dict_loop, steps)
        print("BinaryPolynomial add_term; degree, %6d steps %8.2f us per step (%.1fx dict)"
              % (steps, figures[steps], figures[steps] / plain))
    print("BinaryPolynomial add_term; degree, growth from 10k to 40k steps %.1fx"
          % (figures[40_000] / figures[10_000]))

    b = bp.BinaryPolynomial()
    for k in range(200_000):
        b.add_term(1.0, [k % 20_000, (7 * k + 1) % 20_000, (13 * k + 5) % 20_000, k + 20_000])
    for label in (5, 6, 7, 8):
        start = time.perf_counter()
        b.remove_var(label)
        print("BinaryPolynomial remove_var(%d) of 200,000 terms %10.1f us"
              % (label, (time.perf_counter() - start) * 1e6))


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

    hot_entries()
    binary_polynomial_reads_between_writes()


if __name__ == "__main__":
    main()
