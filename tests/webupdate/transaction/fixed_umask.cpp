// The trees the tests compare hold permission bits, and new files take
// theirs from the umask: one value for every test of this program.
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class FixedUmask final : public ::testing::Environment {
  public:
    void SetUp() override { ::umask(022); }
};

[[maybe_unused]] ::testing::Environment* const kFixedUmask =
    ::testing::AddGlobalTestEnvironment(new FixedUmask);

}  // namespace
