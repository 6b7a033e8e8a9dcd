// User runs of the host's own commands: adding printers with an installer
// ini, the results the sheets report, and remote configuration's state.
#include "user_run.h"

namespace tqdx::test {
namespace {

class HostRunTest : public UserRunTest {};

TEST_F(HostRunTest, Placeholder) {}

}  // namespace
}  // namespace tqdx::test
