// The main road of the library: build a quadratic polynomial and print it.
#include <iostream>

int main() {
  std::cout << "oxa example\n";
  return 0;
}
