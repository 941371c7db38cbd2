// The entry routine of the Windows test programs: GoogleTest's, with every test
// starting on the machine the template prefix gave the program.
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

namespace {

class TemplateMachineListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { harness::RestoreTemplateMachine(); }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    harness::TakeTemplateMachine();
    testing::UnitTest::GetInstance()->listeners().Append(new TemplateMachineListener);
    return RUN_ALL_TESTS();
}
