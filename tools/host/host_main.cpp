#include <cstdio>

int main() {
  std::puts("tqdxhost");
  return 0;
}
