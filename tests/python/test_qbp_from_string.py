"""qbp_from_string from Python: parsing the text form into a new polynomial and
printing it back, the parser's report as RuntimeError (NUL characters included
in what the parser sees), the argument messages, and the docstring."""

import pytest

from shared_checks import doc_lines, qbp_terms

EXAMPLE_TERMS = {(2, 3): 2.0, (4, 4): 4.0}


@pytest.mark.parametrize("text", [
    "2 x_2 x_3 + 4 x_4 - 7",
    "2x2x3+4x4-7",            # whitespace and underscores are optional
    "-7 + 4 x_4 + 2 x_3 x_2",  # terms in any order
])
def test_parses_the_example_in_its_spellings(bp, text):
    q = bp.qbp_from_string(text)
    assert type(q) is bp.QuadraticBinaryPolynomial and q.thisown
    assert qbp_terms(q) == EXAMPLE_TERMS
    assert q.constant_term == -7.0
    assert q._get_fixed_vars() == {}


def test_printed_form_reads_back(bp):
    q = bp.qbp_from_string("2 x_2 x_3 + 4 x_4 - 7")
    assert q.to_string() == "- 7 + 4 x_4 + 2 x_2 x_3"
    again = bp.qbp_from_string(q.to_string())
    assert qbp_terms(again) == EXAMPLE_TERMS and again.constant_term == -7.0


def test_each_call_gives_an_independent_polynomial(bp):
    first = bp.qbp_from_string("x_1 + x_1 x_2")
    second = bp.qbp_from_string("x_1 + x_1 x_2")
    first.add_term(5.0, 7)
    assert qbp_terms(second) == {(1, 1): 1.0, (1, 2): 1.0}


@pytest.mark.parametrize("text, report", [
    ("2 x_2 x_3 + ", "Expected coefficient.\n2 x_2 x_3 + \n------------^\n"),
    # The parser sees the whole text: a NUL is an error, not the text's end.
    ("x_1\0 + x_2", None),
    ("x_1 + x_2\0", None),
    ("x_1 ? x_2", None),
])
def test_invalid_text_raises_the_parser_report(bp, text, report):
    with pytest.raises(RuntimeError) as error:
        bp.qbp_from_string(text)
    message = str(error.value)
    if report is not None:
        assert message == report
    assert message.endswith("^\n")


def test_long_invalid_text_reports_a_window(bp):
    text = " + ".join("x_%d" % k for k in range(60)) + " + "
    assert len(text) > 120
    with pytest.raises(RuntimeError) as error:
        bp.qbp_from_string(text)
    lines = str(error.value).split("\n")
    assert lines[1].startswith("[Error at #%d]: " % len(text))
    assert lines[2].endswith("^")


STRING_TYPE = "std::string const &"


@pytest.mark.parametrize("value, exception, message", [
    (None, ValueError, "invalid null reference in method 'qbp_from_string', argument 1 of type '%s'" % STRING_TYPE),
    (b"x_1", TypeError, "in method 'qbp_from_string', argument 1 of type '%s'" % STRING_TYPE),
    (1, TypeError, "in method 'qbp_from_string', argument 1 of type '%s'" % STRING_TYPE),
    ("x_\ud800", TypeError, "in method 'qbp_from_string', argument 1 of type '%s'" % STRING_TYPE),
])
def test_argument_errors(flat, value, exception, message):
    with pytest.raises(exception) as error:
        flat.qbp_from_string(value)
    assert str(error.value) == message


@pytest.mark.parametrize("args", [(), ("x_1", "x_2")])
def test_wrong_argument_count_is_the_parsers_type_error(flat, args):
    with pytest.raises(TypeError):
        flat.qbp_from_string(*args)


def test_docstring(flat):
    lines = doc_lines(flat.qbp_from_string)
    assert lines[2] == "Gets an equivalent QuadraticBinaryPolynomial from the given string"
    assert "qbp_from_string(string)" in lines
    assert "string (string): The string representation to convert." in lines
    assert "RuntimeError: If the input is not a valid string representation." in lines
    assert "Returns:" not in lines
    assert "2 x_2 x_3 + 4 x_4 - 7" in flat.qbp_from_string.__doc__
