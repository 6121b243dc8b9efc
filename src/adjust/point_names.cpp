/*
 * Point names are compared case-blind by passing every byte through foldByte, which upper-cases
 * only ASCII a–z and leaves all other bytes as unsigned values. foldPointName, comparePointNames
 * and sortPointNames all use that one mapping, so two names compare equal exactly when their
 * folded strings are equal.
 */
#include "adjust/point_names.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kvt {

namespace {

unsigned char foldByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

std::string foldPointName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(foldByte(c));
  return s;
}

int comparePointNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = foldByte(a[i]), y = foldByte(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // When the folded prefix is shared, the shorter name sorts first: "a1" comes before "A12".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void sortPointNames(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(names.size());
  // Each folded key is built once per name, and the index records where its name came from.
  for (std::size_t i = 0; i < names.size(); ++i) keys.emplace_back(foldPointName(names[i]), i);
  // std::string compares its bytes as unsigned char; the index keeps equal keys in order.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> out;
  out.reserve(names.size());
  // Names are moved out by their recorded index, so `names` is rebuilt rather than permuted in
  // place.
  for (const auto& k : keys) out.push_back(std::move(names[k.second]));
  names = std::move(out);
}

}  // namespace kvt
