// The launcher's window as another program sees it, and a user's close request
// that ends the launcher at once, while its worker still waits.
#include "tests/win/EndToEndSupport.h"

#include <gtest/gtest.h>

using namespace harness;
using namespace endtoend;

namespace {

// A window of the test's own, created with the launcher's arguments, so that the
// style is compared with what the system makes of them rather than a literal.
class ReferenceWindow {
public:
    ReferenceWindow() {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
        windowClass.lpszClassName = "EndToEndReferenceWindow";
        RegisterClassExA(&windowClass);
        window_ = CreateWindowExA(0, windowClass.lpszClassName, "Reference", 0x10000002, 10, 10, 200, 100, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
        if (window_ != nullptr) {
            ShowWindow(window_, SW_SHOW);
            UpdateWindow(window_);
            label_ = CreateWindowExA(0, "STATIC", "Reference", WS_CHILD | WS_VISIBLE | SS_EDITCONTROL, 10, 10, 200, 100, window_,
                                     nullptr, windowClass.hInstance, nullptr);
        }
    }
    ~ReferenceWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    HWND Window() const { return window_; }
    HWND Label() const { return label_; }

private:
    HWND window_ = nullptr;
    HWND label_ = nullptr;
};

// The child's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child) {
    RECT rect = WindowRect(child);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string Describe(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " to " + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

}  // namespace

// The sibling product's window ignores the close request, so the worker is still
// in its six-second wait while the window is examined and then closed.
TEST(EndToEndFrame, ShowsItsWindowAndEndsAtOnceWhenClosedDuringTheShutdownWait) {
    Process sibling = StartProgram(HarnessProgram("fixture-window.exe"), "--ignore-close \"Skerrow 1999\"", "C:\\");
    ASSERT_NE(WaitForWindow("Skerrow 1999", Timeout), nullptr);
    std::string folder = PrepareStartFolder(true, true);

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    // The worker has asked the sibling to close: it is in its wait now.
    ASSERT_TRUE(WaitForRunLog("fixture-window", "wm_close", Timeout));

    EXPECT_EQ(ClassName(launcher.window), LauncherClass);
    EXPECT_EQ(WindowTitle(launcher.window), LauncherTitle);
    EXPECT_EQ(GetWindowThreadProcessId(launcher.window, nullptr), GetWindowThreadProcessId(launcher.label, nullptr));
    EXPECT_TRUE(IsWindowVisible(launcher.window));
    // 200 x 100 at 10,10 at this prefix's 96 DPI, taller only where a status
    // text needs it (the window at other DPIs: EndToEndDpi).
    RECT rect = WindowRect(launcher.window);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 10);
    EXPECT_EQ(rect.right, 210);
    EXPECT_GE(rect.bottom, 110);
    EXPECT_EQ(GetClassLongA(launcher.window, GCL_STYLE), static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));

    ReferenceWindow reference;
    ASSERT_NE(reference.Window(), nullptr);
    ASSERT_NE(reference.Label(), nullptr);
    EXPECT_EQ(Style(launcher.window), Style(reference.Window()))
        << std::hex << Style(launcher.window) << " against " << Style(reference.Window());
    EXPECT_EQ(ExtendedStyle(launcher.window), ExtendedStyle(reference.Window()));
    EXPECT_EQ(rect.right - rect.left, WindowRect(reference.Window()).right - WindowRect(reference.Window()).left);
    EXPECT_EQ(Style(launcher.window) & WS_SYSMENU, 0);

    EXPECT_EQ(ChildWindows(launcher.window).size(), 1u);
    EXPECT_EQ(ControlText(launcher.label), PreparingText);
    EXPECT_EQ(Style(launcher.label), Style(reference.Label()))
        << std::hex << Style(launcher.label) << " against " << Style(reference.Label());
    EXPECT_EQ(ExtendedStyle(launcher.label), ExtendedStyle(reference.Label()));
    EXPECT_EQ(GetDlgCtrlID(launcher.label), 0);
    // Inside the client area, as far from its right and bottom edges as from
    // its left and top ones: no text runs past the window's edge.
    const RECT client = ClientRect(launcher.window);
    const RECT label = ChildRect(launcher.label);
    EXPECT_EQ(Describe(label), Describe({10, 10, client.right - 10, label.bottom}));
    EXPECT_GE(client.bottom - label.bottom, 10);

    // Still in the shutdown wait: the setup has not been started.
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    DWORD closeTick = GetTickCount();
    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    std::optional<DWORD> exitCode = launcher.process.WaitForExit(Timeout);
    DWORD exitTick = GetTickCount();
    EXPECT_EQ(exitCode, std::optional<DWORD>(0));

    // At once: before the worker's wait for the sibling was over.
    DWORD siblingAskedTick = TickOf(ReadRunLogs("fixture-window").at(0), "wm_close");
    EXPECT_LT(exitTick, siblingAskedTick + 6000) << "closed " << closeTick - siblingAskedTick
                                                 << " ms into the wait, ended " << exitTick - closeTick << " ms later";
    // The worker ended with the process: no setup is started afterwards.
    Sleep(8000);
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    EXPECT_TRUE(sibling.IsRunning());
}

// A close request while the upgrade question is up ends the launcher with code 0;
// the question goes with it and nothing after it happens.
TEST(EndToEndFrame, EndsWithCodeZeroWhenClosedWhileTheQuestionIsUp) {
    std::string folder = PrepareStartFolder(true, true);
    InstallPreviousEdition({"drevik.exe"});
    ASSERT_TRUE(WriteTextFile(folder + "\\setup.iss", RecordedResponseFile));

    Launcher launcher = StartLauncher(folder);
    ASSERT_NE(launcher.label, nullptr);
    Box question = WaitForBox();
    ASSERT_NE(question.handle, nullptr);
    EXPECT_EQ(question.text, UpgradeQuestion(PreviousFolder));
    EXPECT_EQ(ControlText(launcher.label), PreparingText);

    ASSERT_TRUE(PostMessageA(launcher.window, WM_CLOSE, 0, 0));
    EXPECT_EQ(launcher.process.WaitForExit(Timeout), std::optional<DWORD>(0));
    EXPECT_FALSE(IsWindow(question.handle));

    Sleep(3000);
    EXPECT_TRUE(ReadRunLogs("setup").empty());
    EXPECT_TRUE(ReadRunLogs("uninst").empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, PreviousEditionKey));
    EXPECT_EQ(ReadTextFile(folder + "\\setup.iss"), std::optional<std::string>(RecordedResponseFile));
}
