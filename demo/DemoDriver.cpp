// The demo's driver, run by scripts/demo in the demo's Wine prefix: starts the
// launcher in its start folder, follows what it shows (the status label, the
// message boxes, the windows of the setup and of other programs), answers the boxes
// when asked to, saves a screen capture of each stage, and at the end shows the
// record of the welcome page's handler in a small window of its own.
//
//   demo-driver.exe --start-folder FOLDER --shots FOLDER --events FILE
//                   [--logs FOLDER] [--answer] [--answer-delay MILLISECONDS]
//                   [--timeout SECONDS]
//
// It prints one "demo: ..." line for each thing that happens; FILE gets the same
// story with the time of each step, the texts exactly as the launcher shows them.
// Captures are 24-bit BMP files "NN-name.bmp" of the screen's top-left region that
// holds every visible window of the prefix. Exit code: the launcher's, or 3 when
// it could not be started or did not end in time, 2 for bad arguments.
#include "tests/win/harness/Harness.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace harness;

namespace {

constexpr char LauncherClass[] = "Orvanta 2002 SetupLauncher";
constexpr char LauncherTitle[] = "Orvanta 2002 Setup";
constexpr char BoxClass[] = "#32770";
constexpr char BoxCaption[] = "Orvanta Setup";
constexpr char CleanUpTitle[] = "InstallSHIELD Delete";
constexpr char ProgressStem[] = "Upgrading Orvanta\rWait";
constexpr char RecordClass[] = "OrvantaDemoRecord";

struct Options {
    std::string startFolder;
    std::string shotFolder;
    std::string eventFile;
    std::string logFolder = "C:\\harness\\logs";
    bool isAnswering = false;
    DWORD answerDelay = 1500;
    DWORD timeoutSeconds = 300;
};

Options Settings;
DWORD StartTick = 0;     // when the launcher was started
bool IsStarted = false;  // whether it was
DWORD LastSaidTick = 0;  // when the last progress line was printed
FILE* Events = nullptr;
int ShotNumber = 0;

// ---- Output ---------------------------------------------------------------------

double Seconds() { return (GetTickCount() - StartTick) / 1000.0; }

std::string Format(const char* format, va_list arguments) {
    char text[8192];
    vsnprintf(text, sizeof text, format, arguments);
    return text;
}

// A progress line on the console.
void Say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    std::printf("demo: %s\n", text.c_str());
    std::fflush(stdout);
    LastSaidTick = GetTickCount();
}

// A step of the story in the event file, with its time.
void Note(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = Format(format, arguments);
    va_end(arguments);
    if (Events == nullptr) return;
    if (IsStarted) {
        std::fprintf(Events, "%6.1f s  %s\n", Seconds(), text.c_str());
    } else {
        std::fprintf(Events, "  before  %s\n", text.c_str());
    }
    std::fflush(Events);
}

// The text as the launcher has it, a carriage return written as \r.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) quoted += c == '\r' ? std::string("\\r") : std::string(1, c);
    return quoted + "\"";
}

// The text for a console line: a carriage return becomes " / ".
std::string OnOneLine(const std::string& text) {
    std::string line;
    for (char c : text) line += c == '\r' ? std::string(" / ") : std::string(1, c);
    return line;
}

