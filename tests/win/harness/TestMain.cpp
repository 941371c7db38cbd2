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
    // As on a desk where a person is signed in: a launcher that opens a page
    // itself does so only for the desktop's own user.
    harness::ServeDesktopShell();
    testing::UnitTest::GetInstance()->listeners().Append(new TemplateMachineListener);
    return RUN_ALL_TESTS();
}
