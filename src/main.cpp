#include <cstdio>

int main() {
  std::printf("Tessovarin %s\n", TESS_VERSION);
  return 0;
}