// Lower-case words joined by hyphens, for a file name; cut after a whole word.
std::string Slug(const std::string& text, size_t maximum = 40) {
    std::string slug;
    for (char c : text) {
        bool isWordCharacter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (isWordCharacter) {
            slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    if (slug.size() > maximum) {
        std::string::size_type cut = slug.rfind('-', maximum);
        slug.resize(cut == std::string::npos ? maximum : cut);
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? "stage" : slug;
}

// ---- Windows of other processes -------------------------------------------------

bool IsBox(HWND window) { return ClassName(window) == BoxClass && WindowTitle(window) == BoxCaption; }

struct ShownWindow {
    HWND handle;
    std::string title;
};

BOOL CALLBACK AddVisibleWindow(HWND window, LPARAM list) {
    RECT rect;
    if (IsWindowVisible(window) && GetWindowRect(window, &rect) && rect.right > rect.left) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    }
    return TRUE;
}

std::vector<HWND> VisibleWindows() {
    std::vector<HWND> windows;
    EnumWindows(AddVisibleWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The visible windows besides the launcher's own and its boxes: the setup's, the
// running editions', this driver's.
std::vector<ShownWindow> OtherWindows() {
    std::vector<ShownWindow> others;
    for (HWND window : VisibleWindows()) {
        if (ClassName(window) == LauncherClass || IsBox(window)) continue;
        std::string title = WindowTitle(window);
        if (!title.empty()) others.push_back({window, title});
    }
    return others;
}

// ---- Screen captures ------------------------------------------------------------

// Captures the region from the screen's top-left corner to just past every visible
// window, and notes it with what the launcher shows at that moment.
void Capture(const std::string& name, const std::string& state) {
    std::vector<HWND> windows = VisibleWindows();
    if (windows.empty()) return;
    LONG right = 0, bottom = 0;
    for (HWND window : windows) {
        RECT rect;
        GetWindowRect(window, &rect);
        if (rect.right > right) right = rect.right;
        if (rect.bottom > bottom) bottom = rect.bottom;
    }
    int width = static_cast<int>(right) + 10, height = static_cast<int>(bottom) + 10;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (width > screenWidth) width = screenWidth;
    if (height > screenHeight) height = screenHeight;

    char number[16];
    std::snprintf(number, sizeof number, "%02d", ++ShotNumber);
    std::string file = std::string(number) + "-" + name;
    bool isWritten = SaveScreenRegion(Settings.shotFolder + "\\" + file + ".bmp", width, height);
    if (!isWritten) {
        Say("could not save the screen capture %s", file.c_str());
        return;
    }
    Note("[screenshot %s.png%s%s]", file.c_str(), state.empty() ? "" : ": ", state.c_str());
}

// A capture asked for by a change, taken once the screen has had time to show it;
// a newer change before then takes its place.
struct PendingShot {
    std::string name;
    DWORD due = 0;
    bool isPending = false;
};
PendingShot Pending;

std::string LabelState(HWND label) {
    if (label == nullptr || !IsWindowVisible(GetParent(label))) return "";
    const std::optional<std::string> text = ReadControlText(label);
    return text ? "label " + Quoted(*text) : "";
}

void CaptureIfDue(HWND label, bool isForced = false) {
    if (!Pending.isPending || (!isForced && static_cast<LONG>(GetTickCount() - Pending.due) < 0)) return;
    Pending.isPending = false;
    Capture(Pending.name, LabelState(label));
}

void Schedule(const std::string& name, DWORD delay, HWND label) {
    CaptureIfDue(label);
    Pending = {name, GetTickCount() + delay, true};
}

// ---- Run logs of the engine stand-ins -------------------------------------------

// The runs of a program ("setup", "uninst", "catcher") in the folder of --logs.
std::vector<RunLog> Runs(const std::string& program) { return ReadRunLogs(program, Settings.logFolder); }

struct LogWatch {
    const char* program;
    size_t seen = 0;
};

// ---- Message boxes --------------------------------------------------------------

std::string BoxButtons(HWND box, int& answer) {
    std::string buttons;
    answer = 0;
    for (auto [id, name] : {std::pair<int, const char*>{IDYES, "Yes"}, {IDNO, "No"}, {IDOK, "OK"}, {IDCANCEL, "Cancel"}}) {
        if (!HasButton(box, id)) continue;
        buttons += std::string(buttons.empty() ? "" : " ") + "[" + name + "]";
        if (answer == 0 && (id == IDYES || id == IDOK)) answer = id;
    }
    return buttons;
}

bool WaitForBoxGone(HWND box, HANDLE launcher, DWORD timeout) {
    DWORD start = GetTickCount();
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (WaitForSingleObject(launcher, 0) == WAIT_OBJECT_0) return true;
        if (GetTickCount() - start > timeout) return false;
        Sleep(25);
    }
    return true;
}

void HandleBox(HWND box, HANDLE launcher, HWND label) {
    Pending.isPending = false;  // the box's capture shows whatever was pending too
    Sleep(300);                 // painted
    const std::string text = MessageBoxText(box);
    int answer = 0;
    std::string buttons = BoxButtons(box, answer);
    bool isQuestion = HasButton(box, IDYES);

    Say("the launcher shows a box \"%s\" %s:", BoxCaption, buttons.c_str());
    Note("message box \"%s\" %s:", BoxCaption, buttons.c_str());
    std::string line;
    for (const char* c = text.c_str();; ++c) {
        if (*c == '\r' || *c == '\0') {
            std::printf("demo:   | %s\n", line.c_str());
            if (Events != nullptr) std::fprintf(Events, "           | %s\n", line.c_str());
            line.clear();
            if (*c == '\0') break;
        } else {
            line += *c;
        }
    }
    std::fflush(stdout);
    Capture(isQuestion ? "question" : "message-" + Slug(text, 32), LabelState(label));

    if (!Settings.isAnswering) {
        Say("answer it on your screen; the demo goes on once the box is closed");
        WaitForBoxGone(box, launcher, INFINITE);
        Note("the box was closed");
        return;
    }
    const char* answerName = answer == IDYES ? "Yes" : "OK";
    Say("answering %s in %.1f s", answerName, Settings.answerDelay / 1000.0);
    Sleep(Settings.answerDelay);
    if (answer == 0 || !PressButton(box, answer)) Say("could not press the box's button");
    Note("answered %s", answerName);
    if (!WaitForBoxGone(box, launcher, 10000)) Say("the box is still there after the answer");
}

// ---- The record of the welcome page's handler ------------------------------------

LRESULT CALLBACK RecordWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PumpMessages(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG message;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

// catcher.exe shows nothing: its record is shown here, in a window that is captured.
void ShowRecord(const std::string& title, const std::string& text) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = RecordClass;
    RegisterClassA(&windowClass);

    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    RECT textRect = {0, 0, 0, 0};
    DrawTextA(screen, text.c_str(), -1, &textRect, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);

    constexpr int Margin = 12;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT windowRect = {0, 0, textRect.right + 2 * Margin, textRect.bottom + 2 * Margin};
    AdjustWindowRect(&windowRect, style, FALSE);
    HWND window = CreateWindowExA(0, RecordClass, title.c_str(), style, 10, 10, windowRect.right - windowRect.left,
                                  windowRect.bottom - windowRect.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return;
    HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Margin,
                                 Margin, textRect.right, textRect.bottom, window, nullptr, instance, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    PumpMessages(800);
    Capture("welcome-page-handler", "");
    if (Settings.isAnswering) {
        DestroyWindow(window);
        return;
    }
    Say("close the window \"%s\" to end the demo (it closes by itself in 2 minutes)", title.c_str());
    DWORD start = GetTickCount();
    while (IsWindow(window) && GetTickCount() - start < 120000) PumpMessages(100);
    if (IsWindow(window)) DestroyWindow(window);
}

void ShowWelcomePageRecord() {
    Say("waiting for the welcome page's handler (up to 10 s)...");
    std::optional<RunLog> record;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000) {
        for (const RunLog& run : Runs("catcher")) {
            if (run.Has("exit_code")) record = run;
        }
        if (record) break;
        Sleep(100);
    }
    if (!record) {
        Say("no welcome page was opened");
        Note("no welcome page was opened");
        return;
    }
    std::string showCommand = record->Value("show_command");
    std::string showName = showCommand == "3" ? " (SW_SHOWMAXIMIZED)" : showCommand == "1" ? " (SW_SHOWNORMAL)" : "";
    Say("the shell opened the welcome page: %s", record->Value("file").c_str());
    Note("the shell opened the welcome page with the .htm handler catcher.exe:");
    Note("  command line %s", record->Value("command_line").c_str());
    Note("  working folder %s, show command %s%s", record->Value("current_directory").c_str(), showCommand.c_str(),
         showName.c_str());
    std::string text = "The shell opened the new edition's welcome page with the .htm handler\n"
                       "of the demo, catcher.exe, which shows nothing and records how it was started:\n\n"
                       "Command line:\t" + record->Value("command_line") + "\n"
                       "Working folder:\t" + record->Value("current_directory") + "\n"
                       "Show command:\t" + showCommand + showName;
    ShowRecord("Welcome page opened: the record of catcher.exe", text);
}

// ---- The run --------------------------------------------------------------------

bool ReadOptions(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        bool hasValue = index + 1 < argc;
        if (argument == "--start-folder" && hasValue) {
            Settings.startFolder = argv[++index];
        } else if (argument == "--shots" && hasValue) {
            Settings.shotFolder = argv[++index];
        } else if (argument == "--events" && hasValue) {
            Settings.eventFile = argv[++index];
        } else if (argument == "--logs" && hasValue) {
            Settings.logFolder = argv[++index];
        } else if (argument == "--answer") {
            Settings.isAnswering = true;
        } else if (argument == "--answer-delay" && hasValue) {
            Settings.answerDelay = static_cast<DWORD>(std::strtoul(argv[++index], nullptr, 10));
        } else if (argument == "--timeout" && hasValue) {
            Settings.timeoutSeconds = static_cast<DWORD>(std::strtoul(argv[++index], nullptr, 10));
        } else {
            return false;
        }
    }
    return !Settings.startFolder.empty() && !Settings.shotFolder.empty() && !Settings.eventFile.empty();
}

void SayNewRuns(LogWatch& watch) {
    std::vector<RunLog> runs = Runs(watch.program);
    if (runs.size() <= watch.seen) return;
    watch.seen = runs.size();
    // A run counts once the facts of its start are all written, its command line among them.
    std::string commandLine = runs.back().Value("command_line");
    if (std::string(watch.program) == "uninst") {
        Say("the old edition's uninstaller runs: %s", commandLine.c_str());
    } else if (std::string(watch.program) == "uninst-remover") {
        Say("the uninstaller has handed its work to a second process, which removes Orvanta 2001: the launcher waits "
            "for it too before anything else");
    } else if (commandLine.find(" -s ") != std::string::npos) {
        Say("the silent setup runs: %s", commandLine.c_str());
        Say("waiting for the setup's clean-up window (15 s): the launcher looks for it 15 s after the setup's start");
    } else {
        Say("the setup runs in its usual mode: %s", commandLine.c_str());
        Say("the launcher hides its window in 3 s, then waits for the setup's clean-up window (15 s)...");
    }
    Note("%s.exe started: %s", watch.program, commandLine.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (!ReadOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: demo-driver.exe --start-folder FOLDER --shots FOLDER --events FILE [--logs FOLDER] "
                     "[--answer] [--answer-delay MILLISECONDS] [--timeout SECONDS]\n");
        return 2;
    }
    Events = std::fopen(Settings.eventFile.c_str(), "wb");
    CreateDirectoryA(Settings.shotFolder.c_str(), nullptr);
    StartTick = GetTickCount();
    // The signed-in person's shell, whose user the launcher opens the page for.
    ServeDesktopShell();

    std::vector<ShownWindow> others = OtherWindows();
    for (const ShownWindow& other : others) Note("running before the launcher: window \"%s\"", other.title.c_str());
    if (!others.empty()) Capture(Slug(others.front().title) + "-running", "");

    std::string launcherPath = Settings.startFolder + "\\OrvantaSetup.exe";
    Say("starting %s in %s", launcherPath.c_str(), Settings.startFolder.c_str());
    Process process = StartProgram(launcherPath, "", Settings.startFolder);
    if (!process.IsStarted()) {
        Say("cannot start the launcher: error %lu", GetLastError());
        return 3;
    }
    StartTick = GetTickCount();
    IsStarted = true;
    Note("OrvantaSetup.exe started in %s", Settings.startFolder.c_str());

    HWND launcher = nullptr, label = nullptr, lastBox = nullptr;
    std::string lastLabel;
    bool isLauncherVisible = false;
    LogWatch watches[] = {{"uninst", Runs("uninst").size()},
                          {"uninst-remover", Runs("uninst-remover").size()},
                          {"setup", Runs("setup").size()}};
    bool isEnded = false;
    while (!isEnded) {
        isEnded = !process.IsRunning();
        if (launcher == nullptr || !IsWindow(launcher)) {
            launcher = FindTopLevelWindow(LauncherClass, LauncherTitle);
            label = launcher == nullptr ? nullptr : FindWindowExA(launcher, nullptr, "Static", nullptr);
        }

        const std::string text = label == nullptr ? "" : ControlText(label);
        if (text != lastLabel && !text.empty()) {
            lastLabel = text;
            int dots = DotsAfter(ProgressStem, text);
            if (dots < 0) {
                Say("status: %s", OnOneLine(text).c_str());
                Note("the status label shows %s", Quoted(text).c_str());
                Schedule(Slug(text), 150, label);
            } else if (dots == 3) {
                Say("status: %s (one dot more every 2 s)", OnOneLine(text).c_str());
                Note("the status label shows %s, one dot more every 2 s", Quoted(text).c_str());
                Schedule("progress-3-dots", 150, label);
            }
        }

        bool isVisible = launcher != nullptr && IsWindowVisible(launcher);
        if (isVisible != isLauncherVisible && launcher != nullptr && !isEnded) {
            isLauncherVisible = isVisible;
            Say("the launcher's window is %s", isVisible ? "shown" : "hidden");
            Note("launcher window %s", isVisible ? "shown" : "hidden");
            if (!isVisible) Schedule("launcher-hidden", 200, label);
        }

        std::vector<ShownWindow> now = OtherWindows();
        for (const ShownWindow& window : now) {
            bool isNew = true;
            for (const ShownWindow& before : others) isNew = isNew && before.handle != window.handle;
            if (!isNew) continue;
            bool isCleanUp = window.title == CleanUpTitle;
            Say("window shown: \"%s\"%s", window.title.c_str(),
                isCleanUp ? ", the setup's clean-up window: the launcher waits while it is there" : "");
            Note("window shown: \"%s\"", window.title.c_str());
            Schedule(isCleanUp ? "cleanup-window" : "window-" + Slug(window.title, 26), 350, label);
        }
        for (const ShownWindow& before : others) {
            bool isGone = true;
            for (const ShownWindow& window : now) isGone = isGone && before.handle != window.handle;
            if (!isGone) continue;
            Say("window gone: \"%s\"", before.title.c_str());
            Note("window gone: \"%s\"", before.title.c_str());
        }
        others = now;

        for (LogWatch& watch : watches) SayNewRuns(watch);

        HWND box = FindTopLevelWindow(BoxClass, BoxCaption);
        if (box != nullptr && box != lastBox && IsWindowVisible(box)) {
            lastBox = box;
            HandleBox(box, process.Handle(), label);
            continue;
        }

        CaptureIfDue(label);
        if (GetTickCount() - LastSaidTick > 5000) {
            Say("still waiting, %.0f s since the launcher started...", Seconds());
        }
        if (Seconds() > Settings.timeoutSeconds) {
            Say("the launcher did not end within %lu s: ending it", Settings.timeoutSeconds);
            process.Terminate();
            return 3;
        }
        Sleep(25);
    }
    CaptureIfDue(label, true);
    const DWORD exitCode = process.WaitForExit(0).value_or(1);
    Say("the launcher ended with exit code %lu after %.0f s", exitCode, Seconds());
    Note("OrvantaSetup.exe ended, exit code %lu", exitCode);

    ShowWelcomePageRecord();
    if (Events != nullptr) std::fclose(Events);
    return static_cast<int>(exitCode);
}
