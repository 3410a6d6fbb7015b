#include "digest.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "jobs.hpp"

namespace quelmar::bench {

int Digest() {
  for (Job job : kAllJobs) {
    // A fixed set, not the table's orders, so that builds from before and
    // after a change of the table still print the same lines.
    std::vector<int> orders = {1, 2, 3, 4, 5, 7, 8, 11, 13, 16, 21, 27, 32, 45,
                               LargestOrder(job)};
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    for (int n : orders) {
      if (!FitsInPool(job, n)) continue;
      std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a over the words
      std::size_t words = 0;
      for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        OursJob ours(MakeProblem(job, n, seed));
        ours.Run();
        const std::vector<std::uint32_t> first = ours.Output();
        ours.Run();  // a second run on the same stored arguments agrees
        if (ours.Output() != first) {
          std::printf("%s %d: a repeated run differs\n", JobName(job), n);
          return 1;
        }
        for (std::uint32_t w : first) {
          // All NaNs count as one value: their sign and payload are never
          // shown, and which operand's NaN an operation passes on is the
          // compiler's choice.
          if ((w & 0x7F800000u) == 0x7F800000u && (w & 0x007FFFFFu) != 0) {
            w = 0x7FC00000u;
          }
          for (int byte = 0; byte < 4; ++byte) {
            hash ^= (w >> (8 * byte)) & 0xFFu;
            hash *= 0x100000001B3ull;
          }
        }
        words += first.size();
      }
      std::printf("%-15s %3d %8zu %016llx\n", JobName(job), n, words,
                  static_cast<unsigned long long>(hash));
    }
  }
  return 0;
}

}  // namespace quelmar::bench
