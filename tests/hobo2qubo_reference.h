// A plain reference version of degree reduction for the tests: the pair counts
// are a dense square matrix, recounted from scratch and regrown every pass, the
// working store is a vector scanned from the front in which a term is recognised
// by its stored hash alone, and a removal shifts the later terms. Slow, but each
// step can be checked by eye against the rules; the tests compare the library's
// agent with it bit for bit. (The agent also compares the lists on a hash match;
// the two agree unless two different lists share a 64-bit hash.)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binary_polynomial/binary_polynomial.h"
#include "binary_polynomial/quadratic_binary_polynomial.h"
#include "binary_polynomial/vector_hash.h"

namespace oxa_test {

struct ReferenceResult {
  std::unique_ptr<oxa::QuadraticBinaryPolynomial> polynomial;
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, double>> rows;
  // Terms of the result in store order: (labels, coefficient).
  std::vector<std::pair<std::vector<uint32_t>, double>> terms;
};

// Reduces a polynomial of degree above 2.
inline ReferenceResult ReferenceReduce(oxa::BinaryPolynomial& polynomial) {
  const std::vector<uint32_t> vars = polynomial.GetVarList();
  const uint32_t n = static_cast<uint32_t>(vars.size());
  std::vector<uint32_t> index_to_label(vars);
  std::unordered_map<uint32_t, uint32_t> label_to_index;
  for (uint32_t i = 0; i < n; ++i) label_to_index[vars[i]] = i;

  std::vector<std::vector<uint32_t>> terms;
  std::vector<double> coefficients;
  std::vector<unsigned long long> hashes;
  uint32_t max_label = 0;
  for (auto it = polynomial.cbegin(); it != polynomial.cend(); ++it) {
    std::vector<uint32_t> indices;
    for (const uint32_t label : it->second.var_list()) {
      if (label > max_label) max_label = label;
      indices.push_back(label_to_index[label]);
    }
    hashes.push_back(fnv1_hash(indices));
    terms.push_back(std::move(indices));
    coefficients.push_back(it->second.coefficient());
  }
  const size_t initial_term_count = terms.size();
  uint32_t last_index = n - 1;
  std::vector<std::vector<uint32_t>> frequency(n, std::vector<uint32_t>(n, 0));

  auto add_term = [&](std::vector<uint32_t>&& vars_added, double coefficient) {
    const unsigned long long hash = fnv1_hash(vars_added);
    for (size_t i = 0; i < terms.size(); ++i) {
      if (hashes[i] != hash) continue;
      const double sum = coefficient + coefficients[i];
      if (sum == 0.0) {
        terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(i));
        coefficients.erase(coefficients.begin() + static_cast<std::ptrdiff_t>(i));
        hashes.erase(hashes.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        coefficients[i] = sum;
      }
      return;
    }
    hashes.push_back(hash);
    terms.push_back(std::move(vars_added));
    coefficients.push_back(coefficient);
  };

  ReferenceResult result;
  while (true) {
    // Count the pairs and choose one.
    uint32_t first = 0;
    uint32_t second = 0;
    int32_t best = 0;
    bool found = false;
    for (size_t t = 0; t < initial_term_count && t < terms.size(); ++t) {
      const std::vector<uint32_t>& list = terms[t];
      if (list.size() <= 2) continue;
      found = true;
      for (size_t j = 0; j + 1 < list.size(); ++j) {
        for (size_t k = j + 1; k < list.size(); ++k) {
          const uint32_t a = list[j];
          const uint32_t b = list[k];
          const int32_t c = static_cast<int32_t>(++frequency[a][b]);
          if (c > best) {
            best = c;
            first = a;
            second = b;
          } else if (c == best && (a < first || (a == first && b < second))) {
            first = a;
            second = b;
          }
        }
      }
    }
    if (!found) break;

    // Substitute.
    const uint32_t z = ++last_index;
    const uint32_t z_label = ++max_label;
    index_to_label.push_back(z_label);
    double pos = 0.0;
    double neg = 0.0;
    for (size_t i = 0; i < terms.size(); ++i) {
      std::vector<uint32_t>& list = terms[i];
      bool has_first = false;
      bool has_second = false;
      for (const uint32_t e : list) {
        if (e == first) has_first = true;
        if (e == second) {
          has_second = true;
          break;
        }
      }
      if (!has_first || !has_second || list.size() <= 2) continue;
      std::vector<uint32_t> shortened;
      for (const uint32_t e : list) {
        if (e != first && e != second) shortened.push_back(e);
      }
      list = shortened;
      const double c = coefficients[i];
      if (c >= 0.0) pos += c;
      if (c < 0.0) neg += c;
      list.push_back(z);
      hashes[i] = fnv1_hash(list);
    }
    const double m = std::max(std::fabs(neg), pos) + 1.0;
    add_term({first, second}, m);
    add_term({second, z}, -2.0 * m);
    add_term({first, z}, -2.0 * m);
    add_term({z}, 3.0 * m);
    result.rows.emplace_back(z_label, index_to_label[second], index_to_label[first], m);

    // Regrow and clear the matrix.
    const size_t dimension = last_index + 1;
    frequency.resize(dimension);
    for (std::vector<uint32_t>& row : frequency) row.assign(dimension, 0);
  }

  result.polynomial = std::make_unique<oxa::QuadraticBinaryPolynomial>();
  for (size_t i = 0; i < terms.size(); ++i) {
    std::vector<uint32_t> labels;
    for (const uint32_t index : terms[i]) labels.push_back(index_to_label[index]);
    if (labels.size() > 2) throw std::logic_error("Polynomial still has higher order terms");
    if (labels.empty()) {
      result.polynomial->AddConstantTerm(coefficients[i]);
    } else {
      result.polynomial->AddTerm(coefficients[i], labels.front(), labels.back());
    }
    result.terms.emplace_back(std::move(labels), coefficients[i]);
  }
  return result;
}

}  // namespace oxa_test
