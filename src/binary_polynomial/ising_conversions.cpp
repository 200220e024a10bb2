// IsingFromQBP and QBPFromIsing.
//
// The results are defined as if every pair of labels were visited in ascending
// order with a coefficient look-up each; the order of every floating-point
// step decides the last bits. Visiting all n²/2 pairs is far too slow for
// large sparse models, so both functions walk the ordered term maps in key
// order alongside the ascending labels instead. That performs the same
// non-zero additions in the same order; an absent pair only adds +0.0 to sums
// that start at +0.0 and so can never be -0.0, which changes no bit.
#include "binary_polynomial/ising_conversions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace oxa {

namespace {

// Position of a label in an ascending list that holds it.
size_t PositionOf(const std::vector<uint32_t>& labels, size_t first, uint32_t label) {
  return static_cast<size_t>(
      std::lower_bound(labels.begin() + static_cast<std::ptrdiff_t>(first), labels.end(), label) -
      labels.begin());
}

}  // namespace

std::unique_ptr<QuadraticBinaryPolynomial> QBPFromIsing(const IsingModel& model) {
  auto polynomial = std::make_unique<QuadraticBinaryPolynomial>();
  const IsingModel::HTerms& fields = model.GetHTerms();
  const IsingModel::JTerms& couplings = model.GetJTerms();

  // Every label of a field or a coupling, ascending.
  std::vector<uint32_t> labels;
  labels.reserve(fields.size() + 2 * couplings.size());
  for (const auto& [label, h] : fields) {
    labels.push_back(label);
  }
  for (const auto& [key, value] : couplings) {
    labels.push_back(key.first);
    labels.push_back(key.second);
  }
  std::sort(labels.begin(), labels.end());
  labels.erase(std::unique(labels.begin(), labels.end()), labels.end());

  double constant = model.GetConstantTerm();
  for (const auto& [label, h] : fields) {
    constant = constant - h;
  }
  // Half the sum of the couplings of each label, by position in `labels`.
  std::vector<double> half_coupling_sums(labels.size(), 0.0);
  for (const auto& [key, value] : couplings) {
    constant = constant + value;
    const size_t a = PositionOf(labels, 0, key.first);
    const size_t b = PositionOf(labels, a + 1, key.second);
    half_coupling_sums[a] = half_coupling_sums[a] + value / 2.0;
    half_coupling_sums[b] = value / 2.0 + half_coupling_sums[b];
  }
  polynomial->SetConstantTerm(constant);

  // Label by label: its couplings to larger labels, ascending, then its linear term.
  auto coupling = couplings.cbegin();
  auto field = fields.cbegin();
  for (size_t k = 0; k < labels.size(); ++k) {
    const uint32_t a = labels[k];
    for (; coupling != couplings.cend() && coupling->first.first == a; ++coupling) {
      const double value = coupling->second;
      if (value != 0.0) {
        polynomial->AddTerm(value * 4.0, a, coupling->first.second);
      }
    }
    double h = 0.0;
    if (field != fields.cend() && field->first == a) {
      h = field->second;
      ++field;
    }
    const double linear = (h + h) - 4.0 * half_coupling_sums[k];
    if (linear != 0.0) {
      polynomial->AddTerm(linear, a, a);
    }
  }
  return polynomial;
}

std::unique_ptr<IsingModel> IsingFromQBP(QuadraticBinaryPolynomial& polynomial) {
  auto model = std::make_unique<IsingModel>();
  const std::vector<uint32_t> labels = polynomial.GetVarList();  // merges pending terms

  double total = 0.0;
  double diagonal = 0.0;
  std::vector<double> sums(labels.size(), 0.0);
  IsingModel::JTerms couplings;

  // Merged terms come in key order (smaller label, larger label), a label's
  // linear term before its quadratic terms: the order of the pair walk.
  size_t i = 0;
  for (auto term = polynomial.cbegin(), end = polynomial.cend(); term != end; ++term) {
    const auto [a, b] = term->first;
    const double w = term->second;
    i = PositionOf(labels, i, a);
    const size_t j = a == b ? i : PositionOf(labels, i + 1, b);
    total = total + w;
    sums[i] = sums[i] + w * 0.5;
    sums[j] = w * 0.5 + sums[j];
    if (i == j) {
      diagonal = w + diagonal;
    } else if (w != 0.0) {
      couplings.emplace_hint(couplings.end(), term->first, 0.25 * w);
    }
  }

  IsingModel::HTerms fields;
  for (size_t k = 0; k < labels.size(); ++k) {
    if (sums[k] != 0.0) {
      fields.emplace_hint(fields.end(), labels[k], sums[k] * 0.5);
    }
  }

  model->SetJTerms(std::move(couplings));
  model->SetHTerms(std::move(fields));
  model->SetConstantTerm((polynomial.GetConstantTerm() + diagonal * 0.25) + total * 0.25);
  return model;
}

}  // namespace oxa
