// Opening a document through the shell: by the desktop's shell, which runs as
// the signed-in user, or in this process. The shell and COM libraries are
// loaded, from the system folder, only when a document is opened at the very
// end of a run: loading them at start would cost every run their memory and
// start time for one call.
#include "platform/Platform.h"
#include "platform/win32/Win32Internal.h"

#include <shellapi.h>
#include <exdisp.h>
#include <objbase.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

namespace Platform {

namespace {

// The shell's automation classes and interfaces, by their published
// identifiers: defined here, the program does not take the system library's
// table of every identifier along.
constexpr GUID ShellWindowsClass = {0x9BA05972, 0xF6A8, 0x11CF, {0xA4, 0x42, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x39}};
constexpr GUID ShellWindowsInterface = {0x85CB6900, 0x4D95, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
constexpr GUID TopLevelBrowserService = {0x4C96BE40, 0x915C, 0x11CF, {0x99, 0xD3, 0x00, 0xAA, 0x00, 0x4A, 0xE8, 0x37}};
constexpr GUID ShellBrowserInterface = {0x000214E2, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID ServiceProviderInterface = {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}};
constexpr GUID ShellFolderViewDualInterface = {
    0xE7A1AF80, 0x4D96, 0x11CF, {0x96, 0x0C, 0x00, 0x80, 0xC7, 0xF4, 0xEE, 0x85}};
constexpr GUID ShellDispatch2Interface = {0xA4C6892C, 0x3BA9, 0x11D2, {0x9D, 0xEA, 0x00, 0xC0, 0x4F, 0xB1, 0x61, 0x62}};
constexpr GUID DispatchInterface = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM on the calling thread for the time of one call: apartment-threaded, as
// the shell wants, without OLE1's DDE.
class ComApartment {
public:
    ComApartment() {
        HMODULE ole = LoadSystemLibrary("ole32.dll");
        Initialize = FindFunction<HRESULT(WINAPI*)(void*, DWORD)>(ole, "CoInitializeEx");
        Uninitialize = FindFunction<void(WINAPI*)()>(ole, "CoUninitialize");
        CreateInstance = FindFunction<HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**)>(ole, "CoCreateInstance");
        if (Initialize == nullptr || Uninitialize == nullptr) return;
        // S_FALSE: already initialised so, which is to be balanced as well.
        IsInitialized = SUCCEEDED(Initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ~ComApartment() {
        if (IsInitialized) Uninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    bool IsInitialized = false;
    HRESULT(WINAPI* CreateInstance)(REFCLSID, IUnknown*, DWORD, REFIID, void**) = nullptr;

private:
    HRESULT(WINAPI* Initialize)(void*, DWORD) = nullptr;
    void(WINAPI* Uninitialize)() = nullptr;
};

// An interface pointer released when it goes.
template <typename Interface>
struct Held {
    Interface* Pointer = nullptr;
    ~Held() {
        if (Pointer != nullptr) Pointer->Release();
    }
    void** Out() { return reinterpret_cast<void**>(&Pointer); }
};

// The automation strings of one call.
struct Strings {
    BSTR(WINAPI* Allocate)(const OLECHAR*, UINT) = nullptr;
    void(WINAPI* Free)(BSTR) = nullptr;
    BSTR Made[3] = {};
    int Count = 0;

    Strings() {
        HMODULE automation = LoadSystemLibrary("oleaut32.dll");
        Allocate = FindFunction<BSTR(WINAPI*)(const OLECHAR*, UINT)>(automation, "SysAllocStringLen");
        Free = FindFunction<void(WINAPI*)(BSTR)>(automation, "SysFreeString");
    }
    ~Strings() {
        for (int index = 0; index < Count; ++index) Free(Made[index]);
    }
    Strings(const Strings&) = delete;
    Strings& operator=(const Strings&) = delete;

    // The ANSI text as an automation string; null when it cannot be made.
    BSTR From(const char* text) {
        if (Allocate == nullptr || Free == nullptr || Count == 3) return nullptr;
        const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 0) return nullptr;
        BSTR made = Allocate(nullptr, static_cast<UINT>(length - 1));
        if (made == nullptr) return nullptr;
        ::MultiByteToWideChar(CP_ACP, 0, text, -1, made, length);
        Made[Count++] = made;
        return made;
    }
};

VARIANT TextVariant(BSTR text) {
    VARIANT variant{};
    variant.vt = VT_BSTR;
    variant.bstrVal = text;
    return variant;
}

VARIANT NumberVariant(LONG number) {
    VARIANT variant{};
    variant.vt = VT_I4;
    variant.lVal = number;
    return variant;
}

}  // namespace

// The desktop's shell window, its view, the view's automation object and its
// application: the shell's own ShellExecute, carried out in the shell's
// process, with the signed-in user's rights.
bool OpenWithDesktopShell(const char* file, const char* parameters, const AnsiText& directory, int showCommand) {
    ComApartment apartment;
    if (!apartment.IsInitialized || apartment.CreateInstance == nullptr) return false;
    Held<IShellWindows> windows;
    if (FAILED(apartment.CreateInstance(ShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, ShellWindowsInterface,
                                        windows.Out()))) {
        return false;
    }
    VARIANT location = NumberVariant(CSIDL_DESKTOP);
    VARIANT root{};
    LONG window = 0;
    Held<IDispatch> desktop;
    if (windows.Pointer->FindWindowSW(&location, &root, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                                      &desktop.Pointer) != S_OK ||
        desktop.Pointer == nullptr) {
        return false;
    }
    Held<IServiceProvider> services;
    if (FAILED(desktop.Pointer->QueryInterface(ServiceProviderInterface, services.Out()))) return false;
    Held<IShellBrowser> browser;
    if (FAILED(services.Pointer->QueryService(TopLevelBrowserService, ShellBrowserInterface, browser.Out()))) return false;
    Held<IShellView> view;
    if (FAILED(browser.Pointer->QueryActiveShellView(&view.Pointer)) || view.Pointer == nullptr) return false;
    Held<IDispatch> background;
    if (FAILED(view.Pointer->GetItemObject(SVGIO_BACKGROUND, DispatchInterface, background.Out()))) return false;
    Held<IShellFolderViewDual> folderView;
    if (FAILED(background.Pointer->QueryInterface(ShellFolderViewDualInterface, folderView.Out()))) return false;
    Held<IDispatch> application;
    if (FAILED(folderView.Pointer->get_Application(&application.Pointer)) || application.Pointer == nullptr) {
        return false;
    }
    Held<IShellDispatch2> shell;
    if (FAILED(application.Pointer->QueryInterface(ShellDispatch2Interface, shell.Out()))) return false;

    Strings strings;
    BSTR fileText = strings.From(file);
    BSTR parametersText = strings.From(parameters);
    BSTR directoryText = strings.From(directory.c_str());
    if (fileText == nullptr || parametersText == nullptr || directoryText == nullptr) return false;
    VARIANT arguments = TextVariant(parametersText);
    VARIANT folder = TextVariant(directoryText);
    VARIANT operation{};  // empty: the default verb
    VARIANT show = NumberVariant(showCommand);
    return SUCCEEDED(shell.Pointer->ShellExecute(fileText, arguments, folder, operation, show));
}

// The caller ends a few milliseconds later: without SEE_MASK_NOASYNC the shell
// may finish the start on another thread, or by DDE, after this process is
// gone, and the document would never open.
bool ShellExecuteExA(const char* file, const char* parameters, const AnsiText& directory, int showCommand) {
    ComApartment apartment;
    using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOA*);
    const auto function = FindSystemFunction<ShellExecuteExFunction>("shell32.dll", "ShellExecuteExA");
    if (function == nullptr) return false;
    SHELLEXECUTEINFOA execute{};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpFile = file;
    execute.lpParameters = parameters;
    execute.lpDirectory = directory.c_str();
    execute.nShow = showCommand;
    return function(&execute) != FALSE;
}

}  // namespace Platform
